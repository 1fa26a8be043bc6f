// References the game keeps across frames (the controller's last piece and the drag under way,
// the panel queue, the restore lists) to an object that is destroyed while they wait, with new
// objects made after it — at its very address when the allocator hands that back. The game path
// that uses the stored reference next must leave the new objects alone: the reference reads null.
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "core/play_manager.h"
#include "platform/input.h"
#include "platform/sprite_renderer.h"
#include "support/game_fixture.h"
#include "ui/ui_manager.h"

namespace velmora::test {
namespace {

struct StaleCase {
    const char* name;  // the test's name
    // Makes (or picks) the object and has the game store a reference to it.
    std::function<GameObject*(Game&)> store;
    // The game path that uses the stored reference; `near` is a screen point beside where the
    // object was.
    std::function<void(Game&, Vec2 near)> use;
    // What the game holds afterwards.
    std::function<void(Game&)> after;
};

void PrintTo(const StaleCase& c, std::ostream* os) {
    *os << c.name;
}

UIManager& ui() {
    return *UIManager::instance;
}

GameObject* shownObject(Game& g) {
    GameObject* o = g.e().scene().create("Shown");
    o->setActive(true);
    return o;
}

const StaleCase kCases[] = {
    {"PanelQueue",
     [](Game& g) {
         GameObject* panel = g.e().scene().create("Panel");
         panel->setActive(false);
         ui().PushPanel(panel);
         return panel;
     },
     [](Game&, Vec2) { ui().PopPanel(); },
     [](Game&) {
         EXPECT_TRUE(ui().uiPanelStack.empty());
         EXPECT_EQ(ui().TopPanel(), nullptr);
     }},
    {"RestoreList",
     [](Game& g) {
         GameObject* o = shownObject(g);
         g.pm().PushObjActive(o);
         return o;
     },
     [](Game& g, Vec2) { g.pm().PopUIActive(); }, [](Game& g) { EXPECT_TRUE(g.pm().listUIActive.empty()); }},
    {"RestoreListWithEntranceTweens",
     [](Game& g) {
         GameObject* o = shownObject(g);
         g.pm().PushObjActive2(o);
         return o;
     },
     [](Game& g, Vec2) {
         g.pm().PopUIActive2();
         g.frames(1);
     },
     [](Game& g) { EXPECT_TRUE(g.pm().listUIActive2.empty()); }},
    {"ControllersLastPiece",
     [](Game& g) {
         // Touched once, so it is the piece rotation gestures and the layer button act on.
         GameObject* body = g.object("cupBody");
         Input& in = g.e().input();
         in.touchDown(1, g.screenOf(body));
         g.frames(1);
         in.touchUp(1);
         g.frames(2);
         EXPECT_EQ(g.pm().lastObj, body);
         return body;
     },
     [](Game& g, Vec2 near) {
         // The next touch: a one-finger turn away from any piece, then the layer button.
         Input& in = g.e().input();
         in.touchDown(1, near);
         g.frames(1);
         in.touchMove(1, near + Vec2{-60, -60});
         g.frames(1);
         in.touchUp(1);
         g.frames(1);
         g.pm().SwapLayer();
     },
     [](Game& g) {
         EXPECT_FALSE(g.pm().lastObj);
         EXPECT_FALSE(g.pm().objCircleTemp);
         EXPECT_FALSE(g.pm().curObjSelected);
     }},
    // What the level used to clear as it went: the gesture under way points into the level.
    {"LevelLeftMidDrag",
     [](Game& g) {
         GameObject* body = g.object("cupBody");
         Input& in = g.e().input();
         in.touchDown(1, g.screenOf(body));
         g.frames(1);
         in.touchMove(1, g.screenOf(body->position().xy() + Vec2{1, 1}));
         g.frames(1);
         EXPECT_EQ(g.pm().curObjSelected, body);
         EXPECT_EQ(g.pm().objMove, body);
         return g.pm().objCurLevel.get();
     },
     [](Game& g, Vec2 near) {
         Input& in = g.e().input();
         in.touchMove(1, near);
         g.frames(1);
         in.touchUp(1, near);
         g.frames(2);
         g.pm().SwapLayer();
     },
     [](Game& g) {
         EXPECT_FALSE(g.pm().curObjSelected);
         EXPECT_FALSE(g.pm().objMove);
         EXPECT_FALSE(g.pm().lastObj);
         EXPECT_FALSE(g.pm().levelScriptCur);
         EXPECT_FALSE(g.pm().objCurLevel);
     }},
};

class StaleReference : public ::testing::TestWithParam<StaleCase> {};

TEST_P(StaleReference, TheNextUseLeavesObjectsMadeSinceAlone) {
    const StaleCase& c = GetParam();
    Game g;
    g.loadTemplateAs("Prefabs/samples/cup", 2, 1);
    g.frames(1);
    GameObject* victim = c.store(g);
    ASSERT_NE(victim, nullptr);
    const Vec2 near = g.screenOf(victim->position().xy() + Vec2{2, 0});
    const auto oldAddress = reinterpret_cast<std::uintptr_t>(victim);
    g.e().scene().destroy(victim);
    g.frames(1);  // freed at the end of the frame

    // New objects, until one takes the old address (the allocator gives freed blocks back
    // first in an ordinary build; a sanitizer build never does, and there an old read of the
    // freed object is itself the fault).
    std::vector<GameObject*> decoys;
    bool sameAddress = false;
    for (int i = 0; i < 32 && !sameAddress; ++i) {
        GameObject* d = g.e().scene().create("Decoy");
        d->setActive(false);
        d->addComponent<SpriteRenderer>()->setSortingOrder(2);
        decoys.push_back(d);
        sameAddress = reinterpret_cast<std::uintptr_t>(d) == oldAddress;
    }
    RecordProperty("sameAddress", sameAddress ? "yes" : "no");

    c.use(g, near);
    c.after(g);
    for (GameObject* d : decoys) {
        EXPECT_FALSE(d->activeSelf());
        EXPECT_FLOAT_EQ(d->angle(), 0.0f);
        EXPECT_EQ(d->localScale(), (Vec3{1, 1, 1}));
        EXPECT_EQ(d->getComponent<SpriteRenderer>()->sortingOrder(), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Game, StaleReference, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StaleCase>& info) { return info.param.name; });

}  // namespace
}  // namespace velmora::test
