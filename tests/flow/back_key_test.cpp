// The back key and the ways back between the screens, on the real main scene: a popup on top
// goes first, the level selection goes back to the chapter screen, and on the chapter screen the
// game asks to quit. One press does one of these, never two.
#include <string>

#include <gtest/gtest.h>

#include "flow/flow_fixture.h"
#include "flow/game_init.h"
#include "platform/input.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "state/global_var_define.h"

namespace velmora::test {
namespace {

struct BackKey : ::testing::Test {
    Flow f;
    void press(Key k = Key::Back) {
        f.e().input().keyDown(k);
        f.g.frames(1);
        f.e().input().keyUp(k);
        f.g.frames(1);
        f.g.seconds(0.4);  // close tweens run out
    }
    bool quit() { return f.e().quitRequested(); }
    // The chapter screen the way a returning player reaches it: Play on the title.
    void toChapters() {
        f.g.prefs().setInt(GlobalVarDefine::IS_SAVE_CHAPTER_KEY, 0);
        f.tap("Canvas/Title/BtnPlay");
        ASSERT_TRUE(f.shown("Canvas/Chapters"));
        ASSERT_FALSE(f.shown("Canvas/Title"));
        dismissOpeningOffer();
    }
    // The first opening of the chapter screen in a run shows an offer a moment later; it is a
    // popup like any other, so the back key closes it first.
    void dismissOpeningOffer() {
        f.g.seconds(1.2);
        ASSERT_TRUE(f.shown("Canvas/Chapters/PanelVip"));
        press();
        ASSERT_FALSE(f.shown("Canvas/Chapters/PanelVip"));
        ASSERT_FALSE(quit());
    }
};

TEST_F(BackKey, OnTheTitleScreenItDoesNothing) {
    press();
    press(Key::Escape);
    EXPECT_TRUE(f.shown("Canvas/Title"));
    EXPECT_FALSE(quit());
}

TEST_F(BackKey, OnTheChapterScreenItClosesEachPopupFirstAndThenQuits) {
    toChapters();
    // One popup through the queue; over it one made active directly, as a pack entry opens
    // its offer.
    f.ui().PushPanel(f.flow().panelPiece.get());
    f.ui().PopPanel();
    f.g.seconds(0.4);
    f.flow().panelAnimal->setActive(true);
    f.g.frames(1);

    press();
    EXPECT_FALSE(f.shown("Canvas/PanelAnimal")) << "the one on top goes first";
    EXPECT_TRUE(f.shown("Canvas/PanelPiece"));
    EXPECT_FALSE(quit());
    press(Key::Escape);
    EXPECT_FALSE(f.shown("Canvas/PanelPiece"));
    EXPECT_TRUE(f.shown("Canvas/Chapters"));
    EXPECT_FALSE(quit()) << "the press that closed a popup does not also quit";
    press();
    EXPECT_TRUE(quit());
}

TEST_F(BackKey, SomethingQueuedThatIsNoPopupIsNotHiddenByIt) {
    // A button that goes through the panel queue (the chapter screen's daily-puzzle button) has
    // no close button of its own: the back key passes it by.
    toChapters();
    GameObject* badge = f.e().scene().create("DailyBadge", f.at("Canvas/Chapters"));
    f.e().scene().create("Label", badge);
    badge->setActive(false);
    f.ui().PushPanel(badge);
    f.ui().PopPanel();
    ASSERT_TRUE(badge->activeSelf());
    press();
    EXPECT_TRUE(badge->activeSelf());
    EXPECT_TRUE(quit());
}

TEST_F(BackKey, APopupOpenedByAButtonAloneClosesToo) {
    toChapters();
    f.flow().panelVehicle->setActive(true);  // as a pack entry opens its offer
    f.g.frames(1);
    press();
    EXPECT_FALSE(f.shown("Canvas/PanelVehicle"));
    EXPECT_FALSE(quit());
}

TEST_F(BackKey, TwoQuickPressesCloseTwoPopupsWhileTheFirstIsStillFading) {
    toChapters();
    f.ui().ShowPanel(f.flow().panelPiece.get());
    f.ui().ShowPanel(f.flow().pnRate.get());
    f.g.seconds(0.4);
    for (int i = 0; i < 2; ++i) {
        f.e().input().keyDown(Key::Back);
        f.g.frames(1);
        f.e().input().keyUp(Key::Back);
        f.g.frames(1);
    }
    f.g.seconds(0.4);
    EXPECT_FALSE(f.shown("Canvas/PanelRate"));
    EXPECT_FALSE(f.shown("Canvas/PanelPiece"));
    EXPECT_FALSE(quit());
}

TEST_F(BackKey, APopupWhoseCloseButtonIsOffIsHiddenAndTheScreenStays) {
    toChapters();
    f.ui().ShowPanel(f.flow().pnRate.get());
    f.at("Canvas/PanelRate/Card/BtnClose")->getComponent<Button>()->interactable = false;
    press();
    EXPECT_FALSE(f.shown("Canvas/PanelRate"));
    EXPECT_FALSE(quit());
}

TEST_F(BackKey, WithoutAPanelManagerTheChapterScreenStillQuits) {
    f.e().scene().destroy(f.ui().gameObject());
    f.g.frames(1);
    ASSERT_EQ(UIManager::instance, nullptr);
    // Without the manager no offer is queued or shown: the bare screen hears the key.
    f.g.prefs().setInt(GlobalVarDefine::IS_SAVE_CHAPTER_KEY, 0);
    f.tap("Canvas/Title/BtnPlay");
    ASSERT_TRUE(f.shown("Canvas/Chapters"));
    f.g.frames(3);
    EXPECT_FALSE(quit()) << "no key, no quit";
    press();
    EXPECT_TRUE(quit());
}

TEST_F(BackKey, TheLevelSelectionGoesBackToTheChapterScreenByItsArrowOrTheKey) {
    // Reached from a level's Home, before the chapter screen was ever shown.
    f.g.load(1, 3);
    f.flow().GoHome(f.flow().lvPanelCanvas.get());
    f.g.seconds(1.2);
    ASSERT_TRUE(f.shown("Canvas/LevelSelect"));
    ASSERT_FALSE(f.shown("Canvas/Chapters"));
    f.tap("Canvas/LevelSelect/BtnBack");
    EXPECT_TRUE(f.shown("Canvas/Chapters"));
    EXPECT_FALSE(f.shown("Canvas/LevelSelect"));
    dismissOpeningOffer();

    f.tap("Canvas/Chapters/ChapterStrip/Content/Chapter1");
    ASSERT_TRUE(f.shown("Canvas/LevelSelect"));
    // A popup over the selection goes first, then the screen, and only a third press quits.
    f.ui().ShowPanel(f.flow().pnRate.get());
    f.g.seconds(0.4);
    press();
    EXPECT_FALSE(f.shown("Canvas/PanelRate"));
    EXPECT_TRUE(f.shown("Canvas/LevelSelect"));
    press();
    EXPECT_TRUE(f.shown("Canvas/Chapters"));
    EXPECT_FALSE(f.shown("Canvas/LevelSelect"));
    EXPECT_FALSE(quit()) << "one press leaves one screen";
    press();
    EXPECT_TRUE(quit());
}

// Whether the panel's own tween of that id is playing (it opens with "enable" and a fade).
bool tweenPlaying(GameObject* panel, std::string_view id) {
    for (auto& c : panel->components())
        if (auto* t = dynamic_cast<TweenAnimation*>(c.get()); t && t->id == id && t->isPlaying()) return true;
    return false;
}

TEST_F(BackKey, OnThePlayScreenItOpensThePausePanelWhichItsNextPressCloses) {
    f.g.load(1, 3);
    f.g.seconds(1);
    f.e().input().keyDown(Key::Back);
    f.g.frames(1);
    f.e().input().keyUp(Key::Back);
    f.g.frames(1);
    GameObject* pause = f.at("Canvas/PanelPause");
    EXPECT_TRUE(tweenPlaying(pause, "enable") && tweenPlaying(pause, "panel_pause_fade"))
        << "it opens as a popup does";
    f.g.seconds(0.4);
    EXPECT_TRUE(f.shown("Canvas/PanelPause"));
    press();
    EXPECT_FALSE(f.shown("Canvas/PanelPause")) << "the panel is a popup: back closes it";
    ASSERT_NE(f.pm().levelScriptCur, nullptr) << "the level goes on";
    EXPECT_TRUE(f.shown("Canvas/PlayUI"));
    EXPECT_FALSE(quit());

    // The pause button opens it too, and Resume closes it.
    f.tap("Canvas/PlayUI/BtnPause");
    EXPECT_TRUE(tweenPlaying(pause, "enable"));
    f.g.seconds(0.4);
    EXPECT_TRUE(f.shown("Canvas/PanelPause"));
    f.tap("Canvas/PanelPause/Card/BtnResume");
    f.g.seconds(0.4);
    EXPECT_FALSE(f.shown("Canvas/PanelPause"));

    // A popup of the level goes first: the press that closes it opens nothing.
    f.ui().ShowPanel(f.flow().pnRate.get());
    press();
    EXPECT_FALSE(f.shown("Canvas/PanelRate"));
    EXPECT_FALSE(f.shown("Canvas/PanelPause"));

    // Once the picture is won the win sequence leads on; back does not pause it.
    f.pm().levelScriptCur->isPlayedWinEffect = true;
    press();
    EXPECT_FALSE(f.shown("Canvas/PanelPause"));
    EXPECT_FALSE(quit());
}

}  // namespace
}  // namespace velmora::test
