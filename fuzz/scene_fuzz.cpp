// The scene and level-template loader on arbitrary bytes: every component type the game
// registers (installGame, through startGame) reads its member of the input, includes lead into
// the real content, and the same bytes are also read as a sprite atlas.
//
// A load may fail (logged, null), never crash, and a tree it returns keeps to the loader's limits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "fuzz_support.h"
#include "game/game.h"
#include "platform/engine.h"
#include "platform/object.h"
#include "platform/resources.h"
#include "state/global_var.h"

namespace fs = std::filesystem;
using namespace velmora;

namespace {

struct World {
    fs::path content;
    std::unique_ptr<Engine> engine;
};

World& world() {
    static World w = [] {
        World out;
        // A copy of the real content, so includes and sprites resolve as in the game, with a
        // folder for the input inside it (content paths may not lead out of their folder).
        out.content = fuzz::scratchDir() / "content";
        fs::copy(VELMORA_CONTENT_DIR, out.content, fs::copy_options::recursive);
        fs::create_directories(out.content / "Fuzz");
        GlobalVar::Reset();
        EngineConfig cfg;
        cfg.contentDir = out.content.string();
        out.engine = std::make_unique<Engine>(cfg);
        std::string why;
        if (!startGame(*out.engine, &why)) fuzz::broken("the game does not start: " + why);
        out.engine->frame();
        return out;
    }();
    return w;
}

void checkTree(GameObject& root) {
    std::function<void(GameObject&, int)> walk = [&](GameObject& o, int depth) {
        fuzz::check(depth <= kMaxTreeDepth, "a tree deeper than the loader allows");
        for (const auto& c : o.children()) {
            fuzz::check(c->parent() == &o, "a child whose parent is another object");
            walk(*c, depth + 1);
        }
    };
    walk(root, 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLog();
    World& w = world();
    // For the corpus maker: every component type the game registers, one a line.
    if (std::getenv("VELMORA_FUZZ_LIST_TYPES")) {
        for (const std::string& type : w.engine->resources().registry().types())
            std::printf("%s\n", type.c_str());
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World& w = world();
    fuzz::writeFile(w.content / "Fuzz/input.json", fuzz::bytesOf(data, size));
    Resources& res = w.engine->resources();
    if (auto doc = res.readJson("Fuzz/input.json")) {
        if (auto tree = res.build(*doc, "Fuzz/input.json")) checkTree(*tree);
    }
    // As an atlas, on a loader of its own: atlases are cached by name for the loader's life.
    fuzz::writeFile(w.content / "atlases/fuzzinput.json", fuzz::bytesOf(data, size));
    Resources atlases(w.content.string());
    if (const auto* sprites = atlases.loadAtlas("fuzzinput")) {
        for (const auto& [name, sprite] : *sprites) {
            fuzz::check(sprite && sprite->name == name, "an atlas entry under another name");
            fuzz::check(sprite->pixelsPerUnit > 0, "a sprite with no positive pixels per unit");
        }
    }
    return 0;
}
