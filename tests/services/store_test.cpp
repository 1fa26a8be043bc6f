// Purchases through the sandbox store: the store sheet's answer decides, a receipt that does not
// verify grants nothing, restore gives back what is owned, and a subscription renews each day
// until its period ends, when the next start turns it off.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "home/chapter_screen.h"
#include "platform/log.h"
#include "platform/sandbox_store.h"
#include "platform/store_catalogue.h"
#include "platform/ui.h"
#include "services/bridge.h"
#include "services/purchase_inapp_handler.h"
#include "state/date_forms.h"
#include "state/global_var_define.h"
#include "support/game_fixture.h"

namespace velmora::test {
namespace {

using GVD = GlobalVarDefine;
using nlohmann::json;

// The default clock of sandboxGame. The subscription test counts its 30 days from this moment, so
// moving it means moving that test's table of starts as well.
constexpr LocalDateTime kMarch10{2026, 3, 10, 9, 0, 0};

// Builds the options for a game that starts with a purchasing store. `store` can wrap or replace
// the sandbox; an empty function gets the plain sandbox store.
GameOptions sandboxGame(const std::string& dataDir, LocalDateTime clock = kMarch10,
                        std::function<std::unique_ptr<StoreService>(Engine&)> store = {}) {
    GameOptions o;
    o.dataDir = dataDir;
    o.clock = clock;
    // The store goes in before the game starts and is built here because its factory needs the
    // Engine. `store` is captured by value, since this lambda runs after sandboxGame has returned.
    o.beforeStart = [store](Engine& e) {
        if (store)
            e.setStore(store(e));
        else
            e.setStore(makeSandboxStore(e));
    };
    return o;
}

// Matches a whole log line exactly, so a change to the wording or punctuation of a message breaks
// the checks that quote it.
bool logged(const std::string& line) {
    auto l = log::lines();
    return std::find(l.begin(), l.end(), line) != l.end();
}

// A finger down and up on a UI element, as a player's press.
void tap(Game& g, GameObject* o) {
    // A fatal assertion leaves only this helper: the test that called tap goes on, and its later
    // checks then fail too.
    ASSERT_NE(o, nullptr);
    Aabb2 r = g.e().ui().screenRect(*o);
    const Vec2 c{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
    g.e().input().touchDown(5, c);
    g.e().input().touchUp(5, c);
    g.frames(2);
}

GameObject* sheet(Game& g) {
    return g.e().scene().findPath("Main/CanvasStore/Sheet");
}
// `part` is a path below the card: "Price/TextPrice" looks up
// Main/CanvasStore/Sheet/Card/Price/TextPrice.
GameObject* sheetPart(Game& g, const std::string& part) {
    return g.e().scene().findPath("Main/CanvasStore/Sheet/Card/" + part);
}
// The part must exist and carry a Text, as neither lookup is checked before use.
std::string sheetText(Game& g, const std::string& part) {
    return sheetPart(g, part)->getComponent<Text>()->text;
}
// Opens the pause panel before handing out the button, so that a tap can reach it. The panel stays
// open afterwards.
GameObject* pauseButton(Game& g, const char* name) {
    GameObject* panel = g.e().scene().findPath("Main/Canvas/PanelPause");
    panel->setActive(true);
    return panel->find(std::string("Card/") + name);
}

// ---------------------------------------------------------------- the sheet

TEST(StoreSheet, APurchaseWaitsOnTheSheetAndOnlyBuyGrants) {
    Game g(sandboxGame(""));
    EXPECT_FALSE(sheet(g)->activeSelf());
    GameObject* button = pauseButton(g, "BtnRemoveAds");
    tap(g, button);
    ASSERT_TRUE(sheet(g)->activeSelf());
    EXPECT_EQ(sheetText(g, "TextTitle"), "No ads");
    EXPECT_EQ(sheetText(g, "TextDescription"), "No more ads between levels");
    EXPECT_EQ(sheetText(g, "Price/TextPrice"), "1.99$");
    g.frames(30);
    EXPECT_FALSE(g.prefs().hasKey(GVD::REMOVE_ADS_KEY)) << "nothing while the sheet waits";

    // Cancelling ends the request as a failed purchase and leaves the button in place, which lets
    // the same button start a second purchase below.
    tap(g, sheetPart(g, "BtnCancel"));
    EXPECT_FALSE(sheet(g)->activeSelf());
    g.frames(2);
    EXPECT_FALSE(g.prefs().hasKey(GVD::REMOVE_ADS_KEY));
    EXPECT_TRUE(button->activeSelf());
    EXPECT_TRUE(logged(
        "OnPurchaseFailed: FAIL. Product: 'velmora_removeads_199', PurchaseFailureReason: UserCancelled"));

    tap(g, button);
    tap(g, sheetPart(g, "BtnBuy"));
    g.frames(2);
    // The grant has to reach both preference keys and the value in memory, so that it counts in
    // this run as well as after a restart.
    EXPECT_EQ(g.prefs().getInt(GVD::REMOVE_ADS_KEY), 1);
    EXPECT_EQ(g.prefs().getInt(GVD::IS_REMOVEADS_PRESSED), 1);
    EXPECT_EQ(GlobalVar::isRemoveAdsPressed, 1);
    EXPECT_FALSE(button->activeSelf());
    EXPECT_FALSE(sheet(g)->activeSelf());
    EXPECT_TRUE(logged("ProcessPurchase: PASS. Product: 'velmora_removeads_199'"));
}

TEST(StoreSheet, OnlyCatalogueProductsReachTheSheetAndAPurchaseCarriesItsEvent) {
    Game g(sandboxGame(""));
    // Both requests below share this counter, so a final value of 1 shows that the refused pack
    // granted nothing and the Christmas pack granted once.
    int granted = 0;
    // Buypack takes a price and arrives at a product id from it: 1.99f becomes velmora_pack_199.
    // BuyProduct, further down, is given the id itself.
    Bridge::instance->Buypack(CallbackEvent([&] { ++granted; }), 1.99f);
    g.frames(2);
    EXPECT_FALSE(sheet(g)->activeSelf()) << "velmora_pack_199 is not in the catalogue";
    EXPECT_TRUE(logged(
        "BuyProductID: FAIL. Not purchasing product, either is not found or is not available for purchase"));

    Bridge::instance->BuyProduct(CallbackEvent([&] { ++granted; }), "velmora_christmas_099");
    g.frames(2);
    EXPECT_EQ(sheetText(g, "TextTitle"), "Christmas pack");
    EXPECT_EQ(sheetText(g, "Price/TextPrice"), "0.99$");
    tap(g, sheetPart(g, "BtnBuy"));
    g.frames(2);
    EXPECT_EQ(granted, 1);
    auto events = g.e().analytics().events();
    // With no value only the name has to match. With one, the event must also carry a parameter
    // within 1e-6 of it, which leaves room for a float price: 0.99f is about 1e-8 away from 0.99.
    auto has = [&](const std::string& name, std::optional<double> value) {
        return std::any_of(events.begin(), events.end(), [&](const AnalyticsEvent& e) {
            return e.name == name && (!value || (e.paramValue && std::abs(*e.paramValue - *value) < 1e-6));
        });
    };
    EXPECT_TRUE(has("buy_chritmaspack_099", std::nullopt));
    EXPECT_TRUE(has("af_purchase", 0.99));
}

TEST(StoreSheet, ARequestBeforeTheStoreHasAnsweredItsStartStartsNoPurchase) {
    // Drops the listener it is given, so the purchase code never hears that the store has started.
    // The rest is inherited from StandInStore, whose records show whether a purchase got through.
    struct SilentStore : StandInStore {
        void initialize(std::vector<ProductDefinition>, StoreListener) override {}
    };
    GameOptions o;
    o.beforeStart = [](Engine& e) { e.setStore(std::make_unique<SilentStore>()); };
    Game g(o);
    tap(g, pauseButton(g, "BtnRemoveAds"));
    EXPECT_TRUE(logged("BuyProductID FAIL. Not initialized."));
    // The log line alone would not prove that the request stopped early; the empty records show
    // that it never reached the store.
    EXPECT_TRUE(static_cast<StandInStore&>(g.e().store()).answers.records().empty());
    Bridge::instance->RestorePurchasePressed(CallbackEvent([] {}));
    EXPECT_TRUE(logged("RestorePurchases FAIL. Not initialized."));
}

// ---------------------------------------------------------------- receipts

// The sandbox store with every receipt it hands over rewritten on the way.
class TamperingStore : public StoreService {
public:
    TamperingStore(std::unique_ptr<SandboxStore> s, std::function<void(StoreProduct&)> edit)
        : inner_(std::move(s)), edit_(std::move(edit)) {}
    // Swaps the listener's processPurchase for one that edits the product first and then calls the
    // original. The other callbacks pass through unchanged. The edit is captured as a copy, so the
    // wrapper does not depend on this object.
    void initialize(std::vector<ProductDefinition> c, StoreListener l) override {
        auto process = l.processPurchase;
        l.processPurchase = [process, edit = edit_](StoreProduct p) {
            edit(p);
            process(std::move(p));
        };
        inner_->initialize(std::move(c), std::move(l));
    }
    std::optional<StoreProduct> product(const std::string& id) const override { return inner_->product(id); }
    void purchase(const std::string& id) override { inner_->purchase(id); }
    bool canRestore() const override { return true; }
    std::string platformName() const override { return "Sandbox"; }
    void restoreTransactions(std::function<void(bool)> done) override { inner_->restoreTransactions(done); }
    // Passing on the sandbox's own key lets an unedited receipt still verify through this wrapper,
    // so a refusal comes from the edit.
    std::string receiptPublicKey() override { return inner_->receiptPublicKey(); }
    // Lets the test answer a waiting purchase itself, since the wrapper hides the sandbox from the
    // sheet.
    SandboxStore& sandbox() { return *inner_; }

private:
    std::unique_ptr<SandboxStore> inner_;
    std::function<void(StoreProduct&)> edit_;
};

// A receipt is JSON nested in strings: Payload is text holding an object whose "json" is again
// text holding the sale data. The layers are unpacked inwards and packed again outwards. Nothing
// is signed anew, so the old signature no longer fits. dump() writes keys in sorted order, so even
// an edit that changes nothing could alter the signed text.
std::string editData(const std::string& receipt, const std::function<void(json&)>& edit) {
    json r = json::parse(receipt);
    json payload = json::parse(r["Payload"].get<std::string>());
    json data = json::parse(payload["json"].get<std::string>());
    edit(data);
    payload["json"] = data.dump();
    r["Payload"] = payload.dump();
    return r.dump();
}

TEST(StoreReceipts, AForgedOrAlteredReceiptGrantsNothing) {
    // A freshly generated key pair that the store knows nothing of. It must outlive the table
    // below, which refers to it.
    ReceiptKey forger = ReceiptKey::generate();
    struct Case {
        const char* what;
        bool grants;
        std::function<void(StoreProduct&, const std::string& dir)> edit;
    };
    // The first case is the control: it shows that the wrapper alone does not stop a grant. Each
    // of the others spoils the receipt in one way, so a failure points at the check that missed
    // it.
    const Case cases[] = {
        {"as the store signed it", true, [](StoreProduct&, const std::string&) {}},
        {"signed by another key", false,
         [&forger](StoreProduct& p, const std::string&) {
             // Names the right product, so the signer is what has to give this receipt away.
             ReceiptSale s;
             s.productId = p.definition.id;
             s.orderId = "FORGED.1";
             p.receipt = makeReceipt(forger, s);
         }},
        {"the store's own signature on another product's sale", false,
         [](StoreProduct& p, const std::string& dir) {
             // The paths must be the sandbox's own key files. With any other key the case would
             // repeat the previous one instead of testing that a validly signed receipt must name
             // the product being bought.
             auto key = ReceiptKey::loadOrCreate(dir + "/sandbox-store/receipt-key.pem",
                                                 dir + "/sandbox-store/receipt-key.pub.pem");
             ReceiptSale s;
             s.productId = "velmora_pack_299";
             p.receipt = makeReceipt(*key, s);
         }},
        {"its order changed after signing", false,
         [](StoreProduct& p, const std::string&) {
             p.receipt = editData(p.receipt, [](json& d) { d["orderId"] = "SANDBOX.999999"; });
         }},
        {"its purchase time changed after signing", false,
         [](StoreProduct& p, const std::string&) {
             p.receipt = editData(p.receipt, [](json& d) { d["purchaseTime"] = 1; });
         }},
        {"no receipt", false, [](StoreProduct& p, const std::string&) { p.receipt.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string d = dir.str();
        // `c` can be held by reference because the table outlives the game; the directory is
        // copied into the lambdas.
        Game g(sandboxGame(d, kMarch10, [&c, d](Engine& e) -> std::unique_ptr<StoreService> {
            return std::make_unique<TamperingStore>(makeSandboxStore(e),
                                                    [&c, d](StoreProduct& p) { c.edit(p, d); });
        }));
        tap(g, pauseButton(g, "BtnRemoveAds"));
        // Not the sandbox itself, so no sheet: answered as its Buy button does.
        ASSERT_TRUE(static_cast<TamperingStore&>(g.e().store()).sandbox().answer(PurchaseOutcome::Purchased));
        g.frames(2);
        EXPECT_EQ(g.prefs().hasKey(GVD::REMOVE_ADS_KEY), c.grants);
        // Checked in both directions: a refused receipt must leave this line and an accepted one
        // must not. A missing grant alone could also mean that the purchase never arrived.
        EXPECT_EQ(logged("ProcessPurchase: FAIL. The receipt of 'velmora_removeads_199' does not verify"),
                  !c.grants);
    }
}

TEST(StoreReceipts, TheKeySettingDecidesWhichSignerIsTrusted) {
    TempDir dir;
    // Only the public half is kept, so nothing in this test can produce a receipt that this key
    // accepts.
    const std::string other = dir.str() + "/other.pub.pem";
    std::ofstream(other) << ReceiptKey::generate().publicPem();
    storeSettings().publicKeyFile = other;
    std::filesystem::create_directories(dir.str() + "/a");
    {
        Game g(sandboxGame(dir.str() + "/a"));
        tap(g, pauseButton(g, "BtnRemoveAds"));
        tap(g, sheetPart(g, "BtnBuy"));
        g.frames(2);
        EXPECT_FALSE(g.prefs().hasKey(GVD::REMOVE_ADS_KEY))
            << "the sandbox's receipts are not the trusted key's";
    }
    // Naming the sandbox's own public key trusts it: the sale kept in its ledger is restored.
    storeSettings().publicKeyFile = dir.str() + "/a/sandbox-store/receipt-key.pub.pem";
    {
        // Same directory as before, so the key pair and the ledger carry over. Nothing is bought
        // here: the grant has to come from the sale that the first game refused.
        Game g(sandboxGame(dir.str() + "/a"));
        tap(g, pauseButton(g, "BtnRestore"));
        g.frames(2);
        EXPECT_EQ(g.prefs().getInt(GVD::REMOVE_ADS_KEY), 1);
    }
    // The setting is shared by the whole process. Left in place, it would make later tests check
    // their receipts against this test's key.
    storeSettings().publicKeyFile.clear();
}

// ---------------------------------------------------------------- restore

TEST(StoreRestore, GivesBackTheNonConsumablesOnANewInstall) {
    TempDir dir;
    {
        Game g(sandboxGame(dir.str()));
        tap(g, pauseButton(g, "BtnRemoveAds"));
        tap(g, sheetPart(g, "BtnBuy"));
        // Buys a consumable alongside the non-consumable, so that the restore has something it
        // must leave out.
        Bridge::instance->Buypack(CallbackEvent([] {}), 2.99f);
        g.frames(2);
        tap(g, sheetPart(g, "BtnBuy"));
        g.frames(2);
        // Fatal, because a restore proves nothing if the first purchase never granted.
        ASSERT_EQ(g.prefs().getInt(GVD::REMOVE_ADS_KEY), 1);
    }
    // The game is installed afresh: its preferences are gone, the store account is not.
    std::filesystem::remove(dir.str() + "/prefs.sqlite");
    // Only the preferences were deleted. The sandbox's files in the same directory survive, and
    // they stand for the store account.
    Game g(sandboxGame(dir.str()));
    EXPECT_FALSE(g.prefs().hasKey(GVD::REMOVE_ADS_KEY));
    GameObject* restore = pauseButton(g, "BtnRestore");
    GameObject* removeAds = pauseButton(g, "BtnRemoveAds");
    EXPECT_TRUE(removeAds->activeSelf());
    tap(g, restore);
    g.frames(2);
    EXPECT_FALSE(sheet(g)->activeSelf()) << "a restore asks the player nothing";
    EXPECT_EQ(g.prefs().getInt(GVD::REMOVE_ADS_KEY), 1);
    EXPECT_EQ(g.prefs().getInt(GVD::IS_REMOVEADS_PRESSED), 1);
    EXPECT_FALSE(removeAds->activeSelf());
    EXPECT_FALSE(restore->activeSelf());
    EXPECT_TRUE(logged(
        "RestorePurchases continuing: True. If no further messages, no purchases available to restore."));
    // Consumables were used up when bought: the pack's sale is not given back.
    auto sales = dynamic_cast<SandboxStore&>(g.e().store()).sales();
    // Both sales are still in the ledger, so the pack is missing from the restore because it was
    // left out, not because its sale was lost.
    EXPECT_EQ(sales.size(), 2u);
    // Relies on the log holding this game's lines only, since the first game bought the same pack.
    EXPECT_FALSE(logged("ProcessPurchase: PASS. Product: 'velmora_pack_299'"));
}

TEST(StoreRestore, NothingOwnedOrNoRestoreOnThePlatformGrantsNothing) {
    {
        // Restoring is supported here but nothing has been sold, so the callback must not run. The
        // second half covers a store that cannot restore at all.
        Game g(sandboxGame(""));
        int granted = 0;
        Bridge::instance->RestorePurchasePressed(CallbackEvent([&] { ++granted; }));
        g.frames(2);
        EXPECT_EQ(granted, 0);
    }
    Game g;  // the stand-in store
    int granted = 0;
    Bridge::instance->RestorePurchasePressed(CallbackEvent([&] { ++granted; }));
    g.frames(2);
    EXPECT_EQ(granted, 0);
    EXPECT_TRUE(logged("RestorePurchases FAIL. Not supported on this platform. Current = StandIn"));
}

// ---------------------------------------------------------------- the subscription

TEST(StoreSubscription, RenewsOnceADayAndIsOffAtTheFirstStartAfterItsPeriod) {
    // Every start below reuses this directory, so the state builds up and the order of the rows
    // matters: hints go 4, 4, 7, 10, 10 from the purchase on.
    TempDir dir;
    {
        Game g(sandboxGame(dir.str()));
        g.object("Chapters")->getComponent<ChapterScreen>()->VipPressed();
        g.frames(2);
        EXPECT_EQ(sheetText(g, "TextTitle"), "Velmora VIP");
        EXPECT_EQ(sheetText(g, "Price/TextPrice"), "4.99$ for 30 days");
        tap(g, sheetPart(g, "BtnBuy"));
        g.frames(2);
        EXPECT_EQ(g.prefs().getInt(GVD::IS_SUBSCRIPTION), 1);
        EXPECT_EQ(g.prefs().getInt(GVD::HINT_AMOUNT), 4);
    }
    // `clock` and `heartsBefore` set up a start; the other fields are what it must leave behind.
    struct Start {
        LocalDateTime clock;
        int heartsBefore;
        bool subscribed;
        // A renewal adds 3 for the start, not for each day since the last one: from 11 March to 9
        // April hints go from 7 to 10, although 29 days have passed.
        int hints;
        // While subscribed, 0 hearts come back as 10 and 5 stay at 5. Once the period is over, 0
        // stays 0.
        int hearts;
        bool piece;  // the day's picture piece waits on the chapter screen
    };
    // Bought 2026-03-10 09:00 for 30 days: it runs until 2026-04-09 09:00.
    for (const Start& s : {Start{{2026, 3, 10, 18, 0, 0}, 0, true, 4, 10, false},    // same day: hearts only
                           Start{{2026, 3, 11, 9, 0, 0}, 5, true, 7, 5, true},       // a new day: 3 hints
                           Start{{2026, 4, 9, 8, 59, 59}, 5, true, 10, 5, true},     // its last second
                           Start{{2026, 4, 9, 9, 0, 0}, 0, false, 10, 0, false}}) {  // over
        SCOPED_TRACE(ShortDateText(s.clock) + " " + std::to_string(s.clock.hour));
        {
            // A separate game that only prepares the preferences. The edits come after its own
            // start, so nothing done there can overwrite them, and the scope closes it before the
            // game under test opens the same directory.
            Game before(GameOptions{dir.str()});
            before.prefs().setInt(GVD::HEART_AMOUNT, s.heartsBefore);
            // Removes a piece left by an earlier row, so that one found below was given by this
            // start.
            before.prefs().deleteKey(GVD::PIECE_REWARD_DAILY);
            before.frames(1);
        }
        Game g(sandboxGame(dir.str(), s.clock));
        g.frames(2);
        // An ended subscription has its key removed rather than set to 0, hence hasKey. The end is
        // exclusive: 08:59:59 still counts and 09:00:00 does not.
        EXPECT_EQ(g.prefs().hasKey(GVD::IS_SUBSCRIPTION), s.subscribed);
        EXPECT_EQ(g.prefs().getInt(GVD::HINT_AMOUNT), s.hints);
        EXPECT_EQ(g.prefs().getInt(GVD::HEART_AMOUNT), s.hearts);
        EXPECT_EQ(g.pm().btnSubscription->activeSelf(), !s.subscribed);
        EXPECT_EQ(g.prefs().hasKey(GVD::PIECE_REWARD_DAILY), s.piece);
        // A day's renewal takes the pack offers' highlights away.
        for (const ObjectHandle& e : g.pm().cs->effectPack) EXPECT_EQ(e->activeSelf(), !s.piece);
        // Follows the renewal and not the subscription itself: in the first row the player is
        // subscribed, but no renewal is due that day, so the button stays visible.
        EXPECT_EQ(g.pm().btnRemoveAds->activeSelf(), !s.piece);
    }
}

}  // namespace
}  // namespace velmora::test
