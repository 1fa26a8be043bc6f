// The sandbox store and the catalogue setting on their own: what the catalogue file may hold, the
// ledger that makes purchases outlast a run, and an owned product not sold twice.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/sandbox_store.h"
#include "platform/store_catalogue.h"
#include "support/game_fixture.h"

namespace velmora::test {
namespace {

// Exercises the catalogue loader and the sandbox store directly, with their files in a temporary
// directory. The catalogue tests write small files and check either the refusal and its reason or
// the fields that were read. The store tests initialize a store with a listener, ask for purchases
// and then answer them, while a recorder keeps what the callbacks deliver. A second store opened
// on the same directory shows what the ledger carried over.
std::string writeFile(const TempDir& dir, const std::string& name, const std::string& text) {
    const std::string path = dir.str() + "/" + name;
    std::ofstream(path) << text;
    return path;
}

TEST(StoreCatalogue, AFileThatIsNoCatalogueIsRefusedWithItsReason) {
    TempDir dir;
    struct Case {
        const char* text;
        const char* why;
    };
    // Each text fails for one reason, and the searched words are only part of the message. The
    // same file is used throughout, as opening it for writing empties it first.
    for (const Case& c :
         {Case{"not json", "not a store catalogue"}, Case{"{\"products\": {}}", "not a store catalogue"},
          Case{"[]", "not a store catalogue"}, Case{"{\"removeAds\": \"a\"}", "not a store catalogue"},
          Case{"{\"products\": [{\"type\": \"consumable\"}]}", "a product without an \"id\""},
          Case{"{\"products\": [{\"id\": \"a\", \"type\": \"gift\"}]}", "a: unknown \"type\""},
          Case{"{\"products\": [{\"id\": \"a\", \"price\": -1}]}", "a: a negative \"price\""},
          Case{"{\"products\": [{\"id\": \"s\", \"type\": \"subscription\"}]}", "needs \"periodDays\""},
          Case{"{\"products\": [{\"id\": \"a\"}, {\"id\": \"a\"}]}", "a is listed twice"}}) {
        std::string why;
        EXPECT_FALSE(StoreCatalogue::load(writeFile(dir, "c.json", c.text), &why)) << c.text;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
    }
    std::string why;
    EXPECT_FALSE(StoreCatalogue::load(dir.str() + "/none.json", &why));
    EXPECT_NE(why.find("cannot be read"), std::string::npos) << why;
}

TEST(StoreCatalogue, TheSettingIsReadAgainWhenItNamesAnotherFile) {
    TempDir dir;
    // The setting is shared by the whole process, so it is put back at the end; other tests here
    // use the build's catalogue.
    const std::string saved = storeSettings().catalogueFile;
    EXPECT_EQ(storeCatalogue().removeAds, "velmora_removeads_199") << "the build's catalogue";
    storeSettings().catalogueFile = writeFile(
        dir, "mine.json",
        R"({"packPrefix": "mine_pack_", "products": [{"id": "mine_sub", "type": "subscription", "periodDays": 7,
            "storeIds": {"GooglePlay": "mine.sub.gp"}, "price": 1.5}]})");
    const StoreCatalogue& c = storeCatalogue();
    EXPECT_EQ(c.packPrefix, "mine_pack_");
    ASSERT_EQ(c.products.size(), 1u);
    EXPECT_EQ(c.products[0].definition.type, ProductType::Subscription);
    EXPECT_EQ(c.products[0].definition.storeSpecificId("GooglePlay"), "mine.sub.gp");
    // No id is given for this store, so the product's own id stands in.
    EXPECT_EQ(c.products[0].definition.storeSpecificId("AppleAppStore"), "mine_sub");
    EXPECT_EQ(c.products[0].periodDays, 7);
    storeSettings().catalogueFile = dir.str() + "/missing.json";
    EXPECT_TRUE(storeCatalogue().products.empty()) << "an unreadable setting sells nothing";
    storeSettings().catalogueFile = saved;
    EXPECT_EQ(storeCatalogue().subscription, "velmora_subscription_499");
}

struct Heard {
    std::vector<StoreProduct> initialized;
    std::vector<StoreProduct> bought;
    std::vector<std::string> failed;
    // The callbacks hold this object's address, so it must stay where it is and be alive whenever
    // the store calls them.
    StoreListener listener() {
        StoreListener l;
        l.initialized = [this](std::vector<StoreProduct> p) { initialized = std::move(p); };
        l.processPurchase = [this](StoreProduct p) { bought.push_back(std::move(p)); };
        // Product and reason are joined into one string, so one comparison checks both.
        l.purchaseFailed = [this](StoreProduct p, std::string why) {
            failed.push_back(p.definition.id + " " + why);
        };
        return l;
    }
};

TEST(SandboxStore, SalesOutlastTheRunAndAnOwnedProductIsNotSoldTwice) {
    TempDir dir;
    // The clock reads this variable by reference. It stays at 1000, so no time passes between the
    // two stores.
    std::int64_t now = 1000;
    const auto& catalogue = storeCatalogue();
    std::string receipt;
    {
        SandboxStore s(dir.str(), catalogue, [&] { return now; });
        Heard h;
        s.initialize(catalogue.definitions(), h.listener());
        // Both purchases wait in line. waiting() shows the oldest and answer() settles that one,
        // so the subscription moves up after the first answer.
        s.purchase(catalogue.removeAds);
        s.purchase("velmora_subscription_499");
        EXPECT_EQ(s.waiting()->productId, catalogue.removeAds);
        EXPECT_TRUE(s.answer(PurchaseOutcome::Purchased));
        EXPECT_EQ(s.waiting()->priceText, "4.99$ for 30 days");
        EXPECT_TRUE(s.answer(PurchaseOutcome::Failed));
        EXPECT_FALSE(s.answer(PurchaseOutcome::Purchased)) << "nothing waits";
        ASSERT_EQ(h.bought.size(), 1u);
        // Kept beyond this block to compare with what the next store reads from disk.
        receipt = h.bought[0].receipt;
        EXPECT_EQ(h.failed, std::vector<std::string>{"velmora_subscription_499 PaymentDeclined"});
    }
    // The first store is gone by now, so all that this one knows of the sale comes from the
    // directory.
    SandboxStore s(dir.str(), catalogue, [&] { return now; });
    Heard h;
    s.initialize(catalogue.definitions(), h.listener());
    ASSERT_EQ(h.initialized.size(), catalogue.products.size());
    // Indexes 0 and 5 depend on the order of the build's catalogue; moving its products means
    // changing them here.
    EXPECT_EQ(h.initialized[0].receipt, receipt) << "what is owned comes with its receipt";
    EXPECT_TRUE(h.initialized[5].receipt.empty()) << "the declined subscription was not sold";
    s.purchase(catalogue.removeAds);
    // The refusal comes straight from purchase(), so there is nothing to answer.
    EXPECT_FALSE(s.waiting());
    EXPECT_EQ(h.failed, std::vector<std::string>{"velmora_removeads_199 DuplicateTransaction"});
    s.purchase("velmora_pack_199");
    // An id that cannot be bought is also refused at once, and adds no sale.
    EXPECT_EQ(h.failed.back(), "velmora_pack_199 ProductUnavailable");
    EXPECT_EQ(s.sales().size(), 1u);

    // A ledger that is not one is set aside: a new one starts, and says so.
    for (const char* text : {"{\"sales\": 3}", "{\"nextOrder\": 2}", "[]"}) {
        // All three texts are valid JSON of the wrong shape, so parsing alone would not turn them
        // away.
        std::ofstream(dir.str() + "/ledger.json") << text;
        SandboxStore damaged(dir.str(), catalogue, [&] { return now; });
        EXPECT_TRUE(damaged.sales().empty()) << text;
        EXPECT_NE(damaged.lastError().find("is not a ledger"), std::string::npos) << damaged.lastError();
    }
}

TEST(SandboxStore, AKeyThatCannotBeWrittenSellsNothing) {
    TempDir dir;
    // A plain file stands where a directory is needed, so nothing can be created beneath it.
    // Unlike removed permissions, this also holds for a privileged user.
    std::ofstream(dir.str() + "/file") << "x";
    std::string why;
    EXPECT_FALSE(ReceiptKey::loadOrCreate(dir.str() + "/file/k.pem", dir.str() + "/file/k.pub.pem", &why));
    EXPECT_NE(why.find("cannot write"), std::string::npos) << why;

    const auto& catalogue = storeCatalogue();
    // An unusable directory does not stop the store from being built or from taking the request;
    // the failure shows when the purchase is answered.
    SandboxStore s(dir.str() + "/file/store", catalogue, [] { return std::int64_t{5}; });
    Heard h;
    s.initialize(catalogue.definitions(), h.listener());
    s.purchase(catalogue.removeAds);
    // True means that a waiting purchase was answered, not that it was sold: the listener hears of
    // a failure and gets no product.
    EXPECT_TRUE(s.answer(PurchaseOutcome::Purchased));
    EXPECT_TRUE(h.bought.empty());
    EXPECT_EQ(h.failed, std::vector<std::string>{"velmora_removeads_199 PurchasingUnavailable"});
}

}  // namespace
}  // namespace velmora::test
