// Leaving a level in the middle of its win sequence, through the real main scene and the input
// layer: nothing of the level (its popups, their queue entries, its routines and tweens) may follow
// the player to the screen that comes next.
#include <algorithm>
#include <string>
#include <vector>

#include "flow/flow_fixture.h"

#include "core/level_script.h"
#include "platform/audio.h"
#include "platform/routine.h"
#include "platform/skeleton.h"

namespace velmora::test {
namespace {

// The popups a win can open, as the win popup queues them.
const char* const kPopups[] = {"Canvas/PanelWin",       "Canvas/PanelRate",   "Canvas/PanelPiece",
                               "Canvas/PanelChristmas", "Canvas/PanelAnimal", "Canvas/PanelVehicle"};

int completeSounds(Flow& f) {
    int n = 0;
    for (const AudioEvent& e : f.e().audio().events())
        n += e.kind == AudioEventKind::OneShot && e.clip == "level_complete";
    return n;
}

// Drags each piece of the cup level onto its marker with one finger and returns in the frame in
// which the last release has been scored as a win.
void winByTouch(Flow& f, GameObject* root) {
    std::vector<std::pair<GameObject*, Vec2>> moves;
    for (const ObjectHandle& m : f.pm().goSolution) moves.push_back({root->find(m->name()), m->position().xy()});
    ASSERT_EQ(moves.size(), 3u);
    const int before = completeSounds(f);
    for (std::size_t i = 0; i < moves.size(); ++i) {
        f.g.dragTouch(1, f.g.screenOf(moves[i].first), f.g.screenOf(moves[i].second), 10);
        if (i + 1 < moves.size()) {
            f.g.seconds(0.5);
            ASSERT_EQ(completeSounds(f), before) << "won before the last piece";
        }
    }
    for (int frame = 0; frame < 120 && completeSounds(f) == before; ++frame) f.g.frames(1);
    ASSERT_EQ(completeSounds(f), before + 1) << "the last release did not win";
}

// The cup sample as level (chapter, lv), played from the play screen: the title screen the game
// starts on goes, as it does when a level is started from it.
GameObject* playLevel(Flow& f, int chapter, int lv) {
    f.at("Canvas/Title")->setActive(false);
    return f.level(chapter, lv);
}

struct Running {
    std::size_t routines = 0, tweens = 0;
};
Running running(Flow& f) {
    return {f.e().routines().count(), f.e().tweens().count()};
}

// What runs half a second after Home is pressed on a level that was never touched: the curtain,
// the button's bounce and the selection screen's own. A level left mid-win may add nothing.
Running afterPlainHome(int chapter, int lv) {
    Flow c;
    playLevel(c, chapter, lv);
    c.tap("Canvas/PlayUI/BtnHome");
    c.g.seconds(0.55);
    return running(c);
}

TEST(LeaveMidWin, HomeAtAnyMomentOfTheWinLeavesNothingOfTheLevelBehind) {
    const std::string playHome = "Canvas/PlayUI/BtnHome";
    const std::string popupHome = "Canvas/PanelWin/Card/Buttons/BtnHome";
    struct Moment {
        const char* what;
        int chapter, lv;
        double afterWin;  // seconds from the winning release to the press
        std::string home;
    };
    // The popup opens 1.05 s after the win; chapter 1 level 11 queues the rating request with it;
    // chapter 1 level 22 celebrates chapter 2 1.05 s after its popup opened.
    const Moment moments[] = {
        {"right after the winning release", 1, 22, 0.0, playHome},
        {"during the glide", 1, 22, 0.1, playHome},
        {"during the effect wait, the popup due under the curtain", 1, 11, 0.6, playHome},
        {"after the popup opened", 1, 3, 1.5, popupHome},
        {"during the new-chapter banner delay", 1, 22, 1.5, popupHome},
        {"during the new-chapter banner delay, the banner due under the curtain", 1, 22, 1.8, popupHome},
    };
    // A failed step ends its row only.
    auto leaveAt = [&](const Moment& m) {
        const Running plain = afterPlainHome(m.chapter, m.lv);
        Flow f;
        GameObject* root = playLevel(f, m.chapter, m.lv);
        const ObjectHandle rootHandle = root->handle();
        winByTouch(f, root);
        if (m.afterWin > 0) f.g.seconds(m.afterWin);
        ASSERT_TRUE(f.shown(m.home)) << m.home;
        f.tap(m.home);
        ASSERT_TRUE(f.flow().isChangingLevel);

        // The level is gone behind the curtain: none of its routines or tweens runs on.
        f.g.seconds(0.55);
        ASSERT_FALSE(rootHandle);
        const Running now = running(f);
        EXPECT_EQ(now.routines, plain.routines);
        EXPECT_EQ(now.tweens, plain.tweens);

        f.g.seconds(3.0);
        for (const char* p : kPopups) EXPECT_FALSE(f.shown(p)) << p;
        EXPECT_FALSE(f.pm().panelWin->activeSelf());
        EXPECT_TRUE(f.ui().uiPanelStack.empty());
        EXPECT_FALSE(f.flow().bannerNewChapter->gameObject()->activeSelf());
        EXPECT_FALSE(f.flow().effUnlockChapter->activeSelf());
        EXPECT_FLOAT_EQ(f.flow().musicSource->volume(), 1.0f);
        EXPECT_FALSE(f.flow().isChangingLevel);
        EXPECT_FALSE(f.flow().imageTransition->gameObject()->activeSelf());
        ASSERT_TRUE(f.shown("Canvas/LevelSelect"));
        EXPECT_EQ(f.levelCount(), 0);

        // Nothing covers the selection screen: the button of the level just won starts it again.
        f.tap("Canvas/LevelSelect/ScrollView/Viewport/Content/BtnLv" + std::to_string(m.lv));
        f.g.seconds(0.7);
        ASSERT_NE(f.pm().levelScriptCur, nullptr);
        EXPECT_EQ(f.pm().levelScriptCur->chapter, m.chapter);
        EXPECT_EQ(f.pm().levelScriptCur->lv, m.lv);
        EXPECT_TRUE(f.shown("Canvas/PlayUI"));
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.what);
        leaveAt(m);
    }
}

TEST(LeaveMidWin, NextDuringTheNewChapterBannerDelayPlaysOnWithoutTheCelebration) {
    Flow f;
    // Chapter 2 level 1 ("chapter1/lv26" in the catalogue) from a bundle fetched for chapter 2.
    ASSERT_EQ(GlobalVar::chapters[1].lv[0].lvLoadInfo, "chapter1/lv26");
    f.downloads().assetbundleList.push_back({f.bundleWith("lv26"), 2});
    GameObject* root = playLevel(f, 1, 22);
    winByTouch(f, root);
    f.g.seconds(1.5);  // the popup opened 1.05 s after the win; its banner is due 1.05 s later
    f.tap("Canvas/PanelWin/Card/Buttons/BtnNext");
    float quietest = 1;
    for (int i = 0; i < 180; ++i) {
        f.g.frames(1);
        quietest = std::min(quietest, f.flow().musicSource->volume());
    }
    ASSERT_NE(f.pm().levelScriptCur, nullptr);
    EXPECT_EQ(f.pm().levelScriptCur->chapter, 2);
    EXPECT_EQ(f.pm().levelScriptCur->lv, 1);
    EXPECT_TRUE(f.shown("Canvas/PlayUI"));
    EXPECT_FALSE(f.pm().panelWin->activeSelf());
    EXPECT_FALSE(f.flow().bannerNewChapter->gameObject()->activeSelf());
    EXPECT_FALSE(f.flow().effUnlockChapter->activeSelf());
    EXPECT_FLOAT_EQ(quietest, 1.0f) << "the music dipped under the new level";
}

TEST(LeaveMidWin, ALevelReplacedAtOnceTakesItsWaitingPopupsWithIt) {
    // The simulator's and the tools' level start replaces the level without a curtain, here
    // while the rating request of chapter 1 level 11 shows and the win popup waits under it.
    Flow f;
    GameObject* root = playLevel(f, 1, 11);
    winByTouch(f, root);
    f.g.seconds(1.5);
    ASSERT_TRUE(f.shown("Canvas/PanelRate"));
    ASSERT_FALSE(f.ui().uiPanelStack.empty());
    ASSERT_NE(CreateLevel(f.e(), f.flow(), 0, 11), nullptr);
    f.g.seconds(1.0);
    for (const char* p : kPopups) EXPECT_FALSE(f.shown(p)) << p;
    EXPECT_TRUE(f.ui().uiPanelStack.empty());
    // The back key finds no popup of the old level to close or to bring up.
    f.e().input().keyDown(Key::Back);
    f.g.frames(1);
    f.e().input().keyUp(Key::Back);
    f.g.seconds(0.5);
    for (const char* p : kPopups) EXPECT_FALSE(f.shown(p)) << p;
    ASSERT_NE(f.pm().levelScriptCur, nullptr);
    EXPECT_EQ(f.pm().levelScriptCur->lv, 12);
}

}  // namespace
}  // namespace velmora::test
