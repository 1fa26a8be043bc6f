// The win popup through the real main scene: what is queued with it and in which order the popups
// show, the new-chapter celebration, and where "next" leads.
#include <algorithm>
#include <string>
#include <vector>

#include "flow/flow_fixture.h"

#include "core/level_script.h"
#include "platform/audio.h"
#include "platform/prefs.h"
#include "platform/skeleton.h"
#include "state/global_var.h"
#include "state/global_var_define.h"

namespace velmora::test {
namespace {

using GVD = GlobalVarDefine;

// The popup showing on top now (the queue shows one at a time), by name; "" when none.
std::string showing(Flow& f) {
    for (const char* p : {"Canvas/PanelRate", "Canvas/PanelPiece", "Canvas/PanelChristmas",
                          "Canvas/PanelAnimal", "Canvas/PanelVehicle", "Canvas/PanelWin"}) {
        GameObject* o = f.at(p);
        // A popup whose close tween is running still counts as gone.
        if (o->activeSelf() && o->localScale().x > 0.5f) return o->name();
    }
    return "";
}

// Wins (chapter, lv) as far as the popup is concerned and lists the popups as each one is closed
// with its close button (or, for the win popup, shown last).
std::vector<std::string> popupsInOrder(Flow& f) {
    f.flow().ShowWinPopup();
    std::vector<std::string> seen;
    for (int i = 0; i < 6; ++i) {
        f.g.seconds(0.3);
        std::string top = showing(f);
        if (top.empty()) break;
        seen.push_back(top);
        if (top == "PanelWin") break;
        f.click("Canvas/" + top + "/Card/BtnClose");
    }
    return seen;
}

TEST(WinPopup, CompanionsShowBeforeTheWinPopupOneAtATime) {
    struct Case {
        const char* what;
        int chapter, lv;
        std::vector<const char*> keys;  // stored before the win
        std::vector<std::string> expect;
    };
    const std::string offer = "offer";
    const Case cases[] = {
        {"plain level", 1, 3, {}, {"PanelWin"}},
        {"rating request first", 1, 11, {}, {"PanelRate", "PanelWin"}},
        {"already rated", 1, 11, {GVD::IS_RATED}, {"PanelWin"}},
        {"a piece", 1, 10, {}, {"PanelPiece", "PanelWin"}},
        {"a piece of chapter 7 level 30", 7, 30, {}, {"PanelPiece", "PanelWin"}},
        {"piece already claimed", 7, 30, {"GIFT_CLAIMED_LV7_30"}, {"PanelWin"}},
        {"no piece in chapter 5", 5, 10, {}, {"PanelWin"}},
        {"a pack offer", 1, 6, {}, {offer, "PanelWin"}},
        {"a pack offer in chapter 8", 8, 16, {}, {offer, "PanelWin"}},
        {"no offer for a subscriber", 1, 6, {GVD::IS_SUBSCRIPTION}, {"PanelWin"}},
        {"the only pack not owned",
         3,
         24,
         {GVD::IS_BUY_NOELPACK, GVD::IS_BUY_ANIMALPACK},
         {"PanelVehicle", "PanelWin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Flow f;
        for (const char* k : c.keys) f.g.prefs().setInt(k, 1);
        f.level(c.chapter, c.lv);
        auto seen = popupsInOrder(f);
        ASSERT_EQ(seen.size(), c.expect.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            if (c.expect[i] == offer)
                EXPECT_TRUE(seen[i] == "PanelChristmas" || seen[i] == "PanelAnimal" ||
                            seen[i] == "PanelVehicle")
                    << seen[i];
            else
                EXPECT_EQ(seen[i], c.expect[i]);
        }
        EXPECT_TRUE(f.ui().uiPanelStack.empty());
    }
}

TEST(WinPopup, AllCompanionsQueueInTheirOrderRatingPieceOfferWin) {
    // No single level earns all of them; the queue still shows them in that order when they come
    // together: the rating request of chapter 1 level 8 over a piece and an offer queued before.
    Flow f;
    f.level(1, 8);
    f.ui().PushPanel(f.pm().panelWin.get());
    f.ui().PushPanel(f.flow().panelAnimal.get());
    f.ui().PushPanel(f.flow().panelPiece.get());
    f.flow().ShowWinPopup();  // pushes the win popup (already queued: not again) and the rating
    std::vector<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        f.g.seconds(0.3);
        std::string top = showing(f);
        seen.push_back(top);
        if (top == "PanelWin" || top.empty()) break;
        // The back key closes the popup on top, as its close button does.
        f.e().input().keyDown(Key::Back);
        f.g.frames(1);
        f.e().input().keyUp(Key::Back);
        f.g.frames(1);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"PanelRate", "PanelPiece", "PanelAnimal", "PanelWin"}));
}

TEST(WinPopup, ShowsTheFinishedPictureAndItsButtonsOnceItHasLanded) {
    Flow f;
    f.level(1, 3);
    auto pic = std::make_shared<Sprite>();
    GlobalVar::chapters[0].lv[2].resultSprite = pic;
    f.flow().utilityWinBtn->setActive(false);  // as a return to the menus leaves it
    f.flow().ShowWinPopup();
    EXPECT_EQ(f.flow().imageResult->sprite, pic);
    EXPECT_TRUE(f.pm().panelWin->activeSelf());
    f.g.seconds(0.4);
    EXPECT_TRUE(f.flow().utilityWinBtn->activeSelf());
}

// ---------------------------------------------------------------- new chapter

struct Banner {
    Flow& f;
    GameObject* obj() { return f.flow().bannerNewChapter->gameObject(); }
    bool shown() { return obj()->activeInHierarchy(); }
    std::string playing() { return f.flow().bannerNewChapter->currentAnimation(); }
};

TEST(NewChapter, TheLastLevelOfChapterOneCelebratesChapterTwoOnce) {
    Flow f;
    std::vector<SpriteRef> pictures;
    for (int i = 0; i < 10; ++i) pictures.push_back(std::make_shared<Sprite>());
    f.flow().sptChapter = pictures;
    Banner b{f};
    f.level(1, 22);
    f.flow().ShowWinPopup();
    EXPECT_EQ(f.g.prefs().getInt("UNLOCK_CHAPTER_KEY1", -1), 1);
    EXPECT_EQ(f.flow().newChapter, 1);
    f.g.seconds(1.0);
    EXPECT_FALSE(b.shown());
    f.g.seconds(0.1);
    ASSERT_TRUE(b.shown());
    EXPECT_EQ(f.flow().imgNewChapter->sprite, pictures[1]);
    EXPECT_EQ(b.playing(), "in");
    EXPECT_FALSE(f.flow().bannerLight->gameObject()->activeSelf());
    f.g.frames(2);
    EXPECT_TRUE(f.flow().effUnlockChapter->activeSelf());
    f.g.seconds(0.55);  // "in" is over: the light sweeps, "idle" loops
    EXPECT_EQ(b.playing(), "idle");
    EXPECT_TRUE(f.flow().bannerLight->gameObject()->activeSelf());
    EXPECT_TRUE(f.flow().lightRun->isPlaying());

    // The same level won again, in this run or a later one: no celebration.
    f.level(1, 22);
    f.flow().ShowWinPopup();
    EXPECT_FALSE(b.shown());
    f.g.seconds(1.5);
    EXPECT_FALSE(b.shown());
}

TEST(NewChapter, NoneAfterChapterTenButItsKeyIsStored) {
    Flow f;
    Banner b{f};
    f.flow().newChapter = 4;
    f.level(10, 5);
    f.flow().ShowWinPopup();
    EXPECT_EQ(f.g.prefs().getInt("UNLOCK_CHAPTER_KEY10", -1), 1);
    f.g.seconds(1.5);
    EXPECT_FALSE(b.shown());
    EXPECT_EQ(f.flow().newChapter, 4);
}

TEST(NewChapter, TheBannerOpensTheNewChaptersSelectionScreen) {
    Flow f;
    f.level(1, 22);
    f.flow().ShowWinPopup();
    f.g.seconds(1.2);
    f.click("Canvas/PanelWin/NewChapter");
    f.g.seconds(0.55);
    EXPECT_TRUE(f.shown("Canvas/LevelSelect"));
    EXPECT_EQ(f.flow().levelScreen->currChapter, 1);
    EXPECT_EQ(f.pm().levelScriptCur, nullptr);
    EXPECT_EQ(f.levelCount(), 0);
    EXPECT_FALSE(f.shown("Canvas/PlayUI"));
    f.g.seconds(0.3);
    EXPECT_FALSE(f.shown("Canvas/PanelWin"));
}

// ---------------------------------------------------------------- next

TEST(Next, PlaysTheNextLevelOfTheChapter) {
    Flow f;
    const ObjectHandle won = f.level(1, 1);
    f.setState(0, 1, STATE::UNLOCK);
    f.pm().panelWin->setActive(true);
    f.flow().LoadNextLV();
    f.g.seconds(0.55);
    EXPECT_FALSE(won);
    ASSERT_NE(f.pm().levelScriptCur, nullptr);
    EXPECT_EQ(f.pm().levelScriptCur->chapter, 1);
    EXPECT_EQ(f.pm().levelScriptCur->lv, 2);
    EXPECT_FALSE(f.pm().panelWin->activeSelf());
    EXPECT_TRUE(f.shown("Canvas/PlayUI"));
    EXPECT_EQ(f.levelCount(), 1);
}

TEST(Next, AfterTheLastLevelOfChapterNineComesChapterTenWhenItIsOpen) {
    for (bool open : {true, false}) {
        SCOPED_TRACE(open ? "chapter 10 open" : "chapter 10 locked");
        Flow f;
        // Chapter 10 level 1 is "chapter5/lv1", fetched as a bundle of chapter number 10.
        f.flow().assetbundleList.push_back({f.bundleWith("lv1"), 10});
        if (open) f.setState(9, 0, STATE::UNLOCK);
        f.level(9, 10);
        f.flow().LoadNextLV();
        f.g.seconds(0.55);
        if (open) {
            ASSERT_NE(f.pm().levelScriptCur, nullptr);
            EXPECT_EQ(f.pm().levelScriptCur->chapter, 10);
            EXPECT_EQ(f.pm().levelScriptCur->lv, 1);
            EXPECT_TRUE(f.shown("Canvas/PlayUI"));
        } else {
            EXPECT_EQ(f.levelCount(), 0);
            EXPECT_TRUE(f.shown("Canvas/LevelSelect"));
            EXPECT_EQ(f.flow().levelScreen->currChapter, 8);
        }
    }
}

TEST(Next, AfterTheLastLevelOfChapterTenReturnsToItsSelectionScreen) {
    Flow f;
    f.level(10, 5);
    f.pm().panelWin->setActive(true);
    const std::string music = f.flow().musicSource->clip() ? f.flow().musicSource->clip()->name : "";
    f.flow().LoadNextLV();
    f.g.seconds(0.55);
    EXPECT_EQ(f.levelCount(), 0);
    EXPECT_FALSE(f.shown("Canvas/PlayUI"));
    EXPECT_TRUE(f.shown("Canvas/LevelSelect"));
    EXPECT_EQ(f.flow().levelScreen->currChapter, 9);
    EXPECT_FALSE(f.pm().panelWin->activeSelf());
    EXPECT_EQ(f.flow().musicSource->clip() ? f.flow().musicSource->clip()->name : "",
              music);  // left as it is
}

TEST(Next, ALockedNextLevelOfTheChapterEndsOnTheSelectionScreen) {
    Flow f;
    f.level(2, 4);  // chapter 2 level 5 is locked
    f.flow().LoadNextLV();
    f.g.seconds(0.55);
    EXPECT_EQ(f.levelCount(), 0);
    EXPECT_TRUE(f.shown("Canvas/LevelSelect"));
    EXPECT_EQ(f.flow().levelScreen->currChapter, 1);
}

// Winning the last of today's three daily puzzles earns the daily gift once: GIFT_READY is stored
// and the piece panel comes with the win popup. Until all three are passed, and once the gift is
// taken, there is none.
TEST(WinPopup, TheDailyGiftComesOnceWhenAllThreeDailyPuzzlesArePassed) {
    const int dailyIndex = 11;
    struct Case {
        int passed;      // how many of the three are stored as passed
        bool giftTaken;  // GIFT_READY already stored
        bool gift;
    };
    for (Case c : {Case{3, false, true}, Case{2, false, false}, Case{3, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.passed << " passed, taken " << c.giftTaken);
        Flow f;
        GlobalVar::lvdaily = {4, 20, 33};
        for (int i = 0; i < 3; ++i)
            f.setState(dailyIndex, GlobalVar::lvdaily[static_cast<std::size_t>(i)],
                       i < c.passed ? STATE::PASSED : STATE::UNLOCK);
        if (c.giftTaken) f.g.prefs().setInt(GVD::GIFT_READY, 1);
        GameObject* root = f.level(dailyIndex + 1, 34);
        root->getComponent<LevelScript>()->isDailyLV = true;
        const auto seen = popupsInOrder(f);
        EXPECT_EQ(f.g.prefs().hasKey(GVD::GIFT_READY), c.gift || c.giftTaken);
        const bool piece = std::find(seen.begin(), seen.end(), "PanelPiece") != seen.end();
        EXPECT_EQ(piece, c.gift);
    }
}

// A picture piece at the fixed levels is recorded as claimed for that level, once: a second win
// of the level brings no second piece panel.
TEST(WinPopup, APiecePointIsClaimedOncePerLevel) {
    Flow f;
    f.level(1, 10);
    auto first = popupsInOrder(f);
    EXPECT_NE(std::find(first.begin(), first.end(), "PanelPiece"), first.end());
    EXPECT_TRUE(f.g.prefs().hasKey(GVD::giftClaimedLvKey(1, 10)));
    f.click("Canvas/PanelWin/Card/Buttons/BtnHome");
    f.g.seconds(0.6);
    f.level(1, 10);
    auto again = popupsInOrder(f);
    EXPECT_EQ(std::find(again.begin(), again.end(), "PanelPiece"), again.end());
}

// A trial level's Next plays the following trial level of the pack (never from the pack bundle,
// which is not bought), and after the third the pack's offer instead.
TEST(Next, TrialLevelsFollowEachOtherThenThePacksOffer) {
    Flow f;
    const int christmas = f.pm().cs->CHRISMAS + 1;
    // The trial levels come from the chapter bundle of the pack's chapter number.
    const std::string path = GlobalVar::chapters[static_cast<std::size_t>(christmas - 1)].lv[1].lvLoadInfo;
    f.flow().assetbundleList.push_back({f.bundleWith(path.substr(path.find('/') + 1)), christmas});
    GameObject* root = f.level(christmas, 1);
    root->getComponent<LevelScript>()->isTrial = true;
    f.flow().LoadNextLV();
    f.g.seconds(0.8);
    ASSERT_NE(f.pm().levelScriptCur, nullptr);
    EXPECT_EQ(f.pm().levelScriptCur->chapter, christmas);
    EXPECT_EQ(f.pm().levelScriptCur->lv, 2);
    EXPECT_TRUE(f.pm().levelScriptCur->isTrial);
    EXPECT_EQ(f.levelCount(), 1);

    root = f.level(christmas, 3);
    root->getComponent<LevelScript>()->isTrial = true;
    f.flow().LoadNextLV();
    f.g.seconds(0.8);
    EXPECT_EQ(f.levelCount(), 0);
    EXPECT_TRUE(f.shown("Canvas/PanelChristmas"));
    EXPECT_TRUE(f.shown("Canvas/Chapters"));
    EXPECT_FALSE(f.shown("Canvas/PanelWin/Card/Buttons"));
}

TEST(Next, DailyPuzzlesFollowTheDaysDrawAndStopAfterTheThird) {
    const int daily = 12;  // chapter number of the daily chapter
    struct Case {
        int lv;
        int nextLv;  // 0: none
    };
    for (Case c : {Case{5, 21}, Case{21, 34}, Case{34, 0}}) {
        SCOPED_TRACE(c.lv);
        Flow f;
        GlobalVar::lvdaily = {4, 20, 33};
        GameObject* root = f.level(daily, c.lv);
        root->getComponent<LevelScript>()->isDailyLV = true;
        f.flow().LoadNextLV();
        f.g.seconds(0.55);
        if (c.nextLv) {
            // Not shipped: the lookup asks for the daily chapter's bundle for that level.
            EXPECT_EQ(f.flow().curchapterdown, daily);
            EXPECT_EQ(f.flow().curlvdown, c.nextLv);
        } else {
            EXPECT_EQ(f.flow().curchapterdown, 0);
            EXPECT_EQ(f.levelCount(), 0);
            EXPECT_FALSE(f.shown("Canvas/PlayUI"));
        }
    }
}

}  // namespace
}  // namespace velmora::test
