// The real main scene for the level-flow tests, with helpers to press its buttons, stand a sample
// level in for any catalogue level and register content bundles.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "downloads/bundle_downloads.h"
#include "flow/game_init.h"
#include "flow/level_loader.h"
#include "flow/level_screen.h"
#include "platform/input.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "state/catalogue.h"
#include "support/game_fixture.h"
#include "ui/ui_manager.h"

namespace velmora::test {

struct Flow {
    explicit Flow(GameOptions o = {}) : g(std::move(o)) { g.frames(1); }

    Game g;
    PlayManagerScript& pm() { return g.pm(); }
    LevelFlow& flow() { return g.flow(); }
    BundleDownloads& downloads() { return *BundleDownloads::instance; }
    Engine& e() { return g.e(); }
    UIManager& ui() { return *UIManager::instance; }

    GameObject* at(const std::string& path) {
        GameObject* o = e().scene().findPath("Main/" + path);
        EXPECT_NE(o, nullptr) << path;
        return o;
    }
    bool shown(const std::string& path) {
        GameObject* o = e().scene().findPath("Main/" + path);
        return o && o->activeInHierarchy();
    }
    // A finger down and up on the element, through the UI raycast (two frames).
    void tap(const std::string& path) {
        GameObject* o = at(path);
        ASSERT_NE(o, nullptr);
        Vec2 c = e().ui().screenRect(*o).center();
        e().input().touchDown(77, c);
        e().input().touchUp(77, c);
        g.frames(2);
    }
    // The button's bound calls and listeners, as a press runs them.
    void click(const std::string& path) {
        GameObject* o = at(path);
        ASSERT_NE(o, nullptr);
        o->getComponent<Button>()->click();
    }

    // A detached copy of the cup sample (three pieces) to stand in for a template.
    std::unique_ptr<GameObject> cupTree() {
        GameObject* t = e().resources().loadTemplate("Prefabs/samples/cup");
        EXPECT_NE(t, nullptr);
        return Scene::cloneTree(*t);
    }
    std::shared_ptr<AssetBundle> bundleWith(const std::string& asset) {
        auto b = std::make_shared<AssetBundle>("test");
        b->Add(asset, cupTree());
        return b;
    }
    // The cup sample created as level (chapter, lv), the way the loader creates levels.
    GameObject* level(int chapter, int lv) {
        GameObject* tmpl = e().resources().loadTemplate("Prefabs/samples/cup");
        flow().DestroyCurrentLevel();
        flow().SetGamePlayActive(true);
        GameObject* root = flow().CreateLvObject(tmpl, chapter, lv);
        g.frames(1);
        return root;
    }
    // Live level roots under the game-play root.
    int levelCount() {
        int n = 0;
        for (auto& c : pm().gamePlayRoot->children())
            if (!c->isDestroyed() && c->getComponent<LevelScript>()) ++n;
        return n;
    }
    // Levels created as (chapter, lv) so far: each creation reports itself to analytics.
    int created(int chapter, int lv) {
        const std::string name = "last_chapter_" + std::to_string(chapter) + "_level_" + std::to_string(lv);
        int n = 0;
        for (const auto& ev : e().analytics().events())
            if (ev.name == name && !ev.isUserProperty) ++n;
        return n;
    }
    void setState(int chapterIndex, int levelIndex, STATE s) {
        GlobalVar::chapters[static_cast<std::size_t>(chapterIndex)]
            .lv[static_cast<std::size_t>(levelIndex)]
            .state = s;
        g.prefs().setInt(levelStateKeyOf(chapterIndex, levelIndex), static_cast<int>(s));
    }
};

}  // namespace velmora::test
