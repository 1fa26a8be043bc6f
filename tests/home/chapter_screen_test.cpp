// The chapter screen through the real main scene: its opening offers, pack entries and
// purchases, the strip's paging under dragged touches, the Christmas offer and the back key.
#include <thread>

#include <gtest/gtest.h>

#include "downloads/server_fixture.h"
#include "flow/level_screen.h"
#include "home/chapter_screen.h"
#include "platform/scroll_view.h"
#include "platform/ui.h"
#include "services/bridge.h"
#include "state/global_var_define.h"
#include "support/game_fixture.h"
#include "ui/localization_manager.h"
#include "ui/ui_manager.h"

namespace velmora::test {
namespace {

using GVD = GlobalVarDefine;

// Fixture that starts a new game for each test and looks up the chapter screen by object name,
// leaving it closed so a test can first set prefs, prices or flags. The accessors fetch their
// component again on each call and dereference it unchecked, so a renamed object crashes instead
// of failing an expectation.
class ChapterScreenTest : public ::testing::Test {
protected:
    // Must stay declared before root: members are initialised in declaration order, and root's
    // initializer already asks the game for an object.
    Game game;
    GameObject* root = game.object("Chapters");
    LevelScreen* levels() { return game.object("LevelSelect")->getComponent<LevelScreen>(); }
    ChapterScreen& screen() { return *root->getComponent<ChapterScreen>(); }
    ChapterScript& cs() { return *root->getComponent<ChapterScript>(); }
    UIManager& ui() { return *UIManager::instance; }
    GameObject* vip() { return root->find("PanelVip"); }

    // Activates the screen and runs one frame so that its components act on being enabled. To open
    // it a second time, deactivate it and run a frame first; activating an already active screen
    // changes nothing.
    void open() {
        root->setActive(true);
        game.frames(1);
    }
    // The packs' levels come in their bundles: a content server with stand-in bundles of the
    // three packs, made by the real packer from chapter 1's levels.
    struct PackServer {
        // Redirects the global content settings to a local server. The old settings are copied by
        // the member initializer before the body changes baseUrl. Keep the object in scope until
        // the bundle has arrived.
        PackServer() : saved(contentServerSettings()) {
            packBundles(dir.str(), {"chapter6", "chapter8", "chapter9"});
            server = std::make_unique<ContentServer>(dir.str());
            contentServerSettings().baseUrl = server->httpBase();
        }
        // Runs before the members are destroyed, so the shared settings stop pointing at the
        // server before it and its directory go away, and the next test finds them as they were.
        ~PackServer() { contentServerSettings() = saved; }
        TempDir dir;
        ContentServerSettings saved;
        std::unique_ptr<ContentServer> server;
    };
    // Frames until the level selection shows (the bundle fetched, the pack button's tween run).
    bool untilLevelsShown() {
        // The download takes real time while frames advance game time, hence the short sleep in
        // each round. The loop gives up after 5000 rounds, at least five real seconds, and the
        // returned state lets the caller assert instead of hanging.
        for (int i = 0; i < 5000 && !levels()->gameObject()->activeSelf(); ++i) {
            game.frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return levels()->gameObject()->activeSelf();
    }
    void tap(GameObject* o) {
        // Presses the middle of the object's on-screen rectangle through the real input path, so
        // the object must be visible and uncovered. The frame between down and up lets the game
        // see both halves of the press.
        Aabb2 r = game.e().ui().screenRect(*o);
        Vec2 c = (r.min + r.max) * 0.5f;
        game.e().input().touchDown(3, c);
        game.frames(1);
        game.e().input().touchUp(3, c);
        game.frames(1);
    }
};

TEST_F(ChapterScreenTest, FirstOpeningWithNoPackOnSaleQueuesTheSubscriptionOfferOncePerRun) {
    ASSERT_NE(root, nullptr);
    ASSERT_NE(vip(), nullptr);
    open();
    EXPECT_TRUE(ui().SearchObjInStack(vip()));
    EXPECT_TRUE(ui().SearchObjInStack(screen().dailyBtn.get()));
    EXPECT_FALSE(vip()->activeSelf()) << "shown after timeLoading";
    // Longer than the half-second wait before the first popup. The panels form a stack: the daily
    // button was pushed as well but stays under the offer until that closes.
    game.seconds(0.6);
    EXPECT_TRUE(vip()->activeSelf()) << "the most recently pushed shows first";
    // This global flag is what keeps the second opening below from queuing the offer again; other
    // tests set it beforehand to keep the offer away.
    EXPECT_TRUE(GlobalVar::isShowvip_pack);
    EXPECT_TRUE(game.prefs().hasKey(GVD::LAST_DAY_BONUS_CLAIMED));

    // Closing the offer shows the daily button that waited under it.
    tap(vip()->find("Card/BtnClose"));
    game.seconds(0.5);
    EXPECT_FALSE(vip()->activeSelf());
    EXPECT_TRUE(screen().dailyBtn->activeSelf());

    // A second opening in the same run queues no offer.
    root->setActive(false);
    game.frames(1);
    open();
    EXPECT_FALSE(ui().SearchObjInStack(vip()));
    game.seconds(0.6);
    EXPECT_FALSE(vip()->activeSelf());
}

TEST_F(ChapterScreenTest, TheTitleSlowsTheFirstPopupAndTheWaitReturnsToHalfASecond) {
    // Set before opening, because the wait starts then. With one second, the offer is still hidden
    // at about 0.7 s and up at about 1.1 s, after which the field is back at 0.5 for later popups.
    cs().timeLoading = 1.0f;
    open();
    game.seconds(0.7);
    EXPECT_FALSE(vip()->activeSelf());
    game.seconds(0.4);
    EXPECT_TRUE(vip()->activeSelf());
    EXPECT_FLOAT_EQ(cs().timeLoading, 0.5f);
}

TEST_F(ChapterScreenTest, APackOnSaleShowsTheTruncatedSavingOnItsEntryAndPopupAndMayBeTheOpeningOffer) {
    struct Case {
        float newPrice, oldPrice;
        const char* sale;
    };
    // The first case tells truncation from rounding: (2.99 - 0.99) / 2.99 is 0.6689, shown as 66
    // and not 67. The second gives 0.334, which is 33 either way.
    for (Case c : {Case{0.99f, 2.99f, "-66%"}, Case{1.99f, 2.99f, "-33%"}}) {
        // The setter takes the old price first, whereas Case lists the new one first.
        cs().SetAnimalPackPrice(c.oldPrice, c.newPrice);  // before the screen exists: kept
        open();
        ExtendPack& p = *screen().animalPack;
        EXPECT_EQ(p.txtNewPrice->text, PriceText(c.newPrice));
        EXPECT_EQ(p.txtOldPrice->text, "2.99$");
        EXPECT_TRUE(p.imgSale->activeSelf());
        EXPECT_TRUE(p.txtOldPrice->gameObject()->activeSelf());
        EXPECT_EQ(p.txtSale->text, c.sale);
        ASSERT_NE(p.txtSale2, nullptr) << "the popup's badge";
        EXPECT_EQ(p.txtSale2->text, c.sale);
        EXPECT_EQ(p.txtNewPrice2->text, PriceText(c.newPrice));
        EXPECT_FALSE(screen().christmasPack->imgSale->activeSelf()) << "same prices: no sale";
        root->setActive(false);
        game.frames(1);
    }
    // The text carries no padding zeros: 3.0 becomes "3$", not "3.00$".
    EXPECT_EQ(PriceText(0.99f), "0.99$");
    EXPECT_EQ(PriceText(3.0f), "3$");

    // Owning the pack ends its sale.
    game.prefs().setInt(GVD::IS_BUY_ANIMALPACK, 1);
    open();
    EXPECT_FALSE(cs().effectPack[0]->activeSelf());
    EXPECT_FALSE(screen().animalPack->imgSale->activeSelf());
    EXPECT_TRUE(cs().effectPack[1]->activeSelf());
}

TEST_F(ChapterScreenTest, TheOpeningOfferIsTheSaleWhenTheDrawSaysPack) {
    cs().SetVehiclePackPrice(2.99f, 0.99f);
    // With one pack on sale the offer is the subscription or that pack, never another one.
    int vipCount = 0, packCount = 0;
    // Fixed seeds make the draws repeatable. The seed has to be set before open(), since the draw
    // happens during the opening.
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        // Clears the once-per-run flag and the panel stack; otherwise no new offer would be drawn,
        // or one left from the previous seed would be counted again.
        GlobalVar::isShowvip_pack = false;
        ui().uiPanelStack.clear();
        game.e().random().seed(seed);
        root->setActive(false);
        game.frames(1);
        open();
        const bool v = ui().SearchObjInStack(vip());
        const bool p = ui().SearchObjInStack(game.flow().panelVehicle.get());
        // On two bools this is an exclusive or: one of the two offers is queued, not both and not
        // neither.
        EXPECT_NE(v, p);
        EXPECT_FALSE(ui().SearchObjInStack(game.flow().panelAnimal.get()));
        vipCount += v;
        packCount += p;
    }
    // Both outcomes have to turn up among the twelve seeds, which a draw stuck on one side would
    // fail.
    EXPECT_GT(vipCount, 0);
    EXPECT_GT(packCount, 0);
}

TEST_F(ChapterScreenTest, SubscriptionTakesEveryHighlightAndBadgeAndAPackClickOpensTheContent) {
    // Puts a pack on sale first, so that its badge would show if the subscription did not suppress
    // it.
    cs().SetNoelPackPrice(2.99f, 0.99f);
    game.prefs().setInt(GVD::IS_SUBSCRIPTION, 1);
    open();
    for (const ObjectHandle& e : cs().effectPack) EXPECT_FALSE(e->activeSelf());
    for (ExtendPack* p :
         {screen().christmasPack.get(), screen().animalPack.get(), screen().vehiclePack.get()})
        EXPECT_FALSE(p->imgSale->activeSelf());
    // Made before the tap, because the tap starts the download and must already find the local
    // address.
    PackServer packs;
    tap(screen().christmasPack->gameObject());
    EXPECT_FALSE(game.flow().panelChristmas->activeSelf()) << "no offer for a subscriber";
    ASSERT_TRUE(untilLevelsShown());
    EXPECT_EQ(packs.server->requests("chapter6"), 1);
    EXPECT_FALSE(root->activeSelf());
    EXPECT_EQ(levels()->currChapter, cs().CHRISMAS);
}

TEST_F(ChapterScreenTest, APackNotOwnedOpensItsOfferAndBuyingItUnlocksAndOpensThePack) {
    open();
    // The opening offer lies over the entries, so it is closed and given half a second to go away
    // before the pack is tapped.
    game.seconds(0.6);
    tap(vip()->find("Card/BtnClose"));
    game.seconds(0.5);
    tap(screen().vehiclePack->gameObject());
    GameObject* offer = game.flow().panelVehicle.get();
    ASSERT_TRUE(offer->activeSelf());
    EXPECT_EQ(ui().TopPanel(), offer) << "the back key closes it";

    game.prefs().setInt(levelStateKeyOf(cs().VEHICLE, 0), 0);  // as if never opened
    tap(offer->find("Card/BtnBuy"));
    // Buying is asynchronous: the request waits in the test store until answer() is called, so the
    // state in between can be checked.
    ASSERT_EQ(game.store().waiting(), 1u);
    EXPECT_EQ(game.store().records().back().name, "velmora_pack_299");
    EXPECT_FALSE(game.prefs().hasKey(GVD::IS_BUY_VEHICLEPACK)) << "nothing before the store answers";
    // The store's answer itself opens the pack and fetches its bundle, so the server has to be up
    // before it.
    PackServer packs;
    game.store().answer(PurchaseOutcome::Purchased);
    game.frames(3);
    EXPECT_EQ(game.prefs().getInt(GVD::IS_BUY_VEHICLEPACK), 1);
    // The unlock must reach both copies of the level state, the stored prefs and the chapter table
    // in memory.
    EXPECT_EQ(game.prefs().getInt(levelStateKeyOf(cs().VEHICLE, 0)), 1);
    EXPECT_EQ(GlobalVar::chapters[static_cast<std::size_t>(cs().VEHICLE)].lv[0].state, STATE::UNLOCK);
    ASSERT_TRUE(untilLevelsShown());
    EXPECT_EQ(packs.server->requests("chapter9"), 1);
    EXPECT_EQ(levels()->currChapter, cs().VEHICLE);
}

TEST_F(ChapterScreenTest, ACancelledPurchaseGrantsNothing) {
    open();
    // Starts the purchase directly, without going through the offer panel.
    screen().PurchasePack(screen().animalPack.get());
    game.store().answer(PurchaseOutcome::Cancelled);
    game.frames(3);
    // Checks for the key and not its value: a cancelled purchase must not even store a zero.
    EXPECT_FALSE(game.prefs().hasKey(GVD::IS_BUY_ANIMALPACK));
    EXPECT_TRUE(root->activeSelf());
}

TEST_F(ChapterScreenTest, LockMarksFollowTheStoredFirstLevels) {
    // Chapter 2 gets a stored first level while chapter 1 has none, so an open chapter can follow
    // a locked one. Chapter 0 is open without any entry.
    game.prefs().setInt(levelStateKeyOf(2, 0), 2);
    open();
    EXPECT_TRUE(cs().btnChapter[0]->interactable);
    EXPECT_FALSE(cs().lockChapter[0]->activeSelf());
    EXPECT_TRUE(cs().btnChapter[2]->interactable);
    EXPECT_FALSE(cs().btnChapter[1]->interactable);
    EXPECT_TRUE(cs().lockChapter[1]->activeSelf());
    // A chapter button opens its level selection, whose back arrow comes back.
    tap(cs().btnChapter[1]->gameObject());
    EXPECT_TRUE(root->activeSelf()) << "a locked chapter stays shut";
    tap(cs().btnChapter[2]->gameObject());
    EXPECT_FALSE(root->activeSelf());
    EXPECT_EQ(levels()->currChapter, 2);
    EXPECT_EQ(levels()->listBtn.size(), 30u);
    tap(levels()->gameObject()->find("BtnBack"));
    EXPECT_TRUE(root->activeSelf());
    EXPECT_FALSE(levels()->gameObject()->activeSelf());
}

// ---------------------------------------------------------------- the strip

TEST(ChapterStripTable, SnapsByBandAndDirection) {
    // p is the strip's normalized position, grew tells whether it was rising, and page is the
    // expected target. Six pages lie 0.2 apart, from 0 to 5.
    struct Case {
        float p;
        bool grew;
        int page;
    };
    // Between two pages the direction decides: 0.30 lies between page 1 at 0.2 and page 2 at 0.4,
    // so rising gives 2 and falling gives 1. Close to a page the direction no longer matters: 0.24
    // rising stays on 1, and 0.03 rising returns to 0. The exact ends give -1, meaning no snap.
    for (Case c : {Case{0.03f, true, 0}, Case{0.10f, true, 1}, Case{0.10f, false, 0}, Case{0.2f, false, 1},
                   Case{0.24f, true, 1}, Case{0.30f, true, 2}, Case{0.30f, false, 1}, Case{0.5f, true, 3},
                   Case{0.5f, false, 2}, Case{0.6f, true, 3}, Case{0.7f, true, 4}, Case{0.8f, false, 4},
                   Case{0.9f, true, 5}, Case{0.9f, false, 4}, Case{0.97f, false, 5}, Case{0.0f, true, -1},
                   Case{1.0f, false, -1}})
        EXPECT_EQ(ChapterScrollView::SnapPage(c.p, c.grew), c.page) << c.p << " grew " << c.grew;
    // Positions that count as resting on a page. Around the inner pages the margin reaches 0.05
    // (0.15 and 0.25 both belong to page 1), but at the left end it is far narrower: 0.005 is
    // quiet and 0.006 is not.
    for (float q : {0.0f, 0.005f, 0.15f, 0.25f, 0.4f, 0.55f, 0.8f, 1.0f})
        EXPECT_TRUE(ChapterScrollView::IsQuiet(q)) << q;
    for (float l : {0.006f, 0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) EXPECT_FALSE(ChapterScrollView::IsQuiet(l)) << l;
}

class ChapterStripTest : public ChapterScreenTest {
protected:
    ChapterScrollView& strip() { return *root->find("ChapterStrip")->getComponent<ChapterScrollView>(); }
    ScrollView& view() { return *root->find("ChapterStrip")->getComponent<ScrollView>(); }
    // Returns the index of the lit dot, or -2 if none or several are lit, so a comparison with a
    // page number also fails when two dots show at once.
    int shownDot() {
        int shown = -1, count = 0;
        for (int i = 0; i < static_cast<int>(strip().progress.size()); ++i)
            if (strip().progress[static_cast<std::size_t>(i)]->activeSelf()) shown = i, ++count;
        return count == 1 ? shown : -2;
    }
    // A finger on the strip drags it by `units` of the strip's range toward the right end.
    void drag(float share) {
        Aabb2 r = game.e().ui().screenRect(*root->find("ChapterStrip"));
        // Turns a share of the normalized range into screen pixels. With a scroll range of 1000
        // units and a scale factor of 0.5, a share of 0.1 is 50 pixels.
        const float px = share * view().scrollRange() * game.e().ui().scaleFactor(*root);
        Vec2 from{(r.min.x + r.max.x) * 0.5f + 100, (r.min.y + r.max.y) * 0.5f};
        Input& in = game.e().input();
        in.touchDown(1, from);
        game.frames(1);
        // Ten small moves, one a frame, give the strip a steady direction to notice. A positive
        // share moves the finger left, which raises the position. The finger stays down so the
        // caller can check the position before release().
        for (int i = 1; i <= 10; ++i) {
            in.touchMove(1, from - Vec2{px * (static_cast<float>(i) / 10), 0});
            game.frames(1);
        }
        game.frames(1);
    }
    void release() {
        game.e().input().touchUp(1);
        game.frames(1);
        // Time for the snap to run to its page.
        game.seconds(0.3);
    }
};

TEST_F(ChapterStripTest, AReleaseAtThreeTenthsSnapsByTheDragsDirection) {
    GlobalVar::isShowvip_pack = true;  // no opening offer over the strip
    open();
    // Outlasts the strip's own start, which waits a second and then turns to the page of the
    // chapter played; it would otherwise move the strip during the drag.
    game.seconds(1.2);
    // Both drags end at 0.30 and differ just in direction: from 0.2 the share is +0.10 and the
    // strip goes on to 0.4, page 2; from 0.4 it is -0.10 and the strip falls back to 0.2, page 1.
    for (float start : {0.2f, 0.4f}) {
        view().setHorizontalNormalizedPosition(start);
        game.frames(1);
        drag(0.30f - start);
        ASSERT_NEAR(view().horizontalNormalizedPosition(), 0.30f, 0.02f) << "from " << start;
        release();
        const float want = start < 0.3f ? 0.4f : 0.2f;
        EXPECT_NEAR(view().horizontalNormalizedPosition(), want, 1e-4f) << "from " << start;
        EXPECT_EQ(shownDot(), start < 0.3f ? 2 : 1);
    }
}

// One game at a time: the single components of a second game would give way to the first.
TEST(ChapterStripStart, TheStripStartsOnThePageOfTheChapterPlayed) {
    struct Case {
        int chapter;
        float position;
        int dot;
    };
    // Chapter 3 has a page, at 3 * 0.2 = 0.6. Chapter 8 lies beyond the six pages, so the strip
    // stays on the first.
    for (Case c : {Case{3, 0.6f, 3}, Case{8, 0.0f, 0}}) {
        Game g;
        // Set after the game is built and before the screen is activated, so the strip finds it
        // when it starts.
        GlobalVar::curChapterPlaying = c.chapter;
        GameObject* r = g.object("Chapters");
        r->setActive(true);
        g.frames(2);
        auto* sv = r->find("ChapterStrip")->getComponent<ScrollView>();
        EXPECT_FLOAT_EQ(sv->horizontalNormalizedPosition(), 0.0f);
        g.seconds(0.9);
        EXPECT_FLOAT_EQ(sv->horizontalNormalizedPosition(), 0.0f) << "one second first";
        g.seconds(0.7);  // one step of the snap a frame
        EXPECT_NEAR(sv->horizontalNormalizedPosition(), c.position, 1e-4f) << c.chapter;
        EXPECT_TRUE(r->find("PageDots/Dot" + std::to_string(c.dot) + "/Active")->activeSelf());
    }
}

TEST_F(ChapterStripTest, TheLevelScreenTurnsTheStripAndItsDot) {
    open();
    game.seconds(1.2);
    levels()->UpdateChapterScroll(4);
    // Page 4 is at 4 * 0.2 = 0.8. No frame runs after the call, so position and dot must both
    // change within it.
    EXPECT_NEAR(view().horizontalNormalizedPosition(), 0.8f, 1e-4f);
    EXPECT_EQ(shownDot(), 4);
}

// ---------------------------------------------------------------- the Christmas offer

TEST_F(ChapterScreenTest, TheChristmasOfferHasEndedAtTheFirstTickAndBuysAtTheOldPrice) {
    GlobalVar::isShowvip_pack = true;  // no opening offer over it
    open();
    GameObject* panel = screen().PanelSuggestChristmasPack.get();
    EXPECT_FALSE(screen().offerEnded());
    // The countdown ticks once a second and evaluates the date at a tick, so the offer does not
    // count as ended until the first one, even with the clock already past the end.
    game.seconds(1.05);
    EXPECT_TRUE(screen().offerEnded());
    EXPECT_EQ(screen().timeEndPack->text, "OFFER END!");
    EXPECT_EQ(screen().timeEndPack2->text, "OFFER END!");
    EXPECT_EQ(screen().textNewPrice2->text, "2.99$");
    EXPECT_FALSE(screen().textOldPrice2->gameObject()->activeSelf());

    panel->setActive(true);
    tap(panel->find("Card/BtnBuy"));
    ASSERT_EQ(game.store().waiting(), 1u);
    // The product follows the price on the label: "2.99$" selects the 299 pack, now that the
    // reduced price is gone.
    EXPECT_EQ(game.store().records().back().name, "velmora_pack_299");
    game.store().answer(PurchaseOutcome::Purchased);
    game.frames(2);
    EXPECT_EQ(game.prefs().getInt(GVD::IS_BUY_NOELPACK), 1);
    EXPECT_EQ(game.prefs().getInt(levelStateKeyOf(cs().CHRISMAS, 0)), 1);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_FALSE(screen().noelPackBG->activeSelf());
    EXPECT_FALSE(screen().timeEndPack->gameObject()->activeSelf());
    game.seconds(0.6);
    EXPECT_EQ(game.prefs().getInt(GVD::CHAPTER_CURRENT_PLAYING), 5);
    EXPECT_TRUE(root->activeSelf());
}

TEST(ChristmasOffer, BoughtInALevelItLeavesTheLevelForTheChapterScreen) {
    Game game;
    game.load(1, 3);
    ASSERT_NE(game.pm().levelScriptCur.get(), nullptr);
    auto* s = game.object("Chapters")->getComponent<ChapterScreen>();
    // Calls the success handler directly, with no store request, while a level is loaded.
    s->BuyPackInGameSuccess();
    game.seconds(0.6);
    EXPECT_EQ(game.pm().levelScriptCur.get(), nullptr) << "the level is gone";
    EXPECT_TRUE(game.object("Chapters")->activeSelf());
    EXPECT_EQ(game.prefs().getInt(GVD::CHAPTER_CURRENT_PLAYING), 5);
}

TEST(ChristmasOffer, BeforeItsEndTheOfferCountsDaysAndHours) {
    struct Case {
        LocalDateTime now;  // one second before the first tick
        const char* text;
    };
    // The clock is read one second after the given time. At 18:00:01 on the 23rd, two days and
    // just under six hours remain, and whole hours are cut off to 5H. The last two cases straddle
    // the end: a tick at 23:59:59 on the 25th still counts, one at midnight does not.
    for (Case c : {Case{{2018, 12, 23, 18, 0, 0}, "OFFER END IN: 2D 5H"},
                   Case{{2018, 12, 24, 23, 59, 58}, "OFFER END IN: 1D 0H"},
                   Case{{2018, 12, 25, 23, 59, 58}, "OFFER END IN: 0D 0H"},
                   Case{{2018, 12, 25, 23, 59, 59}, "OFFER END!"}}) {
        Game game;
        game.e().manualClock()->set(c.now);
        game.object("Chapters")->setActive(true);
        // Long enough for one tick and too short for a second.
        game.seconds(1.02);
        auto* s = game.object("Chapters")->getComponent<ChapterScreen>();
        EXPECT_EQ(s->timeEndPack->text, c.text);
        EXPECT_EQ(s->offerEnded(), std::string(c.text) == "OFFER END!");
    }
}

// In another language the countdown reads in its words and face; a table pattern whose marks
// do not format falls back to the English one instead of ending the countdown.
TEST(ChristmasOffer, TheCountdownSpeaksThePlayersLanguage) {
    struct Case {
        const char* code;
        const char* pattern;  // null: the table's own
        const char* text;
        const char* ended;
    };
    // The French pattern is broken on purpose: {2} asks for a third value where the countdown has
    // two, days and hours. The running text falls back to English, while the closing text, a
    // separate table entry, stays French.
    for (Case c : {Case{"jp", nullptr, "終了まで: 2日5時間", "終了しました！"},
                   Case{"ru", nullptr, "ДО КОНЦА: 2 Д 5 Ч", "АКЦИЯ ЗАВЕРШЕНА!"},
                   Case{"fr", "FIN DANS : {0} J {2} H", "OFFER END IN: 2D 5H", "OFFRE TERMINÉE !"}}) {
        SCOPED_TRACE(c.code);
        GameOptions o;
        o.systemLanguage = c.code;
        o.clock = {2018, 12, 23, 18, 0, 0};
        Game game(o);
        LocalizationManager& loc = *LocalizationManager::instance;
        ASSERT_EQ(loc.currentLanguage, c.code);
        if (c.pattern) loc.localizedText["offer_time_left"] = c.pattern;
        game.object("Chapters")->setActive(true);
        game.seconds(1.02);
        auto* s = game.object("Chapters")->getComponent<ChapterScreen>();
        EXPECT_EQ(s->timeEndPack->text, c.text);
        EXPECT_EQ(s->timeEndPack2->text, c.text);
        // Holds for the French case too: the fallback replaces the words but keeps the face of the
        // player's language.
        EXPECT_EQ(s->timeEndPack->font, loc.FontOf(c.code));
        EXPECT_EQ(s->timeEndPack->fontStyle, FontStyle::Bold);
        // Moves the running game past the end; the next tick must switch to the closing text.
        game.e().manualClock()->set({2018, 12, 26, 0, 0, 0});
        game.seconds(1.02);
        EXPECT_EQ(s->timeEndPack->text, c.ended);
    }
}

TEST_F(ChapterScreenTest, APriceTextThatDoesNotParseStartsNoPurchase) {
    open();
    // Besides missing numbers, this covers a space left before the dollar sign and a comma as the
    // decimal mark. No request is ever answered here, so a single wrongly started purchase would
    // show in waiting().
    for (const char* bad : {"", "$", "abc$", "2.99 $", "1,99$"}) {
        screen().textNewPrice2->text = bad;
        screen().BuyChristmasPack();
        EXPECT_EQ(game.store().waiting(), 0u) << bad;
    }
    // A doubled dollar sign does not spoil the number, and 0.99 selects the 099 product.
    screen().textNewPrice2->text = "0.99$$";
    screen().BuyChristmasPack();
    ASSERT_EQ(game.store().waiting(), 1u);
    EXPECT_EQ(game.store().records().back().name, "velmora_pack_099");
}

// ---------------------------------------------------------------- back key and daily button

TEST_F(ChapterScreenTest, BackClosesTheOfferFirstThenQuits) {
    open();
    game.seconds(0.6);
    ASSERT_TRUE(vip()->activeSelf());
    Input& in = game.e().input();
    in.keyDown(Key::Escape);
    game.frames(1);
    in.keyUp(Key::Escape);
    game.frames(1);
    EXPECT_FALSE(game.e().quitRequested());
    // Lets the offer finish closing. The daily button that waited under it comes up now, yet it
    // does not hold the back key: the next press quits.
    game.seconds(0.5);
    in.keyDown(Key::Escape);
    game.frames(1);
    in.keyUp(Key::Escape);
    game.frames(1);
    EXPECT_TRUE(game.e().quitRequested());
}

TEST_F(ChapterScreenTest, TheDailyButtonDrawsTodaysSetOnceADay) {
    GlobalVar::isShowvip_pack = true;  // no opening offer over the button
    open();
    game.seconds(0.6);
    tap(screen().dailyBtn.get());  // the player's press
    EXPECT_TRUE(game.prefs().hasKey(GVD::DAILY_PUZZLE_TIME));
    // A copy, not a reference, so it can be compared with the global set after later presses.
    const auto first = GlobalVar::lvdaily;
    EXPECT_LT(first[0], 15);
    EXPECT_GE(first[1], 15);
    EXPECT_TRUE(game.prefs().hasKey(GVD::DAILY_PUZZLE_TIME));
    EXPECT_EQ(game.prefs().getString(GVD::DAILY_PUZZLE_UNPASS).size() > 0, true);
    // Planted as a marker: drawing a new set erases this key, so its survival after the second
    // press shows that nothing was drawn.
    game.prefs().setInt(GVD::GIFT_READY, 1);
    screen().DailyPressed();
    EXPECT_EQ(GlobalVar::lvdaily, first) << "same day, same set";
    EXPECT_TRUE(game.prefs().hasKey(GVD::GIFT_READY));
    game.e().manualClock()->set(LocalDateTime{2026, 3, 11, 9, 0, 0});
    screen().DailyPressed();
    EXPECT_FALSE(game.prefs().hasKey(GVD::GIFT_READY)) << "a new day draws again";
    // Drawing also unlocks: every level of the new set is stored with state 1 under the daily
    // chapter.
    for (int lv : GlobalVar::lvdaily) EXPECT_EQ(game.prefs().getInt(levelStateKeyOf(cs().DAILY, lv)), 1);
}

}  // namespace
}  // namespace velmora::test
