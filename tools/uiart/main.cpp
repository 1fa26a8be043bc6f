// velmora-uiart: draws the "ui" sprite atlas (buttons, cards, torn labels, icons, the play
// screen's frame and progress bar) into content/.
//
//   velmora-uiart                  draw art/ui/*.png, atlases/ui.json and the house ads (house_ads/)
//                                  into the content folder
//                                  (the build runs it into the build tree's content folder)
//   velmora-uiart --check          regenerate into a temporary folder and compare byte for byte;
//                                  also fails when a scene names a "ui/..." sprite not drawn here
//   velmora-uiart --sprites DIR    also write every sprite as its own PNG (for looking at them)
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include <CLI/CLI.hpp>

#include "atlas.h"
#include "house_ads.h"

#ifndef VELMORA_UIART_OUT_DEFAULT
#define VELMORA_UIART_OUT_DEFAULT "content"
#endif

namespace fs = std::filesystem;
using namespace velmora::uiart;

namespace {

constexpr const char* kFileList = ".generated/velmora-uiart.files";

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

// Files under art/ui/ that this tool did not produce.
std::vector<std::string> strays(const fs::path& out, const Files& files) {
    std::vector<std::string> found;
    fs::path dir = out / "art/ui";
    if (!fs::exists(dir)) return found;
    for (auto& e : fs::directory_iterator(dir)) {
        std::string rel = fs::relative(e.path(), out).generic_string();
        if (!files.count(rel)) found.push_back(rel);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Sprite references "ui/NAME" in the scenes and templates whose NAME is not drawn here.
std::vector<std::string> unknownReferences(const fs::path& out, const std::vector<Art>& sprites) {
    std::set<std::string> drawn;
    for (const Art& a : sprites) drawn.insert(a.name);
    std::set<std::string> missing;
    for (const char* dir : {"Scenes", "Prefabs"}) {
        fs::path root = out / dir;
        if (!fs::exists(root)) continue;
        for (auto& e : fs::recursive_directory_iterator(root)) {
            if (!e.is_regular_file() || e.path().extension() != ".json") continue;
            std::string text = readFile(e.path());
            for (std::size_t at = text.find("\"ui/"); at != std::string::npos;
                 at = text.find("\"ui/", at + 1)) {
                std::size_t end = text.find('"', at + 4);
                if (end == std::string::npos) break;
                std::string name = text.substr(at + 4, end - at - 4);
                if (!drawn.count(name))
                    missing.insert("ui/" + name + " (" + fs::relative(e.path(), out).generic_string() + ")");
            }
        }
    }
    return {missing.begin(), missing.end()};
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Velmora UI art"};
    std::string out = VELMORA_UIART_OUT_DEFAULT, spritesDir;
    bool check = false;
    app.add_option("--out", out, "content folder to write or check");
    app.add_flag("--check", check, "compare instead of writing; exit 1 on any difference");
    app.add_option("--sprites", spritesDir, "also write each sprite as a PNG into this folder");
    CLI11_PARSE(app, argc, argv);

    try {
        std::vector<Art> sprites = drawSprites();
        Files files = buildAtlas(sprites);
        addHouseAds(files);
        if (!spritesDir.empty())
            for (const Art& a : sprites)
                writeFile(fs::path(spritesDir) / (a.name + ".png"), encodePng(a.image));

        if (check) {
            std::string tmpl = (fs::temp_directory_path() / "velmora-uiart-XXXXXX").string();
            if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary folder");
            fs::path tmp = tmpl;
            for (auto& [rel, bytes] : files) writeFile(tmp / rel, bytes);
            int diffs = 0;
            for (auto& [rel, bytes] : files) {
                fs::path have = fs::path(out) / rel;
                if (!fs::exists(have)) {
                    std::cerr << "missing: " << rel << "\n";
                    ++diffs;
                } else if (readFile(have) != readFile(tmp / rel)) {
                    std::cerr << "differs: " << rel << "\n";
                    ++diffs;
                }
            }
            for (auto& rel : strays(out, files)) {
                std::cerr << "stale: " << rel << "\n";
                ++diffs;
            }
            for (auto& ref : unknownReferences(out, sprites)) {
                std::cerr << "not drawn: " << ref << "\n";
                ++diffs;
            }
            fs::remove_all(tmp);
            if (diffs) {
                std::cerr << diffs
                          << " problem(s): run velmora-uiart to regenerate; a sprite not drawn needs drawing "
                             "code\n";
                return 1;
            }
            std::cout << files.size() << " UI art files up to date\n";
            return 0;
        }

        for (auto& [rel, bytes] : files) {
            fs::path p = fs::path(out) / rel;
            if (!fs::exists(p) || readFile(p) != bytes) writeFile(p, bytes);
        }
        for (auto& rel : strays(out, files)) fs::remove(fs::path(out) / rel);
        // What this tool owns, for the build's mirror of hand-written content.
        std::string list;
        for (auto& [rel, bytes] : files) list += rel + "\n";
        if (!fs::exists(fs::path(out) / kFileList) || readFile(fs::path(out) / kFileList) != list)
            writeFile(fs::path(out) / kFileList, list);
        for (auto& ref : unknownReferences(out, sprites)) std::cerr << "warning: not drawn: " << ref << "\n";
        std::size_t total = 0;
        for (auto& [rel, bytes] : files) total += bytes.size();
        std::cout << sprites.size() << " sprites, " << files.size() << " files (" << total / 1024
                  << " KiB)\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "velmora-uiart: " << e.what() << "\n";
        return 2;
    }
}
