// ShowAds: interstitials between screens, paced by a minimum interval, and rewarded videos that
// grant through the requester's callback event, from a primary network with a backup network
// standing in when the primary has nothing loaded. Game code reaches it through Bridge.
//
// The networks bring creatives (platform/ad_network.h); the ad itself plays in the full-screen
// panel `panel` (content/Scenes/panel_ad.json): the creative, a countdown and a close button.
// A rewarded ad counts as watched when its countdown ends; closing it before grants nothing.
//
// Network answers come on the networks' threads: they only write log lines and post their
// handling onto ExecuteOnMainThread, drained in Update.
//
// Without networks (no ad server set: tests and the simulator by default) the component stays
// idle and Bridge sends reward requests to the engine's stand-in ad service instead.
//
// Bound method: "CloseAd" (the panel's close button).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/action_queue.h"
#include "platform/ad_network.h"
#include "platform/callback_event.h"
#include "platform/object.h"
#include "platform/routine.h"

namespace velmora {

class ComponentRegistry;
class UiActions;
class Image;
class Text;

// The ad settings every request uses (units are the maker's settings: the apps set them).
struct GlobalVariable {
    static std::string interstitialunit;
    static std::string rewardedvideo;
    static float timerad;  // minimum seconds between two interstitials
};

// One ad of a network: requested, then loaded with a creative or not.
struct AdHandle {
    std::string unit;
    bool loading = false;
    std::optional<AdCreative> creative;
    bool IsLoaded() const { return creative.has_value(); }
};

class ShowAds : public ComponentOf<ShowAds> {
public:
    static constexpr const char* kTypeName = "ShowAds";
    static constexpr const char* kBackupRewarded = "rv_global_backup";
    static constexpr const char* kBackupDefault = "video";

    std::shared_ptr<AdHandle> interstitial;
    std::shared_ptr<AdHandle> rewardBasedVideo;
    static ShowAds* instance;
    static inline ShowAds*& mInstance = instance;
    bool isremoveads = false;
    float timecallshowinter = 0;
    bool rewardBasedEventHandlersSet = false;
    float timeReloadIntersitial = 0;
    // Filled from the networks' threads, drained in Update; shared so that an answer arriving
    // after the component is gone is dropped.
    std::shared_ptr<ActionQueue> ExecuteOnMainThread = std::make_shared<ActionQueue>();
    CallbackEvent onSuccessEvent;

    // The panel the ad plays in, and its parts.
    Ref<GameObject> panel;
    Ref<Image> imgCreative;
    Ref<Text> txtCountdown;
    Ref<Text> txtKind;
    Ref<GameObject> btnClose;

    static ShowAds* Instance();

    // The networks: made in Awake from adSettings() when an ad server is set; null: none.
    std::shared_ptr<AdNetwork> primary;
    std::shared_ptr<AdNetwork> backup;
    bool live() const { return primary != nullptr; }

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void references(RefTable& t) override;

    void ShowAd(CallbackEvent e);
    void ShowInterstitial();
    void settimeshowad(float time) { timecallshowinter = time; }
    void ReloadReward();
    std::shared_ptr<AdHandle> getrewardBasedVideo() const { return rewardBasedVideo; }
    void CloseAd();
    // The app came back to the foreground.
    void OnApplicationResume() { ShowInterstitial(); }
    void OnApplicationPause(bool paused) override {
        if (!paused) OnApplicationResume();
    }

    // An ad of either network is being requested.
    bool loading() const;
    // The backup network's ready placements.
    bool backupReady(const std::string& placement) const;

    // What the panel is playing, for tests and the log.
    enum class Playing { Nothing, Interstitial, Rewarded, BackupDefault, BackupRewarded };
    Playing playing() const { return playing_; }
    float secondsLeft() const;

    // The third network, prepared and unused.
    void InitThirdNetwork() {}
    void RequestThirdInterstitial() {}
    void OnThirdVideoLoaded() {}
    void OnThirdVideoOpened() {}
    void OnThirdVideoClosed() {}
    void OnThirdVideoFailed() {}
    void OnThirdVideoRewarded() {}

private:
    void RequestInterstitial();
    void RequestRewardBasedVideo();
    void LoadBackup(const std::string& placement);
    void interstitialAction();
    Routine IEReLoadIntersitial();
    void loadInterstitial(const std::shared_ptr<AdHandle>& ad);
    void loadRewarded();

    void HandleInterstitialLoaded();
    void HandleInterstitialClose();
    void HandleOnAdFailedToLoad();
    void HandleAdCloseVideoRewarded();
    void HandleRewardBasedVideoRewarded();
    enum class BackupResult { Failed, Skipped, Finished };
    void OnBackupShowFinished(const std::string& placement, BackupResult r);

    void play(Playing what, const AdCreative& c);
    // The countdown, the close button and, when the countdown ends, the reward.
    void refreshPanel();
    void stamp();

    Playing playing_ = Playing::Nothing;
    AdCreative creative_;
    double started_ = 0;  // real time the ad began
    bool watched_ = false;
    std::shared_ptr<AdHandle> backupDefault_ = std::make_shared<AdHandle>();
    std::shared_ptr<AdHandle> backupRewarded_ = std::make_shared<AdHandle>();
};

void registerShowAdsComponents(ComponentRegistry& r, UiActions& a);

}  // namespace velmora
