// Loading and leaving levels through the real main scene: the curtain, level buttons, the template
// lookup (resource folder, pack bundle, chapter bundles, download), the return to the menus, the
// reset, the guard against double presses, and the title screen's Play.
#include <cmath>

#include "flow/flow_fixture.h"
#include "platform/bound_call.h"
#include "platform/ui.h"

#include "core/level_script.h"
#include "core/progess_bar.h"
#include "platform/audio.h"
#include "platform/prefs.h"
#include "platform/sprite_renderer.h"
#include "services/bridge.h"
#include "state/global_var.h"
#include "state/global_var_define.h"

namespace velmora::test {
namespace {

// Opacity of the transition image, from 0 (clear) to 1 (opaque). It can also be read while the
// image's object is inactive, which the tests use to check that the curtain ends at 0.
float curtainAlpha(Flow& f) {
    return f.flow().imageTransition->color().a;
}
// Reads the object's own active flag, so a curtain that has just started, with alpha still 0,
// already counts as shown.
bool curtainShown(Flow& f) {
    return f.flow().imageTransition->gameObject()->activeSelf();
}

TEST(Curtain, FadesInForHalfASecondThenOutAndHides) {
    Flow f;
    f.flow().ShowTransition();
    EXPECT_TRUE(curtainShown(f));
    EXPECT_FLOAT_EQ(curtainAlpha(f), 0);
    // The samples fall at 0.25, 0.5, 0.75 and 1.01 s: halfway in, opaque, halfway out, gone. The
    // mid-fade checks use wide ranges, so they do not fix the easing curve.
    f.g.seconds(0.25);
    EXPECT_GT(curtainAlpha(f), 0.2f);
    EXPECT_LT(curtainAlpha(f), 0.9f);
    f.g.seconds(0.25);
    EXPECT_FLOAT_EQ(curtainAlpha(f), 1);
    f.g.seconds(0.25);
    EXPECT_TRUE(curtainShown(f));
    EXPECT_LT(curtainAlpha(f), 0.9f);
    // The extra hundredth of a second carries the total just past 1.0 s, so the hiding step has
    // run whatever the rounding of frame times.
    f.g.seconds(0.26);
    EXPECT_FALSE(curtainShown(f));
    EXPECT_FLOAT_EQ(curtainAlpha(f), 0);
}

TEST(Curtain, TheScreenChangesWhileItIsOpaqueAndItClearsHalfASecondLater) {
    Flow f;
    f.level(1, 2);
    const double pressed = f.e().time().time;
    f.flow().GoHome(f.flow().lvPanelCanvas.get());
    // Frame by frame: the play screen goes in the frame the curtain is (nearly) opaque.
    double changedAt = -1;
    float alphaAtChange = 0;
    // The 1.2 s cover both half-second fades, so after the loop the curtain has to be hidden
    // again.
    while (f.e().time().time - pressed < 1.2) {
        f.g.frames(1);
        // A negative changedAt means no change seen yet, so just the first frame without the play
        // screen is recorded. If the screen never goes, the -1 fails the check below.
        if (changedAt < 0 && !f.shown("Canvas/PlayUI")) {
            changedAt = f.e().time().time - pressed;
            alphaAtChange = curtainAlpha(f);
        }
    }
    // One frame at 60 fps is allowed either way, about 0.483 to 0.517 s, because the change can
    // only be observed at frame boundaries.
    EXPECT_NEAR(changedAt, 0.5, 1.0 / 60 + 1e-6);
    EXPECT_GT(alphaAtChange, 0.95f);
    EXPECT_FALSE(curtainShown(f));
}

TEST(Curtain, ASecondCurtainDuringTheFadeOutIsNotCutShort) {
    Flow f;
    f.flow().ShowTransition();
    // The first curtain is now 0.3 s into its fade-out and would hide itself at 1.0 s. The second
    // starts here at 0.8 s, so the next check, at 1.2 s, lies past the first one's end but only
    // 0.4 s into the second's fade-in.
    f.g.seconds(0.8);  // clearing
    f.flow().ShowTransition();
    f.g.seconds(0.4);  // the first one would have hidden it by now
    EXPECT_TRUE(curtainShown(f));
    EXPECT_GT(curtainAlpha(f), 0.7f);
    // This makes 1.1 s since the second curtain began, past its own full second.
    f.g.seconds(0.7);
    EXPECT_FALSE(curtainShown(f));
}

// ---------------------------------------------------------------- level buttons

TEST(LoadGame, TheButtonLabelledSevenOnChapterIndexTwoLoadsChapterThreeLevelSeven) {
    Flow f;
    LevelScreen* ls = f.flow().levelScreen.get();
    ASSERT_NE(ls, nullptr);
    // CreateLv takes a chapter index counted from 0, while bundles and LevelScript use chapter
    // numbers counted from 1: index 2 here is chapter 3 below.
    ls->CreateLv(2);
    f.at("Canvas/LevelSelect")->setActive(true);
    f.g.frames(1);
    // Chapter index 2 level index 6 is "new/chap3/Level44": a bundle of chapter number 3 holds it.
    ASSERT_EQ(GlobalVar::chapters[2].lv[6].lvLoadInfo, "new/chap3/Level44");
    // The asset is registered without the first folder of its load info: "new/chap3/Level44" is
    // looked up as "chap3/Level44".
    f.downloads().assetbundleList.push_back({f.bundleWith("chap3/Level44"), 3});
    GameObject* btn = f.at("Canvas/LevelSelect/ScrollView/Viewport/Content/BtnLv7");
    ASSERT_NE(btn, nullptr);
    f.flow().LoadGame(btn);
    // At 0.45 s the curtain is still closing and the selection screen must stay. The next wait
    // ends at 0.65 s, after the switch at 0.5 s and the creation of the level.
    f.g.seconds(0.45);
    EXPECT_TRUE(f.shown("Canvas/LevelSelect"));
    f.g.seconds(0.2);
    EXPECT_FALSE(f.shown("Canvas/LevelSelect"));
    EXPECT_TRUE(f.shown("Canvas/PlayUI"));
    ASSERT_NE(f.pm().levelScriptCur, nullptr);
    EXPECT_EQ(f.pm().levelScriptCur->chapter, 3);
    EXPECT_EQ(f.pm().levelScriptCur->lv, 7);
    EXPECT_EQ(f.flow().musicSource->clip()->name, "music_gameplay");
}

TEST(LoadGame, ATapOnAnOpenLevelButtonStartsItAndALockedOneDoesNothing) {
    Flow f;
    f.flow().levelScreen->CreateLv(0);
    f.at("Canvas/LevelSelect")->setActive(true);
    f.g.frames(2);
    f.tap("Canvas/LevelSelect/ScrollView/Viewport/Content/BtnLv3");  // locked
    // The wait outlasts the half-second curtain, so a level wrongly started by the locked button
    // would exist by now.
    f.g.seconds(0.7);
    EXPECT_EQ(f.pm().levelScriptCur, nullptr);
    EXPECT_TRUE(f.shown("Canvas/LevelSelect"));
    f.tap("Canvas/LevelSelect/ScrollView/Viewport/Content/BtnLv1");
    f.g.seconds(0.7);
    ASSERT_NE(f.pm().levelScriptCur, nullptr);
    EXPECT_EQ(f.pm().levelScriptCur->chapter, 1);
    EXPECT_EQ(f.pm().levelScriptCur->lv, 1);
}

// ---------------------------------------------------------------- template lookup

TEST(TemplateLookup, AChristmasLevelComesFromThePackBundleWithoutADownload) {
    Flow f;
    const int christmas = f.pm().cs->CHRISMAS + 1;  // chapter number 11
    f.flow().LoadLv(christmas, 4);
    // LoadLv runs without a curtain, so a few frames are enough for the level to appear, or for
    // its absence to mean something.
    f.g.frames(3);
    EXPECT_EQ(f.pm().levelScriptCur, nullptr);  // no pack bundle loaded: nothing, and no fetch
    EXPECT_EQ(f.downloads().curchapterdown, 0);

    // The pack bundle has a field of its own, apart from assetbundleList, and is not matched by
    // chapter number.
    f.downloads().assetBundleExtentChapter = f.bundleWith("lv4");
    f.flow().LoadLv(christmas, 4);
    f.g.frames(3);
    ASSERT_NE(f.pm().levelScriptCur, nullptr);
    EXPECT_EQ(f.pm().levelScriptCur->chapter, christmas);
    EXPECT_EQ(f.pm().levelScriptCur->lv, 4);
    EXPECT_EQ(f.downloads().curchapterdown, 0);
}

TEST(TemplateLookup, ALevelOfABundleChapterComesFromTheBundleOfItsChapterNumber) {
    Flow f;
    ASSERT_EQ(GlobalVar::chapters[5].lv[0].lvLoadInfo, "bundle1/Level92");
    GameObject* found = nullptr;
    bool final = false;
    // No bundle yet: the lookup has to fetch the chapter first.
    EXPECT_EQ(f.flow().FindLvTemplateNoDownload(6, 1, true, final), nullptr);
    EXPECT_FALSE(final);
    f.flow().LoadLv(6, 1);
    f.g.frames(3);
    // These two fields record the chapter and level requested, both as numbers counted from 1.
    EXPECT_EQ(f.downloads().curchapterdown, 6);
    EXPECT_EQ(f.downloads().curlvdown, 1);
    EXPECT_EQ(f.pm().levelScriptCur, nullptr);

    // A bundle of another chapter number does not count; the first one of chapter 6 does.
    auto wrong = f.bundleWith("Level92");
    auto right = f.bundleWith("Level92");
    auto later = f.bundleWith("Level92");
    // Each bundle holds its own copy of the sample under the same asset name, so comparing
    // pointers tells which bundle was used. The list puts chapter 5 first and two bundles of
    // chapter 6 after it, so both the filter and the order are tested.
    f.downloads().assetbundleList = {{wrong, 5}, {right, 6}, {later, 6}};
    found = f.flow().FindLvTemplateNoDownload(6, 1, true, final);
    EXPECT_EQ(found, right->LoadAsset("Level92"));
    // Clears the request left by the first LoadLv. Without this the final check would still read 6
    // and could not show that no new fetch began.
    f.downloads().curchapterdown = 0;
    f.flow().LoadLv(6, 1);
    f.g.frames(3);
    ASSERT_NE(f.pm().levelScriptCur, nullptr);
    EXPECT_EQ(f.pm().levelScriptCur->chapter, 6);
    EXPECT_EQ(f.downloads().curchapterdown, 0);  // no fetch
}

TEST(TemplateLookup, TheResourceFolderComesFirst) {
    Flow f;
    // A bundle of chapter 1 with "lv1" is never used for chapter 1 level 1: the template ships.
    f.downloads().assetbundleList = {{f.bundleWith("lv1"), 1}};
    bool final = false;
    // Compares the template's address, not its content: the bundle copy looks the same but is a
    // different object.
    EXPECT_EQ(f.flow().FindLvTemplateNoDownload(1, 1, true, final),
              f.e().resources().loadTemplate("Prefabs/chapter1/lv1"));
}

// ---------------------------------------------------------------- leaving

TEST(GoHome, RebuildsTheSelectionScreenOfTheLevelsChapterAndDestroysTheLevel) {
    Flow f;
    // A handle turns false once its object is destroyed, so it can still be tested after the level
    // has gone, when a raw pointer would dangle.
    const ObjectHandle root = f.level(2, 5);
    f.pm().panelWin->setActive(true);
    f.flow().GoHome(f.flow().lvPanelCanvas.get());
    // Just past the half second at which the curtain is opaque and the screens are exchanged.
    f.g.seconds(0.55);
    EXPECT_FALSE(root);
    EXPECT_FALSE(f.shown("Canvas/PlayUI"));
    EXPECT_FALSE(f.pm().GamePlayObj[0]->activeSelf());
    EXPECT_FALSE(f.pm().panelWin->activeSelf());
    EXPECT_TRUE(f.shown("Canvas/LevelSelect"));
    // The level was created with chapter number 2, which is index 1 on the selection screen.
    EXPECT_EQ(f.flow().levelScreen->currChapter, 1);
    EXPECT_EQ(f.flow().musicSource->clip()->name, "music_menu");
    EXPECT_EQ(f.levelCount(), 0);
}

TEST(GoHome, DestroyGamePlayLeavesWithoutCurtainOrScreen) {
    Flow f;
    f.level(1, 4);
    // Leaving from an open popup takes the popup with it.
    f.at("Canvas/PanelPause")->setActive(true);
    f.at("Canvas/PanelWin")->setActive(true);
    f.flow().DestroyGamePlay();
    // One frame is enough because this way out has no curtain to wait for.
    f.g.frames(1);
    EXPECT_EQ(f.levelCount(), 0);
    EXPECT_FALSE(f.shown("Canvas/PlayUI"));
    EXPECT_FALSE(f.shown("Canvas/LevelSelect"));
    EXPECT_FALSE(f.shown("Canvas/PanelPause"));
    EXPECT_FALSE(f.shown("Canvas/PanelWin"));
    EXPECT_FALSE(f.flow().imageTransition->gameObject()->activeSelf());
}

// ---------------------------------------------------------------- reset

TEST(Refresh, PiecesGoBackAndOnlyChapterOneFromLevelThreeResetsLayers) {
    struct Case {
        int chapter, lv;
        bool layersReset;
    };
    // Levels 2 and 3 of chapter 1 sit on either side of the limit. Chapter 2 level 5 shows that a
    // high level number alone does not reset the layers.
    for (Case c : {Case{2, 5, false}, Case{1, 2, false}, Case{1, 3, true}}) {
        SCOPED_TRACE(testing::Message() << "chapter " << c.chapter << " level " << c.lv);
        Flow f;
        GameObject* root = f.level(c.chapter, c.lv);
        GameObject* piece = root->find("cupBody");
        auto* m = piece->getComponent<MoveableObj>();
        auto* sr = piece->getComponent<SpriteRenderer>();
        const int layer = sr->sortingOrder();
        piece->setPosition({-3, -1, 0});
        piece->setAngle(200);
        // The layer is moved by 7 so that the two outcomes differ: back to the first value where
        // layers are reset, still 7 higher where they are not.
        sr->setSortingOrder(layer + 7);
        f.pm().levelScriptCur->isPlayedWinEffect = true;
        f.flow().Refresh();
        // Refresh does not clear the flag at once: it is still set when the call returns and is
        // only expected to be false after the pieces have had half a second to return.
        EXPECT_TRUE(f.pm().levelScriptCur->isPlayedWinEffect);
        f.g.seconds(0.5);
        EXPECT_NEAR(piece->position().x, m->originPostion.x, 1e-4);
        EXPECT_NEAR(piece->position().y, m->originPostion.y, 1e-4);
        // Compares angles modulo a full turn, so ending a whole turn away from the start also
        // counts as back. A difference of -90 becomes 270 and fails, while 0 or 360 becomes 0 and
        // passes.
        EXPECT_NEAR(std::fmod(piece->angle() - m->originAngel.z + 360.0f, 360.0f), 0.0f, 1e-3);
        EXPECT_EQ(sr->sortingOrder(), c.layersReset ? layer : layer + 7);
        f.g.frames(1);
        EXPECT_FALSE(f.pm().levelScriptCur->isPlayedWinEffect);
        EXPECT_FLOAT_EQ(f.pm().progessBar->fillRatio(), 0);
    }
}

TEST(Refresh, InactivePiecesStayWhereTheyAre) {
    Flow f;
    GameObject* root = f.level(2, 1);
    GameObject* piece = root->find("saucer");
    piece->setPosition({-2, 2, 0});
    piece->setActive(false);
    f.flow().Refresh();
    // Active pieces are back after 0.5 s in the test above, so this one would have moved by now if
    // Refresh had included it.
    f.g.seconds(0.6);
    EXPECT_NEAR(piece->position().x, -2, 1e-4);
    EXPECT_NEAR(piece->position().y, 2, 1e-4);
}

// ---------------------------------------------------------------- double presses

TEST(Guard, ASecondPressDuringAChangeDoesNothing) {
    Flow f;
    f.level(1, 1);
    // setState takes indexes: (0, 1) is chapter 1 level 2, the level that Next should start.
    f.setState(0, 1, STATE::UNLOCK);
    f.pm().panelWin->setActive(true);
    f.at("Canvas/PanelWin/Card/Buttons")->setActive(true);
    // click runs the button's calls without the UI raycast, so the later presses reach the flow
    // even under the curtain, and its isChangingLevel guard has to refuse them.
    f.click("Canvas/PanelWin/Card/Buttons/BtnNext");
    f.g.frames(5);
    // Next again, then Home: both ignored while the next level is on its way.
    f.click("Canvas/PanelWin/Card/Buttons/BtnNext");
    f.click("Canvas/PanelWin/Card/Buttons/BtnHome");
    f.g.seconds(1.2);
    // Counts creations through analytics. A level created twice and then replaced would leave one
    // live root, which levelCount alone could not tell from a single start.
    EXPECT_EQ(f.created(1, 2), 1);
    EXPECT_EQ(f.levelCount(), 1);
    ASSERT_NE(f.pm().levelScriptCur, nullptr);
    EXPECT_EQ(f.pm().levelScriptCur->lv, 2);
    EXPECT_TRUE(f.shown("Canvas/PlayUI"));
    EXPECT_FALSE(f.flow().isChangingLevel);
    // Once the change is over the buttons work again.
    f.flow().GoHome(f.flow().lvPanelCanvas.get());
    f.g.seconds(0.6);
    EXPECT_EQ(f.levelCount(), 0);
}

TEST(Guard, ALevelButtonPressedTwiceStartsOneLevel) {
    Flow f;
    f.flow().levelScreen->CreateLv(0);
    f.at("Canvas/LevelSelect")->setActive(true);
    f.g.frames(1);
    GameObject* btn = f.at("Canvas/LevelSelect/ScrollView/Viewport/Content/BtnLv1");
    f.flow().LoadGameUseHeart(btn);
    // The presses come at 0, 0.3 and 0.5 s: the first starts the change, the second falls in the
    // closing curtain and the third in the gap before the level exists.
    f.g.seconds(0.3);
    f.flow().LoadGameUseHeart(btn);
    f.g.seconds(0.2);  // the screen has changed; the level comes in the next frame
    f.flow().LoadGameUseHeart(btn);
    f.g.seconds(1.0);
    EXPECT_EQ(f.created(1, 1), 1);
    EXPECT_EQ(f.levelCount(), 1);
}

// ---------------------------------------------------------------- title screen

// The methods content may bind to the level flow's buttons, called by name as a bound call runs
// them: "LoadLv" takes [chapter, level] and ignores anything else.
TEST(BoundMethods, ContentCallsReachTheLevelFlowByName) {
    struct Case {
        const char* method;
        nlohmann::json arg;
        int chapter;  // 0: no level afterwards
    };
    // Only an array of exactly two integers loads a level. The other rows have too few or too many
    // entries, a string in either place, or a plain number instead of an array.
    const Case cases[] = {
        {"LoadLv", nlohmann::json::array({1, 3}), 1},    {"LoadLv", nlohmann::json::array({1}), 0},
        {"LoadLv", nlohmann::json::array({1, 3, 4}), 0}, {"LoadLv", nlohmann::json::array({"1", 3}), 0},
        {"LoadLv", nlohmann::json::array({1, "3"}), 0},  {"LoadLv", nlohmann::json(13), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg.dump());
        Flow f;
        BoundCall call{f.flow().gameObject()->handle(), "LevelFlow", c.method, c.arg};
        // The call counts as handled even when the method ignores its argument, so a true result
        // does not prove that a level was loaded; the checks after the frames do that.
        ASSERT_TRUE(f.e().ui().actions().invoke(call));
        f.g.frames(3);
        if (c.chapter) {
            ASSERT_NE(f.pm().levelScriptCur, nullptr);
            EXPECT_EQ(f.pm().levelScriptCur->chapter, 1);
            EXPECT_EQ(f.pm().levelScriptCur->lv, 3);
        } else {
            EXPECT_EQ(f.levelCount(), 0);
        }
    }
    // A level button bound to "LoadGame" on itself starts its level; "DestroyGamePlay" leaves.
    Flow f;
    f.flow().levelScreen->CreateLv(0);
    GameObject* btn = f.flow().levelScreen->listBtn[0].get();
    ASSERT_NE(btn, nullptr);
    // The target here is the button object itself rather than a component of the flow, and
    // LoadGame works out the level from that object.
    ASSERT_TRUE(f.e().ui().actions().invoke(BoundCall{btn->handle(), "GameObject", "LoadGame", {}}));
    f.g.seconds(0.6);
    ASSERT_NE(f.pm().levelScriptCur, nullptr);
    EXPECT_EQ(f.pm().levelScriptCur->lv, 1);
    ASSERT_TRUE(f.e().ui().actions().invoke(
        BoundCall{f.flow().gameObject()->handle(), "LevelFlow", "DestroyGamePlay", {}}));
    f.g.frames(1);
    EXPECT_EQ(f.levelCount(), 0);
    EXPECT_FALSE(f.shown("Canvas/PlayUI"));
}

TEST(Play, TheFirstPressStartsLevelOneLaterPressesOpenTheChapters) {
    TempDir dir;
    {
        // The inner scope closes the first game before the second one starts on the same
        // directory.
        Flow f({dir.str()});
        EXPECT_TRUE(f.shown("Canvas/Title"));
        EXPECT_FALSE(f.g.prefs().hasKey(GlobalVarDefine::IS_SAVE_CHAPTER_KEY));
        f.tap("Canvas/Title/BtnPlay");
        f.g.frames(2);
        EXPECT_FALSE(f.shown("Canvas/Title"));
        EXPECT_TRUE(f.shown("Canvas/PlayUI"));
        ASSERT_NE(f.pm().levelScriptCur, nullptr);
        EXPECT_EQ(f.pm().levelScriptCur->chapter, 1);
        EXPECT_EQ(f.pm().levelScriptCur->lv, 1);
        EXPECT_FLOAT_EQ(f.pm().progessBar->fillRatio(), 0);
        EXPECT_EQ(f.flow().musicSource->clip()->name, "music_gameplay");
        // The stored value is 0, so the fallback of -1 is needed to tell a written key from a
        // missing one.
        EXPECT_EQ(f.g.prefs().getInt(GlobalVarDefine::IS_SAVE_CHAPTER_KEY, -1), 0);
        // Writes the preferences out, as the second start has to find the chapter key to open the
        // chapters instead of level 1.
        f.g.prefs().save();
    }
    Flow f({dir.str()});
    EXPECT_TRUE(f.shown("Canvas/Title"));
    f.tap("Canvas/Title/BtnPlay");
    f.g.frames(2);
    EXPECT_FALSE(f.shown("Canvas/Title"));
    EXPECT_TRUE(f.shown("Canvas/Chapters"));
    EXPECT_EQ(f.pm().levelScriptCur, nullptr);
    EXPECT_FALSE(f.shown("Canvas/PlayUI"));
}

TEST(GoHome, FromATrialLevelTheChapterScreenShowsWithThePacksOffer) {
    struct Case {
        int chapter;  // chapter number of a pack
        const char* offer;
    };
    for (Case c : {Case{11, "Canvas/PanelChristmas"}, Case{13, "Canvas/PanelAnimal"},
                   Case{14, "Canvas/PanelVehicle"}}) {
        SCOPED_TRACE(c.offer);
        Flow f;
        const ObjectHandle root = f.level(c.chapter, 2);
        f.pm().levelScriptCur->isTrial = true;
        // Puts the gameplay music on first, so that the menu music checked below shows a change
        // made by GoHome.
        f.flow().PlayMusic(f.flow().musicGamePlay);
        f.flow().GoHome(f.flow().lvPanelCanvas.get());
        f.g.seconds(0.3);
        // The press comes at 0.3 s. If it started a curtain of its own, that one would last until
        // 1.3 s and still be visible at the final check, at 1.05 s.
        f.flow().GoHome(f.flow().lvPanelCanvas.get());  // a second press while the curtain closes
        f.g.seconds(0.25);
        EXPECT_TRUE(f.shown(c.offer));
        EXPECT_TRUE(f.shown("Canvas/Chapters"));
        EXPECT_FALSE(f.shown("Canvas/LevelSelect"));
        EXPECT_FALSE(f.shown("Canvas/PlayUI"));
        EXPECT_FALSE(root);
        EXPECT_EQ(f.flow().musicSource->clip()->name, "music_menu");
        f.g.seconds(0.5);
        EXPECT_FALSE(f.flow().imageTransition->gameObject()->activeSelf()) << "one curtain only";
        EXPECT_FALSE(f.flow().isChangingLevel);
    }
}

TEST(GoHome, FromADailyPuzzleTheDailyScreenShowsAndTheSelectionScreenIsLeftAlone) {
    Flow f;
    // The daily screen is not in the content yet; an empty panel stands in for it.
    GameObject* daily = f.e().scene().create("DailyScreen", f.at("Canvas"));
    daily->setActive(false);
    f.flow().pnDailyLvScreen = daily;
    // Gives the selection screen a known chapter index. Chapter number 12 would be index 11, so a
    // rebuild on leaving would show in currChapter.
    f.flow().levelScreen->CreateLv(3);
    const ObjectHandle root = f.level(12, 5);
    f.pm().levelScriptCur->isDailyLV = true;
    f.flow().PlayMusic(f.flow().musicGamePlay);
    f.flow().GoHome(f.flow().lvPanelCanvas.get());
    f.g.seconds(0.55);
    EXPECT_TRUE(daily->activeSelf());
    EXPECT_FALSE(f.shown("Canvas/LevelSelect"));
    EXPECT_EQ(f.flow().levelScreen->currChapter, 3) << "not rebuilt for the daily chapter";
    EXPECT_FALSE(root);
    EXPECT_EQ(f.flow().musicSource->clip()->name, "music_menu");
}

TEST(LoadGame, ALevelStartedFromTheSelectionScreenShowsAnEmptyBarWithItsTipAtTheStart) {
    Flow f;
    f.level(1, 3);
    ProgessBar& bar = *f.pm().progessBar;
    const float start = bar.rtProgress->position().x;
    // Fills the bar completely and waits for the animation, since the test needs a bar and tip
    // that are clearly away from their starting place.
    bar.UpdateProgress(1);
    f.g.seconds(0.5);
    ASSERT_GT(bar.fillRatio(), 0.99f);
    // The tip sits at the start plus the filled share of the width W, so with a full bar it is one
    // whole W away. Should the next level reset the fill but not the tip, the last check would
    // notice.
    ASSERT_NEAR(bar.effect->position().x, start + bar.fillRatio() * bar.W, 1e-4f);
    f.flow().GoHome(f.flow().lvPanelCanvas.get());
    // The next press is a tap through the UI raycast, so the test waits until both half-second
    // fades are over and nothing covers the button.
    f.g.seconds(1.1);  // the curtain has cleared
    ASSERT_TRUE(f.shown("Canvas/LevelSelect"));
    f.tap("Canvas/LevelSelect/ScrollView/Viewport/Content/BtnLv1");
    f.g.seconds(0.7);
    ASSERT_NE(f.pm().levelScriptCur, nullptr);
    EXPECT_EQ(f.pm().levelScriptCur->lv, 1);
    EXPECT_FLOAT_EQ(bar.fillRatio(), 0);
    EXPECT_NEAR(bar.effect->position().x, start, 1e-4f);
}

TEST(FirstStart, StoresTheDefaultsOnceAndALaterStartKeepsWhatWasStored) {
    struct Key {
        const char* key;
        int first;  // stored at the first start
        int later;  // what the player's play left there
    };
    // Sound, music and hints go from 1 to 0 and the ads flag from 0 to 1, so a second start that
    // wrote the defaults again would be noticed.
    const Key keys[] = {
        {GlobalVarDefine::HEART_AMOUNT, GlobalVarDefine::HEART_FULL, 2},
        {GlobalVarDefine::HINT_AMOUNT, 1, 0},
        {GlobalVarDefine::IS_REMOVEADS_PRESSED, 0, 1},
        {GlobalVarDefine::IS_SOUND_KEY, 1, 0},
        {GlobalVarDefine::IS_MUSIC_KEY, 1, 0},
    };
    TempDir dir;
    {
        Flow f({dir.str()});
        for (const Key& k : keys) {
            // The fallback of -1 matches none of the switch values, so a key that was never
            // written fails instead of passing as 0.
            EXPECT_EQ(f.g.prefs().getInt(k.key, -1), k.first) << k.key;
            f.g.prefs().setInt(k.key, k.later);
        }
        f.g.prefs().save();
    }
    Flow f({dir.str()});
    for (const Key& k : keys) EXPECT_EQ(f.g.prefs().getInt(k.key, -1), k.later) << k.key;
    // Besides staying in the preferences, the stored 1 must be loaded into the global variable at
    // start.
    EXPECT_EQ(GlobalVar::isRemoveAdsPressed, 1);
}

// ---------------------------------------------------------------- hearts

TEST(Hearts, TheHeartSpentRisesAndHidesItselfAndNothingElse) {
    Flow f;
    // Hearts are switched on before the button is pressed; the last test shows that no heart
    // effect appears on Next when they are off.
    Bridge::instance->isUseHeart = true;
    f.flow().levelScreen->CreateLv(0);
    f.at("Canvas/LevelSelect")->setActive(true);
    f.g.frames(1);
    f.flow().LoadGameUseHeart(f.at("Canvas/LevelSelect/ScrollView/Viewport/Content/BtnLv1"));
    // The effect is already visible when the call returns, before a frame has run.
    EXPECT_TRUE(f.shown("Canvas/SelectLvHeartBarEffect"));
    f.g.seconds(1.0);
    EXPECT_FALSE(f.at("Canvas/SelectLvHeartBarEffect")->activeSelf());
    EXPECT_TRUE(f.at("")->activeSelf()) << "the scene stays";
    EXPECT_TRUE(f.shown("Canvas/PlayUI"));

    // The heart of the next level, on the win popup: the last one left too.
    f.setState(0, 1, STATE::UNLOCK);
    // One heart is the smallest amount that still shows the effect; the next test covers zero.
    f.g.prefs().setInt(GlobalVarDefine::HEART_AMOUNT, 1);
    f.pm().panelWin->setActive(true);
    f.flow().LoadNextLV();
    GameObject* effect = f.at("Canvas/PanelWin/Win_ReduceHeartEffect");
    EXPECT_TRUE(effect->activeSelf());
    f.g.seconds(0.7);
    // activeSelf ignores the parents, so the effect must have switched itself off and not merely
    // vanished along with the win popup.
    EXPECT_FALSE(effect->activeSelf());
    ASSERT_NE(f.pm().levelScriptCur, nullptr);
    EXPECT_EQ(f.pm().levelScriptCur->lv, 2);
}

TEST(Hearts, NextShowsNoHeartSpentWithoutHeartsInUseOrWithNoneLeft) {
    struct Case {
        bool inUse;
        int hearts;
    };
    // Each case breaks one condition and meets the other: five hearts while hearts are not in use,
    // then hearts in use with none left.
    for (Case c : {Case{false, 5}, Case{true, 0}}) {
        SCOPED_TRACE(testing::Message() << "in use " << c.inUse << ", hearts " << c.hearts);
        Flow f;
        Bridge::instance->isUseHeart = c.inUse;
        f.g.prefs().setInt(GlobalVarDefine::HEART_AMOUNT, c.hearts);
        f.level(1, 1);
        f.setState(0, 1, STATE::UNLOCK);
        f.pm().panelWin->setActive(true);
        f.flow().LoadNextLV();
        // No wait is needed, because in the test above the effect is active as soon as LoadNextLV
        // returns.
        EXPECT_FALSE(f.at("Canvas/PanelWin/Win_ReduceHeartEffect")->activeSelf());
    }
}

}  // namespace
}  // namespace velmora::test
