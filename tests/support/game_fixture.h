// A headless game for tests: the real main scene and content, a level loaded through the
// game's own path, and helpers to feed input through the engine's input layer.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/level_script.h"
#include "core/play_manager.h"
#include "flow/level_flow.h"
#include "flow/level_loader.h"
#include "game/game.h"
#include "platform/ad_service.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "platform/store_service.h"
#include "state/global_var.h"

namespace velmora::test {

// A fresh temporary directory, removed at the end.
class TempDir {
public:
    TempDir() {
        auto base = std::filesystem::temp_directory_path();
        for (int i = 0;; ++i) {
            path_ = base / ("velmora-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string str() const { return path_.string(); }

private:
    static int& counter() {
        static int c = 0;
        return c;
    }
    std::filesystem::path path_;
};

struct GameOptions {
    std::string dataDir;  // empty: in-memory store
    std::string contentDir = VELMORA_CONTENT_DIR;
    int screenWidth = 1280;
    int screenHeight = 720;
    LocalDateTime clock{2026, 3, 10, 9, 0, 0};
    // The device's system language the first start picks from (empty: unknown, English).
    std::string systemLanguage;
    // Runs before the game starts (e.g. to put another store in place of the stand-in).
    std::function<void(Engine&)> beforeStart = nullptr;
};

class Game {
public:
    explicit Game(GameOptions o = {}) {
        GlobalVar::Reset();
        log::clear();
        EngineConfig cfg;
        cfg.contentDir = o.contentDir;
        cfg.dataDir = o.dataDir;
        cfg.screenWidth = o.screenWidth;
        cfg.screenHeight = o.screenHeight;
        cfg.systemLanguage = o.systemLanguage;
        engine = std::make_unique<Engine>(cfg);
        engine->setClock(std::make_unique<ManualClock>(o.clock));
        if (o.beforeStart) o.beforeStart(*engine);
        std::string why;
        if (!startGame(*engine, &why)) throw std::runtime_error(why);
        engine->frame();
    }
    ~Game() { engine.reset(); }

    PlayManagerScript& pm() { return *PlayManagerScript::instance; }
    LevelFlow& flow() { return *LevelFlow::instance; }
    Engine& e() { return *engine; }
    PrefStore& prefs() { return engine->prefs(); }
    // The stand-in services every request of the game waits at until the test answers.
    StandInAnswers<AdOutcome>& ads() { return static_cast<StandInAdService&>(engine->ads()).answers; }
    StandInAnswers<PurchaseOutcome>& store() { return static_cast<StandInStore&>(engine->store()).answers; }

    // Loads by 1-based numbers; fails the test when it cannot.
    GameObject* load(int chapter, int lv) {
        GameObject* root = CreateLevel(*engine, flow(), chapter - 1, lv - 1);
        EXPECT_NE(root, nullptr) << "level " << chapter << "-" << lv;
        return root;
    }
    // Creates a template from content as the level (chapter, lv), the way the loader does:
    // the numbers are written into the template, the previous level is destroyed.
    GameObject* loadTemplateAs(const std::string& resourcePath, int chapter, int lv) {
        GameObject* tmpl = engine->resources().loadTemplate(resourcePath);
        EXPECT_NE(tmpl, nullptr) << resourcePath;
        if (!tmpl) return nullptr;
        auto* ls = tmpl->getComponent<LevelScript>();
        ls->chapter = chapter;
        ls->lv = lv;
        if (pm().objCurLevel) engine->scene().destroy(pm().objCurLevel.get());
        return engine->scene().instantiate(*tmpl, pm().gamePlayRoot.get());
    }
    GameObject* object(const std::string& name) { return engine->scene().findByName(name); }
    Vec2 screenOf(Vec2 world) { return engine->camera().worldToScreen(world); }
    Vec2 screenOf(GameObject* o) { return screenOf(o->position().xy()); }

    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame();
    }
    void seconds(double s) { engine->advance(s); }

    // A finger drag through the input layer: down, moves in `steps` frames, up.
    void dragTouch(int finger, Vec2 fromScreen, Vec2 toScreen, int steps = 10) {
        Input& in = engine->input();
        in.touchDown(finger, fromScreen);
        frames(1);
        for (int i = 1; i <= steps; ++i) {
            in.touchMove(finger, fromScreen + (toScreen - fromScreen) * (static_cast<float>(i) / steps));
            frames(1);
        }
        in.touchUp(finger, toScreen);
        frames(1);
    }

    std::unique_ptr<Engine> engine;
};

}  // namespace velmora::test
