// The win popup through the real main scene: what is queued with it and in which order the popups
// show, the new-chapter celebration, and where "next" leads.
#include <algorithm>
#include <filesystem>
#include <fstream>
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
    f.flow().PlayMusic(f.flow().musicGamePlay);
    f.flow().ShowWinPopup();
    f.g.seconds(1.2);
    f.click("Canvas/PanelWin/NewChapter");
    f.g.seconds(0.55);
    EXPECT_EQ(f.flow().musicSource->clip()->name, "music_menu");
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
        f.downloads().assetbundleList.push_back({f.bundleWith("lv1"), 10});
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
            EXPECT_EQ(f.downloads().curchapterdown, daily);
            EXPECT_EQ(f.downloads().curlvdown, c.nextLv);
        } else {
            EXPECT_EQ(f.downloads().curchapterdown, 0);
            EXPECT_EQ(f.levelCount(), 0);
            EXPECT_FALSE(f.shown("Canvas/PlayUI"));
        }
    }
}

TEST(WinPopup, AnOpenHintFrameClosesWhenThePopupShowsAndThePlayScreenStays) {
    for (bool open : {true, false}) {
        SCOPED_TRACE(open ? "hint frame open" : "hint frame closed");
        Flow f;
        f.level(1, 3);
        GameObject* hint = f.at("Canvas/PlayUI/PanelHint");
        hint->setActive(open);
        f.g.seconds(0.3);
        f.flow().ShowWinPopup();
        f.g.seconds(0.3);
        EXPECT_FALSE(hint->activeSelf());
        EXPECT_FLOAT_EQ(hint->localScale().x, 1.0f) << "ready to open again";
        EXPECT_TRUE(f.shown("Canvas/PlayUI")) << "only the hint frame closes";
    }
}

// The real content with a length for the celebration's sound (not shipped yet), so the music's
// return can be timed against it.
class ContentWithCelebrationSound {
public:
    static constexpr float kLength = 1.5f;
    ContentWithCelebrationSound() {
        namespace fs = std::filesystem;
        const fs::path real = VELMORA_CONTENT_DIR;
        const fs::path dir = tmp_.str();
        fs::copy(real, dir, fs::copy_options::recursive);
        std::ofstream(dir / "Sounds/new_chapter.json") << R"({"path": "new_level.wav", "length": 1.5})";
    }
    std::string dir() const { return tmp_.str(); }

private:
    TempDir tmp_;
};

TEST(NewChapter, TheMusicDipsWhileTheCelebrationSoundsAndComesBackAfterIt) {
    ContentWithCelebrationSound content;
    GameOptions o;
    o.contentDir = content.dir();
    Flow f(o);
    ASSERT_FLOAT_EQ(f.e().audio().clip("new_chapter")->length, ContentWithCelebrationSound::kLength);
    AudioSource* music = f.flow().musicSource.get();
    f.level(1, 22);
    f.flow().ShowWinPopup();
    const double shown = f.e().time().time;
    auto at = [&](double t) { f.g.seconds(shown + t - f.e().time().time); };
    at(1.0);
    EXPECT_FLOAT_EQ(music->volume(), 1.0f);
    at(1.25);  // the banner came at 1.05 and the dip took 0.1 s
    EXPECT_FLOAT_EQ(music->volume(), 0.25f);
    bool sounded = false;
    for (const AudioEvent& e : f.e().audio().events())
        sounded |= e.kind == AudioEventKind::OneShot && e.clip == "new_chapter";
    EXPECT_TRUE(sounded);
    at(2.6);  // the sound lasts until about 2.65
    EXPECT_FLOAT_EQ(music->volume(), 0.25f);
    at(2.95);
    EXPECT_GT(music->volume(), 0.3f);
    EXPECT_LT(music->volume(), 0.95f);
    at(3.3);
    EXPECT_FLOAT_EQ(music->volume(), 1.0f);
}

TEST(NewChapter, TheBannerSitsHalfwayBetweenTheRibbonAndTheButtons) {
    // As shipped (anchored at the popup's centre) and anchored at the top edge.
    for (Vec2 anchor : {Vec2{0.5f, 0.5f}, Vec2{0.5f, 1.0f}}) {
        SCOPED_TRACE(anchor.y);
        Flow f;
        auto* rt = f.flow().bannerNewChapter->gameObject()->getComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = anchor;
        f.level(1, 22);
        f.flow().ShowWinPopup();
        f.g.seconds(1.1);
        ASSERT_TRUE(f.flow().bannerNewChapter->gameObject()->activeInHierarchy());
        UISystem& ui = f.e().ui();
        const Vec2 ribbon = ui.screenRect(*f.flow().rectAnchor1).center();
        const Vec2 buttons = ui.screenRect(*f.flow().rectAnchor2).center();
        const Vec2 banner = ui.screenRect(*rt).center();
        EXPECT_NEAR(banner.x, (ribbon.x + buttons.x) / 2, 0.5f);
        EXPECT_NEAR(banner.y, (ribbon.y + buttons.y) / 2, 0.5f);
    }
}

TEST(Next, TrialLevelsFollowOneAnotherAndTheThirdEndsOnThePacksOffer) {
    Flow f;
    const int christmas = f.pm().cs->CHRISMAS + 1;
    // The second trial level, from a chapter bundle (trials never use the pack bundle).
    const std::string path = GlobalVar::chapters[static_cast<std::size_t>(christmas - 1)].lv[1].lvLoadInfo;
    f.downloads().assetbundleList.push_back({f.bundleWith(path.substr(path.find('/') + 1)), christmas});
    f.level(christmas, 1);
    f.pm().levelScriptCur->isTrial = true;
    f.flow().LoadNextLV();
    f.g.seconds(0.45);
    EXPECT_EQ(f.pm().levelScriptCur->lv, 1) << "behind the curtain only";
    f.g.seconds(0.1);
    ASSERT_NE(f.pm().levelScriptCur, nullptr);
    EXPECT_EQ(f.pm().levelScriptCur->chapter, christmas);
    EXPECT_EQ(f.pm().levelScriptCur->lv, 2);
    EXPECT_EQ(f.levelCount(), 1);
    f.g.seconds(0.25);
    EXPECT_TRUE(f.pm().levelScriptCur->isTrial) << "the next one is a trial too";

    f.level(christmas, 3);
    f.pm().levelScriptCur->isTrial = true;
    f.flow().LoadNextLV();
    f.g.seconds(0.55);
    EXPECT_EQ(f.levelCount(), 0);
    EXPECT_TRUE(f.shown("Canvas/PanelChristmas"));
    EXPECT_TRUE(f.shown("Canvas/Chapters"));
    EXPECT_FALSE(f.shown("Canvas/PlayUI"));
    EXPECT_FALSE(f.shown("Canvas/PanelWin/Card/Buttons"));
    EXPECT_FALSE(f.flow().isChangingLevel);
}

}  // namespace
}  // namespace velmora::test
