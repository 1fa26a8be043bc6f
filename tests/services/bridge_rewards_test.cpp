// Rewards and purchases through the bridge: requests reach the stand-in services, and only a
// completed answer, possibly from another thread, runs the requester's event, once, on the main
// thread at the next frame.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "services/bridge.h"
#include "support/game_fixture.h"

namespace velmora::test {
namespace {

// Pairs how an ad ends, and whether another thread reports it, with the number of grants expected:
// 1 for Completed from either side, 0 for Skipped and Failed.
struct Answer {
    AdOutcome outcome;
    bool offThread;
    int grants;
};

TEST(BridgeRewards, OnlyACompletedAdGrantsOnTheMainThreadOnce) {
    for (Answer a : {Answer{AdOutcome::Completed, false, 1}, Answer{AdOutcome::Completed, true, 1},
                     Answer{AdOutcome::Skipped, true, 0}, Answer{AdOutcome::Failed, false, 0}}) {
        Game g;
        g.ads().answerOffThread = a.offThread;
        // Atomic because a grant that ran on the answering thread would write the counter while
        // the loop below reads it.
        std::atomic<int> grants{0};
        std::thread::id grantedOn;
        CallbackEvent e([&] {
            ++grants;
            grantedOn = std::this_thread::get_id();
        });
        Bridge::instance->Free3HeartPressed(e);
        ASSERT_EQ(g.ads().waiting(), 1u);
        EXPECT_EQ(g.ads().records().back().name, "free_3heart");
        ASSERT_TRUE(g.ads().answer(a.outcome));
        EXPECT_FALSE(g.ads().answer(a.outcome)) << "one request, one answer";
        // The grant waits for the bridge's drain in a frame, whichever thread answered.
        for (int i = 0; i < 200 && grants == 0 && a.grants; ++i) {
            // An answer from another thread may reach the bridge late, so up to 200 rounds of
            // sleep and frame wait for it; a row that expects no grant skips them.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            g.e().frame();
        }
        // This frame also runs after a grant has been seen, so that an unwanted or second one
        // would show in the count.
        g.e().frame();
        EXPECT_EQ(grants, a.grants);
        if (a.grants) EXPECT_EQ(grantedOn, std::this_thread::get_id());
        if (a.grants) EXPECT_FALSE(e.Invoke()) << "an invoked event never runs again";
    }
}

TEST(BridgeRewards, PacksAreBoughtByTheDigitsOfTheirPrice) {
    struct Case {
        float price;
        const char* id;
    };
    // The id drops the point and closing zeros but keeps a leading zero: 12.5 becomes 125, 3.0
    // becomes 3 and 0.99 becomes 099.
    for (Case c : {Case{2.99f, "velmora_pack_299"}, Case{3.0f, "velmora_pack_3"},
                   Case{0.99f, "velmora_pack_099"}, Case{12.5f, "velmora_pack_125"}})
        EXPECT_EQ(Bridge::PackProductId(c.price), c.id) << c.price;

    Game g;
    int bought = 0;
    Bridge::instance->Buypack(CallbackEvent([&] { ++bought; }), 2.99f);
    Bridge::instance->Buypack(CallbackEvent([&] { ++bought; }), 1.99f);
    ASSERT_EQ(g.store().waiting(), 2u);
    EXPECT_EQ(g.store().records()[0].name, "velmora_pack_299");
    g.store().answer(PurchaseOutcome::Cancelled);
    g.store().answer(PurchaseOutcome::Purchased);
    EXPECT_EQ(bought, 0) << "nothing lands before the frame";
    g.e().frame();
    EXPECT_EQ(bought, 1);
}

TEST(BridgeRewards, HintMilestonesFireOncePerInstallation) {
    TempDir dir;
    auto milestoneEvents = [](Game& g) {
        int n = 0;
        for (auto& ev : g.e().analytics().events())
            if (ev.name.find("hint_per_session") != std::string::npos) ++n;
        return n;
    };
    {
        // The block destroys the first game before another opens the same folder, as a restart
        // would.
        Game g({dir.str()});
        for (int i = 0; i < 7; ++i) Bridge::instance->HintShowed();
        EXPECT_EQ(milestoneEvents(g), 2);  // the 3rd and the 7th
        g.e().frame();
    }
    Game g({dir.str()});
    // Ten calls pass 3, 7 and 10 even for a count that starts at zero, but the first two were
    // spent by the earlier run in this folder.
    for (int i = 0; i < 10; ++i) Bridge::instance->HintShowed();
    EXPECT_EQ(milestoneEvents(g), 1) << "only the 10th is new after a restart";
}

}  // namespace
}  // namespace velmora::test
