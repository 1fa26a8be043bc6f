// The store in the real velmora-sim binary: the Christmas pack bought on the sandbox store's sheet
// is owned after a restart (the same data dir, the real preference file and the sandbox's ledger);
// with a receipt key setting the sandbox did not sign with, the same purchase grants nothing.
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/receipts.h"
#include "support/game_fixture.h"
#include "support/run_sim.h"

namespace velmora::test {
namespace {

using nlohmann::json;

const std::string kBuy = " --script " VELMORA_CONTENT_DIR "/scripts/store_christmas_pack.txt";
const std::string kOwned = " --script " VELMORA_CONTENT_DIR "/scripts/store_christmas_pack_owned.txt";

json readJson(const std::string& file) {
    std::ifstream in(file);
    return json::parse(in);
}
bool hasLine(const json& lines, const std::string& text) {
    for (const json& l : lines)
        if (l.get<std::string>().find(text) != std::string::npos) return true;
    return false;
}

TEST(StoreSim, TheChristmasPackBoughtOnTheSheetIsOwnedAfterARestart) {
    TempDir dir;
    const std::string data = " --store sandbox --data-dir " + dir.str() + "/data";
    SimRun buy = runSim(data + kBuy + " --dump-log " + dir.str() + "/buy.json");
    ASSERT_EQ(buy.status, 0) << buy.output;
    EXPECT_TRUE(
        hasLine(readJson(dir.str() + "/buy.json"), "ProcessPurchase: PASS. Product: 'velmora_pack_299'"));
    json ledger = readJson(dir.str() + "/data/sandbox-store/ledger.json");
    ASSERT_EQ(ledger["sales"].size(), 1u);
    EXPECT_EQ(ledger["sales"][0]["productId"], "velmora_pack_299");

    SimRun owned = runSim(data + kOwned + " --dump-log " + dir.str() + "/owned.json");
    ASSERT_EQ(owned.status, 0) << owned.output;
    EXPECT_FALSE(hasLine(readJson(dir.str() + "/owned.json"), "Purchasing product"))
        << "nothing bought again";

    // Without the first run's files the pack is not owned.
    SimRun fresh = runSim(" --store sandbox --data-dir " + dir.str() + "/other" + kOwned);
    EXPECT_EQ(fresh.status, 1);
    EXPECT_NE(fresh.output.find("IS_BUY_NOELPACK is no such key, not 1"), std::string::npos) << fresh.output;
}

TEST(StoreSim, AReceiptNotSignedWithTheTrustedKeyGrantsNothing) {
    TempDir dir;
    const std::string key = dir.str() + "/trusted.pub.pem";
    std::ofstream(key) << ReceiptKey::generate().publicPem();
    SimRun r = runSim(" --store sandbox --data-dir " + dir.str() + "/data --store-public-key " + key + kBuy);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("IS_BUY_NOELPACK is no such key, not 1"), std::string::npos) << r.output;
    // The sandbox made the sale; the game, trusting another key, gave nothing for it.
    EXPECT_EQ(readJson(dir.str() + "/data/sandbox-store/ledger.json")["sales"].size(), 1u);
}

TEST(StoreSim, TheStoreOptionsAreCheckedOnTheCommandLine) {
    for (const char* bad : {"--store", "--store real", "--store-catalogue /nonexistent/catalogue.json",
                            "--store-public-key /nonexistent/key.pem"}) {
        SimRun r = runSim(std::string(bad) + " --frames 1");
        EXPECT_EQ(r.status, 2) << bad << ": " << r.output;
    }
    // The stand-in store stays the default: a `store buy` line answers it.
    TempDir dir;
    std::ofstream(dir.str() + "/s.txt") << "frames 2\nstore buy\n";
    SimRun none = runSim("--script " + dir.str() + "/s.txt");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.output.find("no purchase is waiting for an answer"), std::string::npos) << none.output;
}

}  // namespace
}  // namespace velmora::test
