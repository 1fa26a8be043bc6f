// ShowAds against a real velmora-server playing the two house-ad networks: interstitial pacing,
// the backup network standing in, the reload back-off, and rewarded ads granting only when
// watched to their end. Ads play on the game's own panel; its close button is pressed through
// the input layer.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "downloads/server_fixture.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/sandbox_store.h"
#include "platform/ui.h"
#include "services/bridge.h"
#include "services/house_ad_network.h"
#include "services/show_ads.h"
#include "support/run_sim.h"

namespace velmora::test {
namespace {

using Playing = ShowAds::Playing;

std::vector<std::string> serverArgs(const std::vector<std::string>& networks) {
    std::vector<std::string> a = {"--house-ads", std::string(VELMORA_CONTENT_DIR) + "/house_ads"};
    for (const std::string& n : networks) a.insert(a.end(), {"--ad-network", n});
    return a;
}

int count(const std::string& line) {
    auto l = log::lines();
    return static_cast<int>(std::count(l.begin(), l.end(), line));
}

struct AdGame {
    TempDir root, cache;
    ContentServer server;
    std::unique_ptr<Game> g;

    explicit AdGame(const std::vector<std::string>& networks = {}, const std::string& dataDir = {},
                    bool https = false, std::function<void(Engine&)> beforeStart = nullptr)
        : server(root.str(), serverArgs(networks)) {
        adSettings() =
            AdSettings{https ? server.httpsBase() : server.httpBase(), https ? server.selfSignedCert() : "",
                       "test-app", "test-backup", cache.str()};
        GlobalVariable::interstitialunit = "test-interstitial";
        GlobalVariable::rewardedvideo = "test-rewarded";
        GlobalVariable::timerad = 30;
        GameOptions o;
        o.dataDir = dataDir;
        o.beforeStart = std::move(beforeStart);
        g = std::make_unique<Game>(o);
        settle();
    }
    ~AdGame() {
        g.reset();
        adSettings() = AdSettings{};
    }
    ShowAds& ads() { return *ShowAds::instance; }

    // Frames (a millisecond of wall time each) until no network answer is outstanding, and one
    // more for the last answer's handling.
    void settle() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        g->frames(1);
        while (ads().loading() && std::chrono::steady_clock::now() < end) {
            g->frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        g->frames(1);
        ASSERT_FALSE(ads().loading()) << "the ad server did not answer";
    }
    // A finger down and up on the close button, as a player closes the ad.
    void pressClose() {
        GameObject* close = ads().btnClose.get();
        ASSERT_NE(close, nullptr);
        const Aabb2 r = g->e().ui().screenRect(*close);
        const Vec2 c{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
        g->e().input().touchDown(9, c);
        g->e().input().touchUp(9, c);
        g->frames(2);
    }
    // Requests the server's log holds for `path`; its line is written just after the answer
    // goes out, so a count that is short waits a little for it.
    int requests(const std::string& path, int want) {
        int n = server.requestsTo(path);
        for (int i = 0; i < 200 && n < want; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            n = server.requestsTo(path);
        }
        return n;
    }
    bool panelShown() { return ads().panel && ads().panel->activeInHierarchy(); }
    bool closeShown() { return ads().btnClose && ads().btnClose->activeInHierarchy(); }
    std::string countdown() { return ads().txtCountdown ? ads().txtCountdown->text : "?"; }
    int missed() {
        int n = 0;
        for (const auto& e : g->e().analytics().events()) n += e.name == "interstitial_missed";
        return n;
    }
    // A rewarded request through the bridge, as the hint button makes it; counts its grants.
    std::shared_ptr<std::atomic<int>> rewarded() {
        auto grants = std::make_shared<std::atomic<int>>(0);
        const auto main = std::this_thread::get_id();
        Bridge::instance->HintPressed(CallbackEvent([grants, main] {
            EXPECT_EQ(std::this_thread::get_id(), main) << "a grant off the main thread";
            ++*grants;
        }));
        return grants;
    }
    void interstitial() {
        Bridge::instance->ShowInterstitial();
        g->frames(2);
    }
    // The window minimised and restored, as the desktop front end reports it.
    void backgroundAndBack() {
        g->e().setApplicationPaused(true);
        g->e().setApplicationPaused(false);
        g->frames(2);
    }
    void tap(GameObject* o) {
        ASSERT_NE(o, nullptr);
        const Aabb2 r = g->e().ui().screenRect(*o);
        const Vec2 c{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
        g->e().input().touchDown(8, c);
        g->e().input().touchUp(8, c);
        g->frames(2);
    }
};

TEST(ShowAds, ComingBackToTheForegroundAsksForAnInterstitialAndGoingAwaySavesProgress) {
    TempDir data;
    AdGame a({}, data.str());
    a.g->seconds(31);
    a.g->prefs().setInt("probe", 7);
    a.g->e().setApplicationPaused(true);
    EXPECT_EQ(PrefStore(data.str() + "/prefs.sqlite").getInt("probe", 0), 7) << "saved going away";
    a.g->frames(2);
    EXPECT_EQ(a.ads().playing(), Playing::Nothing) << "nothing while away";
    a.g->e().setApplicationPaused(false);
    a.g->frames(2);
    EXPECT_EQ(a.ads().playing(), Playing::Interstitial);
}

TEST(ShowAds, EveryStoreRequestOfTheButtonsStampsThePacingSoComingBackBringsNoAd) {
    struct Case {
        const char* name;
        std::function<void()> request;
        bool sheet;  // the store shows its sheet for it
    };
    const Case cases[] = {
        {"remove ads", [] { Bridge::instance->RemoveAdsPressed(CallbackEvent{}); }, true},
        {"subscription", [] { Bridge::instance->BuySubscription(CallbackEvent{}); }, true},
        {"restore", [] { Bridge::instance->RestorePurchasePressed(CallbackEvent{}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdGame a({}, {}, false, [](Engine& e) { e.setStore(makeSandboxStore(e)); });
        a.g->seconds(31);
        c.request();
        a.g->frames(2);
        EXPECT_EQ(a.g->e().scene().findPath("Main/CanvasStore/Sheet")->activeSelf(), c.sheet);
        a.backgroundAndBack();
        EXPECT_EQ(a.ads().playing(), Playing::Nothing);
    }
}

TEST(ShowAds, TheStoreScreenLeavesNoAdBehindAndRemovingAdsEndsInterstitialsAtOnce) {
    AdGame a({}, {}, false, [](Engine& e) { e.setStore(makeSandboxStore(e)); });
    GameObject* panel = a.g->e().scene().findPath("Main/Canvas/PanelPause");
    ASSERT_NE(panel, nullptr);
    panel->setActive(true);
    GameObject* sheet = a.g->e().scene().findPath("Main/CanvasStore/Sheet");
    a.g->seconds(31);
    a.tap(panel->find("Card/BtnRemoveAds"));
    ASSERT_TRUE(sheet->activeSelf());
    a.backgroundAndBack();  // the store's own screen, on a phone
    EXPECT_EQ(a.ads().playing(), Playing::Nothing) << "the request was stamped into the pacing interval";
    a.tap(sheet->find("Card/BtnBuy"));
    a.g->frames(2);
    ASSERT_EQ(a.g->prefs().getInt("RemoveAds", 0), 1);
    EXPECT_TRUE(a.ads().isremoveads) << "in this run, not only from the next start";
    a.g->seconds(31);
    a.backgroundAndBack();
    a.interstitial();
    EXPECT_EQ(a.ads().playing(), Playing::Nothing);
    EXPECT_EQ(a.missed(), 0);
}

TEST(ShowAds, InterstitialsWaitOutTheIntervalFromStartFromTheLastOneAndFromARewardedRequest) {
    AdGame a;
    ASSERT_TRUE(a.ads().interstitial && a.ads().interstitial->IsLoaded());
    a.g->seconds(20);
    a.interstitial();
    EXPECT_EQ(a.ads().playing(), Playing::Nothing) << "inside the first 30 s";
    a.g->seconds(10.5);
    a.interstitial();
    ASSERT_EQ(a.ads().playing(), Playing::Interstitial);
    EXPECT_TRUE(a.panelShown());
    EXPECT_FALSE(a.closeShown()) << "an interstitial plays out before it can be closed";
    a.pressClose();
    EXPECT_EQ(a.ads().playing(), Playing::Interstitial);
    a.g->seconds(5.1);
    EXPECT_TRUE(a.closeShown());
    a.pressClose();
    EXPECT_EQ(a.ads().playing(), Playing::Nothing);
    EXPECT_FALSE(a.panelShown());
    a.settle();
    EXPECT_TRUE(a.ads().interstitial->IsLoaded()) << "the next one is loaded once one closes";
    EXPECT_EQ(a.requests("/ads/primary/test-interstitial", 2), 2);

    // 10 s after the last one: refused. Then a rewarded request restarts the interval too.
    a.g->seconds(10);
    a.interstitial();
    EXPECT_EQ(a.ads().playing(), Playing::Nothing);
    a.g->seconds(25);
    auto grants = a.rewarded();
    ASSERT_EQ(a.ads().playing(), Playing::Rewarded);
    a.pressClose();
    a.g->seconds(29);
    a.interstitial();
    EXPECT_EQ(a.ads().playing(), Playing::Nothing) << "29 s after a rewarded request";
    a.g->seconds(1.5);
    a.interstitial();
    EXPECT_EQ(a.ads().playing(), Playing::Interstitial);
    EXPECT_EQ(*grants, 0);
    EXPECT_EQ(a.missed(), 0);
}

TEST(ShowAds, RemovedAdsShowNoInterstitialInThisRunNorTheNextButRewardedAdsStillPlay) {
    TempDir data;
    {
        AdGame a({}, data.str());
        a.ads().isremoveads = true;  // what the remove-ads grant sets
        a.g->prefs().setInt("RemoveAds", 1);
        a.g->seconds(31);
        a.interstitial();
        EXPECT_EQ(a.ads().playing(), Playing::Nothing);
        EXPECT_EQ(a.missed(), 0);
    }
    AdGame a({}, data.str());
    EXPECT_TRUE(a.ads().isremoveads);
    EXPECT_EQ(a.ads().interstitial, nullptr) << "none is created in a run that starts without ads";
    EXPECT_EQ(a.requests("/ads/primary/test-interstitial", 0), 0);
    a.g->seconds(31);
    a.interstitial();
    EXPECT_EQ(a.ads().playing(), Playing::Nothing);
    auto grants = a.rewarded();
    EXPECT_EQ(a.ads().playing(), Playing::Rewarded);
    a.g->seconds(5.1);
    EXPECT_EQ(*grants, 1);
}

TEST(ShowAds, WithThePrimaryAtNoFillTheBackupPlaysAndOnlyItsRewardedPlacementGrants) {
    AdGame a({"primary:fill=0"});
    EXPECT_FALSE(a.ads().rewardBasedVideo->IsLoaded());
    ASSERT_TRUE(a.ads().backupReady(ShowAds::kBackupRewarded));
    auto grants = a.rewarded();
    ASSERT_EQ(a.ads().playing(), Playing::BackupRewarded);
    EXPECT_EQ(a.countdown(), "Reward in 5");
    a.g->seconds(5.1);
    EXPECT_EQ(a.countdown(), "Reward earned");
    a.pressClose();
    a.g->frames(2);
    EXPECT_EQ(*grants, 1);
    a.settle();
    EXPECT_EQ(a.requests("/ads/primary/test-rewarded", 2), 2) << "the primary is asked again";

    // A second request closed early grants nothing; the backup's default placement standing in
    // for the missing interstitial, watched to its end, does not grant that request either.
    auto unwatched = a.rewarded();
    ASSERT_EQ(a.ads().playing(), Playing::BackupRewarded);
    a.g->seconds(2);
    a.pressClose();
    a.g->seconds(31);
    a.interstitial();
    EXPECT_EQ(a.missed(), 1);
    EXPECT_EQ(count("Interstitial is not ready yet."), 1);
    ASSERT_EQ(a.ads().playing(), Playing::BackupDefault);
    a.g->seconds(5.1);
    a.pressClose();
    a.g->frames(2);
    EXPECT_EQ(*unwatched, 0);
    EXPECT_EQ(*grants, 1);
    a.settle();
    EXPECT_TRUE(a.ads().backupReady(ShowAds::kBackupDefault)) << "the backup loads again after a show";
}

TEST(ShowAds, WhenBothNetworksFailTheInterstitialReloadsAfter5_10_15_15SecondsAndNothingPlays) {
    AdGame a({"primary:fail=1", "backup:fail=1"});
    const std::string failed = "HandleOnAdFailedToLoad event received.";
    ASSERT_EQ(count(failed), 1);
    std::vector<double> at = {a.g->e().time().unscaledTime};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (count(failed) < 5 && std::chrono::steady_clock::now() < end) {
        // Game time stands while a request is out, so a slow machine does not stretch the delays.
        if (a.ads().loading() && a.ads().ExecuteOnMainThread->size() == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        const int before = count(failed);
        a.g->frames(1);
        if (count(failed) > before) at.push_back(a.g->e().time().unscaledTime);
    }
    ASSERT_EQ(at.size(), 5u);
    const double want[] = {5, 10, 15, 15};
    // The first failure came while the game was set up, a few frames before at[0] was read: its
    // delay shows up to that much short. The later ones are measured from their failures.
    EXPECT_LE(at[1] - at[0], want[0] + 0.1) << "retry 1";
    EXPECT_GE(at[1] - at[0], want[0] - 0.5) << "retry 1";
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(at[i + 1] - at[i], want[i], 0.1) << "retry " << i + 1;
    EXPECT_EQ(a.requests("/ads/primary/test-rewarded", 1), 1) << "a failed rewarded load is not retried";

    // Due (past 30 s): missed, the backup's show fails; a rewarded request finds nothing anywhere.
    a.interstitial();
    EXPECT_EQ(a.missed(), 1);
    EXPECT_EQ(count("The ad did not finish due to an error."), 1);
    auto grants = a.rewarded();
    a.g->frames(2);
    EXPECT_EQ(a.ads().playing(), Playing::Nothing);
    EXPECT_FALSE(a.panelShown());
    EXPECT_EQ(*grants, 0);

    // The network back: the next retry loads, and the delay starts from 5 again.
    a.server.adNetwork("primary", "fail=0");
    a.g->seconds(15.5);
    a.settle();
    EXPECT_TRUE(a.ads().interstitial->IsLoaded());
    EXPECT_EQ(a.ads().timeReloadIntersitial, 0);
}

TEST(ShowAds, ARewardedAdClosedEarlyGrantsNothingAndOneWatchedToItsEndGrantsOnce) {
    AdGame a;
    auto early = a.rewarded();
    ASSERT_EQ(a.ads().playing(), Playing::Rewarded);
    EXPECT_TRUE(a.closeShown()) << "a rewarded ad can be left at any time";
    a.g->seconds(1.5);
    EXPECT_EQ(a.countdown(), "Reward in 4");
    a.pressClose();
    a.g->seconds(10);
    EXPECT_EQ(*early, 0);
    EXPECT_EQ(count("HandleRewardBasedVideoRewarded"), 0);
    EXPECT_EQ(count("HandleAdCloseVideoRewarded"), 1);

    a.settle();
    ASSERT_TRUE(a.ads().rewardBasedVideo->IsLoaded()) << "reloaded after the close";
    auto watched = a.rewarded();
    ASSERT_EQ(a.ads().playing(), Playing::Rewarded);
    a.g->seconds(5.1);
    EXPECT_EQ(*watched, 1) << "granted when the reward is earned";
    a.pressClose();
    a.g->seconds(1);
    EXPECT_EQ(*watched, 1);
    EXPECT_EQ(*early, 0);

    // A request while an ad is on the panel keeps that ad's own reward.
    a.settle();
    auto first = a.rewarded();
    auto second = a.rewarded();
    a.g->seconds(5.1);
    a.pressClose();
    a.g->frames(2);
    EXPECT_EQ(*first, 1);
    EXPECT_EQ(*second, 0);
}

TEST(ShowAds, AnHttpsAdServerIsTrustedThroughTheGivenCertificates) {
    AdGame a({}, {}, true);
    EXPECT_TRUE(a.ads().interstitial->IsLoaded());
    EXPECT_TRUE(a.ads().rewardBasedVideo->IsLoaded());
    EXPECT_EQ(count("HandleOnAdFailedToLoad event received."), 0);
}

// The simulator's rewarded-hint script, against the server as it is and with the primary dry.
TEST(ShowAds, TheSimulatorWatchesARewardedAdForAHintFromEitherNetworkAndSeesAnInterstitialAfterAWin) {
    for (const char* primary : {"primary:fill=1", "primary:fill=0"}) {
        TempDir root, dir;
        ContentServer server(root.str(), serverArgs({primary}));
        const std::string logFile = dir.str() + "/log.json";
        SimRun run =
            runSim("--data-dir " + dir.str() + "/data --ad-server " + server.httpBase() + " --script " +
                   VELMORA_CONTENT_DIR + "/scripts/rewarded_hint.txt --dump-log " + logFile);
        EXPECT_EQ(run.status, 0) << primary << "\n" << run.output;
        const std::string log = readText(logFile);
        const bool fromBackup = std::string(primary) == "primary:fill=0";
        EXPECT_NE(log.find(fromBackup ? "ad playing: backup rewarded video" : "ad playing: rewarded video"),
                  std::string::npos)
            << primary;
        EXPECT_EQ(server.requestsTo("/ads/backup/rv_global_backup"), fromBackup ? 2 : 1) << primary;
    }
    TempDir root;
    ContentServer server(root.str(), serverArgs({}));
    SimRun run = runSim("--ad-server " + server.httpBase() + " --script " + VELMORA_CONTENT_DIR +
                        "/scripts/interstitial_after_win.txt");
    EXPECT_EQ(run.status, 0) << run.output;
    // The same win after ads were bought away on the store sheet: no interstitial.
    TempDir data;
    SimRun removed = runSim("--store sandbox --data-dir " + data.str() + " --ad-server " + server.httpBase() +
                            " --script " + VELMORA_CONTENT_DIR + "/scripts/remove_ads_no_interstitial.txt");
    EXPECT_EQ(removed.status, 0) << removed.output;
}

}  // namespace
}  // namespace velmora::test
