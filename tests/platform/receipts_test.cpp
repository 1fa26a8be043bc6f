// Store receipts: what a key signs verifies against its public half only, and any change to a
// signed receipt makes it worthless.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/receipts.h"
#include "support/game_fixture.h"

namespace velmora::test {
namespace {

using nlohmann::json;

// Signs a made-up sale with a fresh key and checks that the public PEM text gives the same sale
// back, while a foreign key, edited data, a damaged signature or plain rubbish gives nothing. The
// damaged receipts all start from one good receipt, so each refusal comes from its own change. The
// second test is about the key files: it creates a pair, loads it again after the public file is
// gone, then spoils the private file and expects a refusal.
ReceiptSale sale(const std::string& product) {
    ReceiptSale s;
    s.productId = product;
    s.orderId = "SANDBOX.000007";
    s.purchaseTime = 1'800'000'000;
    // Thirty days are 2,592,000 seconds, so the sale expires at 1,802,592,000.
    s.expiryTime = 1'800'000'000 + 30 * 86400;
    return s;
}

// Rewrites the purchase data inside a receipt, keeping its signature.
std::string withData(const std::string& receipt, const std::function<void(json&)>& edit) {
    json r = json::parse(receipt);
    // The receipt is JSON inside strings: Payload is text holding an object, whose json member is
    // again text. Each layer is parsed on the way in and dumped in the reverse order on the way
    // out.
    json payload = json::parse(r["Payload"].get<std::string>());
    json data = json::parse(payload["json"].get<std::string>());
    edit(data);
    payload["json"] = data.dump();
    r["Payload"] = payload.dump();
    return r.dump();
}

TEST(Receipts, ASignedReceiptGivesItsSaleBackAndNothingElseVerifies) {
    ReceiptKey key = ReceiptKey::generate();
    ReceiptKey other = ReceiptKey::generate();
    const std::string good = makeReceipt(key, sale("velmora_subscription_499"));

    auto s = verifiedSale(good, key.publicPem());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->productId, "velmora_subscription_499");
    EXPECT_EQ(s->orderId, "SANDBOX.000007");
    EXPECT_EQ(s->purchaseTime, 1'800'000'000);
    EXPECT_EQ(s->expiryTime, 1'800'000'000 + 30 * 86400);
    EXPECT_EQ(json::parse(good)["Store"], "GooglePlay");

    std::string flipped = good;
    // The signature sits inside the Payload string, so its quotes carry a backslash. The searched
    // text is 14 characters long: 9 for the name, 2 for each escaped quote and 1 for the colon.
    // Adding 14 lands on the signature's first character.
    const auto at = flipped.find("signature\\\":\\\"") + 14;
    // An A turns into B and anything else into A, so the character is sure to change.
    flipped[at] = flipped[at] == 'A' ? 'B' : 'A';
    struct Case {
        const char* what;
        std::string receipt;
        std::string key;
    };
    for (const Case& c : {
             Case{"signed by another key", makeReceipt(other, sale("velmora_subscription_499")),
                  key.publicPem()},
             Case{"checked against another key", good, other.publicPem()},
             Case{"another product",
                  withData(good, [](json& d) { d["productId"] = "velmora_removeads_199"; }), key.publicPem()},
             Case{"a later expiry", withData(good, [](json& d) { d["expiryTime"] = 4'000'000'000'000; }),
                  key.publicPem()},
             Case{"a changed signature", flipped, key.publicPem()},
             Case{"no signature",
                  withData(good, [](json&) {}).replace(good.find("signature"), 9, "signatura"),
                  key.publicPem()},
             Case{"not JSON", "receipt", key.publicPem()},
             Case{"empty", "", key.publicPem()},
             Case{"no key", good, ""},
             Case{"a key that is not one", good,
                  "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"},
         })
        EXPECT_FALSE(verifiedSale(c.receipt, c.key)) << c.what;
}

TEST(Receipts, TheKeyPairIsMadeOnFirstUseAndKeptWithAPrivateFile) {
    TempDir dir;
    const std::string priv = dir.str() + "/k/receipt-key.pem", pub = dir.str() + "/k/receipt-key.pub.pem";
    std::filesystem::create_directories(dir.str() + "/k");
    auto first = ReceiptKey::loadOrCreate(priv, pub);
    ASSERT_TRUE(first);
    std::ifstream in(pub);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, first->publicPem());
    struct stat st {};
    ASSERT_EQ(stat(priv.c_str(), &st), 0);
    // The octal mask 077 keeps the group and other bits: mode 0600 gives 0, while 0640 would give
    // 040.
    EXPECT_EQ(st.st_mode & 077, 0u) << "only the owner reads the private key";

    // A later run signs with the same key; a lost public file is written again.
    std::filesystem::remove(pub);
    auto again = ReceiptKey::loadOrCreate(priv, pub);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->publicPem(), first->publicPem());
    // Equal public texts alone would not show that the private half was kept; a new signature that
    // verifies does.
    EXPECT_TRUE(verifiedSale(makeReceipt(*again, sale("p")), first->publicPem()));
    EXPECT_TRUE(std::filesystem::exists(pub));

    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the load.
    std::ofstream(priv) << "not a key";
    std::string why;
    EXPECT_FALSE(ReceiptKey::loadOrCreate(priv, pub, &why));
    EXPECT_NE(why.find("no Ed25519 private key"), std::string::npos) << why;
}

}  // namespace
}  // namespace velmora::test
