/*
 * Keeps one handle per placement, which a network's answer fills with a creative. Showing an ad
 * copies that creative into the panel, empties the handle and sets playing_, which blocks other
 * ads until CloseAd sets it back to Nothing and requests the next one. Update drains the queued
 * actions first, then advances the countdown that decides when an ad counts as watched. Awake
 * makes the networks, so it has to run before Start requests from them. One time stamp, renewed by
 * rewarded ads too, spaces the interstitials.
 */
#include "services/show_ads.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/bound_actions.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/singleton.h"
#include "platform/sprite.h"
#include "platform/ui.h"
#include "services/bridge.h"
#include "services/house_ad_network.h"

namespace velmora {

std::string GlobalVariable::interstitialunit;
std::string GlobalVariable::rewardedvideo;
float GlobalVariable::timerad = 30.0f;

ShowAds* ShowAds::instance = nullptr;

ShowAds* ShowAds::Instance() {
    // With no instance claimed yet, the first ShowAds found in the scene is kept. The result can
    // still be null, so callers must check it.
    if (!instance)
        if (Engine* e = Engine::current())
            e->scene().forEach([](GameObject& o) {
                if (auto* s = o.getComponent<ShowAds>(); s && !instance) instance = s;
            });
    return instance;
}

namespace {
const char* kindName(ShowAds::Playing p) {
    switch (p) {
        case ShowAds::Playing::Interstitial:
            return "interstitial";
        case ShowAds::Playing::Rewarded:
            return "rewarded video";
        case ShowAds::Playing::BackupDefault:
            return "backup video";
        case ShowAds::Playing::BackupRewarded:
            return "backup rewarded video";
        case ShowAds::Playing::Nothing:
            break;
    }
    return "nothing";
}
// Lives as long as the process, so a ShowAds created again later logs an activation, not a second
// initialisation.
bool socialInitialised = false;
}  // namespace

void ShowAds::Awake() {
    // A component that does not get the claim stops here without networks: live() stays false and
    // its Start only hides the panel.
    if (!claimInstance(this)) return;
    isremoveads = engine().prefs().getInt("RemoveAds", 0) == 1;
    // The interval counts from here, so the first interstitial has to wait timerad seconds too.
    stamp();
    // App-activation events of the social network's app-events service.
    if (socialInitialised) {
        log::debug("social network: app activated");
    } else {
        socialInitialised = true;
        log::debug("social network: initialised");
    }
    const AdSettings& s = adSettings();
    // Both networks are made together or not at all; backupReady relies on this, as live() tests
    // only primary.
    if (!s.server.empty()) {
        primary = std::make_shared<HouseAdNetwork>("primary", s.appId, s);
        backup = std::make_shared<HouseAdNetwork>("backup", s.backupGameId, s);
    }
}

void ShowAds::Start() {
    if (panel) panel->setActive(false);
    if (!live()) return;
    // The backup network loads its placements when it is initialised.
    LoadBackup(kBackupDefault);
    LoadBackup(kBackupRewarded);
    RequestInterstitial();
    RequestRewardBasedVideo();
}

void ShowAds::OnDestroy() {
    releaseInstance(this);
}

void ShowAds::references(RefTable& t) {
    t.ref("panel", panel);
    t.ref("imgCreative", imgCreative);
    t.ref("txtCountdown", txtCountdown);
    t.ref("txtKind", txtKind);
    t.ref("btnClose", btnClose);
}

void ShowAds::stamp() {
    timecallshowinter = static_cast<float>(engine().time().time);
}

// ---------------------------------------------------------------- interstitials

void ShowAds::RequestInterstitial() {
    if (isremoveads || !live()) return;
    // A new handle for each round: an answer still under way for the former one can no longer
    // reach this interstitial.
    interstitial = std::make_shared<AdHandle>();
    interstitial->unit = GlobalVariable::interstitialunit;
    loadInterstitial(interstitial);
}

// Shared by the first request, the timed retry and a missed show. It does not test IsLoaded(), so
// callers must, or a loaded handle would be requested again.
void ShowAds::loadInterstitial(const std::shared_ptr<AdHandle>& ad) {
    if (!ad || ad->loading || !primary) return;
    ad->loading = true;
    std::weak_ptr<ActionQueue> queue = ExecuteOnMainThread;
    std::weak_ptr<AdHandle> weakAd = ad;
    primary->load(ad->unit, [this, queue, weakAd](AdLoad r) {
        // The component owns the queue, so a failed lock means it is gone. Members are touched
        // only inside the queued action, which runs from Update, where this is still valid.
        auto q = queue.lock();
        if (!q) return;
        q->enqueue([this, weakAd, r = std::move(r)] {
            auto ad = weakAd.lock();
            if (!ad) return;
            // Cleared before the failure branch, because the retry's loadInterstitial would return
            // at once on a handle still marked as loading.
            ad->loading = false;
            if (ad != interstitial) return;  // an interstitial this component has let go of
            if (r.status == AdLoadStatus::Filled) {
                ad->creative = r.creative;
                HandleInterstitialLoaded();
            } else {
                log::debug(fmt::format("interstitial {}: {}", ad->unit,
                                       r.status == AdLoadStatus::NoFill ? "no fill" : r.error));
                HandleOnAdFailedToLoad();
            }
        });
    });
}

void ShowAds::HandleInterstitialLoaded() {
    log::debug("HandleInterstitialLoaded event received.");
    timeReloadIntersitial = 0;
}

void ShowAds::HandleInterstitialClose() {
    RequestInterstitial();
}

void ShowAds::HandleOnAdFailedToLoad() {
    log::debug("HandleOnAdFailedToLoad event received.");
    StartCoroutine(this, IEReLoadIntersitial());
}

// Waits 5 seconds after the first failure in a row, 10 after the second and 15 from the third on,
// then requests the same handle again. A fill sets the wait back to 0.
Routine ShowAds::IEReLoadIntersitial() {
    timeReloadIntersitial = std::min(timeReloadIntersitial + 5.0f, 15.0f);
    log::debug(fmt::format("interstitial reload in {} s", timeReloadIntersitial));
    co_await WaitForSecondsRealtime(timeReloadIntersitial);
    if (!interstitial || interstitial->IsLoaded()) co_return;
    loadInterstitial(interstitial);
}

void ShowAds::ShowInterstitial() {
    ExecuteOnMainThread->enqueue([this] { interstitialAction(); });
}

void ShowAds::interstitialAction() {
    if (isremoveads) return;
    const float now = static_cast<float>(engine().time().time);
    // With timerad at 30 and the last stamp at 100, a call at 120 returns (20 < 30) and one at 130
    // passes. A negative stamp, which settimeshowad can set, skips the wait.
    if (timecallshowinter >= 0 && now - timecallshowinter < GlobalVariable::timerad) return;
    stamp();  // due: the interval starts again whether or not anything can be shown
    if (!live() || playing_ != Playing::Nothing) return;
    if (interstitial && interstitial->IsLoaded()) {
        // play copies the creative, so the handle can be emptied right after it; otherwise
        // IsLoaded() would stay true and the same creative could be shown twice.
        play(Playing::Interstitial, *interstitial->creative);
        interstitial->creative.reset();
        return;
    }
    engine().analytics().logEvent("interstitial_missed");
    log::debug("Interstitial is not ready yet.");
    if (interstitial && !interstitial->loading) loadInterstitial(interstitial);
    // Shown without asking whether it is ready: a backup with nothing fails its show.
    if (backupDefault_->IsLoaded()) {
        play(Playing::BackupDefault, *backupDefault_->creative);
        backupDefault_->creative.reset();
    } else {
        OnBackupShowFinished(kBackupDefault, BackupResult::Failed);
        LoadBackup(kBackupDefault);
    }
}

// ---------------------------------------------------------------- rewarded videos

void ShowAds::RequestRewardBasedVideo() {
    if (!rewardBasedVideo) {
        rewardBasedVideo = std::make_shared<AdHandle>();
        rewardBasedVideo->unit = GlobalVariable::rewardedvideo;
    }
    if (!rewardBasedEventHandlersSet) rewardBasedEventHandlersSet = true;
    loadRewarded();
}

void ShowAds::ReloadReward() {
    loadRewarded();
}

void ShowAds::loadRewarded() {
    const auto ad = rewardBasedVideo;
    // A request under way, a creative still waiting to be shown or a missing network makes this
    // call do nothing.
    if (!ad || ad->loading || ad->IsLoaded() || !primary) return;
    ad->loading = true;
    std::weak_ptr<ActionQueue> queue = ExecuteOnMainThread;
    primary->load(ad->unit, [queue, ad](AdLoad r) {
        auto q = queue.lock();
        if (!q) return;
        q->enqueue([ad, r = std::move(r)] {
            ad->loading = false;
            if (r.status == AdLoadStatus::Filled) {
                ad->creative = r.creative;
                log::debug("HandleAdLoadedVideoRewarded");
            } else {
                // Not retried until the next request or close.
                log::debug(fmt::format("rewarded video {}: {}", ad->unit,
                                       r.status == AdLoadStatus::NoFill ? "no fill" : r.error));
            }
        });
    });
}

void ShowAds::ShowAd(CallbackEvent e) {
    // Stamped even if the request is refused or finds no ad, so asking for a reward also puts off
    // the next interstitial.
    stamp();
    if (playing_ != Playing::Nothing) {
        // The ad on the panel keeps its own requester's reward.
        log::debug("rewarded ad refused: an ad is playing");
        return;
    }
    // Stored only once no ad is playing, since the running ad's reward is read from this same
    // field when it is granted.
    onSuccessEvent = std::move(e);
    if (rewardBasedVideo && rewardBasedVideo->IsLoaded()) {
        play(Playing::Rewarded, *rewardBasedVideo->creative);
        rewardBasedVideo->creative.reset();
        return;
    }
    loadRewarded();
    if (backupReady(kBackupRewarded)) {
        play(Playing::BackupRewarded, *backupRewarded_->creative);
        backupRewarded_->creative.reset();
        return;
    }
    log::debug("no rewarded video on either network");
}

void ShowAds::HandleAdCloseVideoRewarded() {
    loadRewarded();
    log::debug("HandleAdCloseVideoRewarded");
}

void ShowAds::HandleRewardBasedVideoRewarded() {
    log::debug("HandleRewardBasedVideoRewarded");
    stamp();
    // The event is copied into the action, so a ShowAd call that replaces onSuccessEvent before
    // the next drain does not change who is rewarded.
    ExecuteOnMainThread->enqueue([e = onSuccessEvent] {
        if (!e.empty()) e.Invoke();
    });
}

// ---------------------------------------------------------------- the backup network

bool ShowAds::loading() const {
    for (const auto* ad : {&interstitial, &rewardBasedVideo, &backupDefault_, &backupRewarded_})
        if (*ad && (*ad)->loading) return true;
    return false;
}

bool ShowAds::backupReady(const std::string& placement) const {
    // Any name other than kBackupRewarded selects the default placement.
    const auto& ad = placement == kBackupRewarded ? backupRewarded_ : backupDefault_;
    return live() && ad->IsLoaded();
}

void ShowAds::LoadBackup(const std::string& placement) {
    const auto ad = placement == kBackupRewarded ? backupRewarded_ : backupDefault_;
    if (!backup || ad->loading || ad->IsLoaded()) return;
    ad->loading = true;
    ad->unit = placement;
    std::weak_ptr<ActionQueue> queue = ExecuteOnMainThread;
    backup->load(placement, [queue, ad](AdLoad r) {
        auto q = queue.lock();
        if (!q) return;
        q->enqueue([ad, r = std::move(r)] {
            ad->loading = false;
            if (r.status == AdLoadStatus::Filled)
                ad->creative = r.creative;
            else
                log::debug(fmt::format("backup placement {}: {}", ad->unit,
                                       r.status == AdLoadStatus::NoFill ? "no fill" : r.error));
        });
    });
}

// CloseAd passes Finished only if the countdown ended, so a backup ad closed early leaves through
// Skipped and grants nothing.
void ShowAds::OnBackupShowFinished(const std::string& placement, BackupResult r) {
    switch (r) {
        case BackupResult::Failed:
            log::warn("The ad did not finish due to an error.");
            return;
        case BackupResult::Skipped:
            return;
        case BackupResult::Finished:
            break;
    }
    // Only the rewarded placement earns a reward: a video standing in for a missing interstitial
    // was never asked for by a requester, so it must not grant the last request's reward again.
    if (placement != kBackupRewarded) return;
    stamp();
    ExecuteOnMainThread->enqueue([e = onSuccessEvent] {
        if (!e.empty()) e.Invoke();
    });
}

// ---------------------------------------------------------------- the ad panel

void ShowAds::play(Playing what, const AdCreative& c) {
    playing_ = what;
    creative_ = c;
    started_ = engine().time().unscaledTime;
    // Must be reset for each ad: left true from the one before, it would show the reward as earned
    // and keep refreshPanel from granting it.
    watched_ = false;
    log::debug(fmt::format("ad playing: {} {} ({} s)", kindName(what), c.id, c.seconds));
    if (what == Playing::Rewarded) {
        log::debug("HandleAdOpeningVideoRewarded");
        log::debug("HandleAdStartedVideoRewarded");
    }
    if (imgCreative) {
        auto sprite = std::make_shared<Sprite>();
        sprite->name = c.id;
        sprite->atlas = "ads";
        sprite->imagePath = c.imageFile;
        // A creative of 1280 by 720 gets a sprite size of 12.8 by 7.2.
        sprite->size = {c.width / 100.0f, c.height / 100.0f};
        imgCreative->sprite = sprite;
        imgCreative->preserveAspect = true;
    }
    if (txtKind)
        txtKind->text = (what == Playing::Rewarded || what == Playing::BackupRewarded) ? "Rewarded ad" : "Ad";
    if (panel) panel->setActive(true);
    // Sets the countdown and close button now, not at the next Update. A creative of 0 seconds
    // already counts as watched here.
    refreshPanel();
}

float ShowAds::secondsLeft() const {
    if (playing_ == Playing::Nothing) return 0;
    // A 15 second creative started at 100 has 10.8 seconds left at 104.2; past its end the value
    // stays at 0.
    return std::max(0.0f, creative_.seconds - static_cast<float>(engine().time().unscaledTime - started_));
}

void ShowAds::Update() {
    ExecuteOnMainThread->drain();
    refreshPanel();
}

void ShowAds::refreshPanel() {
    if (playing_ == Playing::Nothing) return;
    const float left = secondsLeft();
    const bool rewarded = playing_ == Playing::Rewarded || playing_ == Playing::BackupRewarded;
    // watched_ lets this run once per ad, so the reward is not queued again on later frames. The
    // primary's reward is granted here with the ad still open; the backup's waits for CloseAd.
    if (left <= 0 && !watched_) {
        watched_ = true;
        if (playing_ == Playing::Rewarded) HandleRewardBasedVideoRewarded();
    }
    if (txtCountdown) {
        // Rounded up, so 10.8 shows as 11 and the last fraction of a second as 1.
        const int whole = static_cast<int>(std::ceil(left));
        if (rewarded)
            txtCountdown->text = watched_ ? "Reward earned" : fmt::format("Reward in {}", whole);
        else
            txtCountdown->text = watched_ ? "Thanks for watching" : fmt::format("Close in {}", whole);
    }
    // A rewarded ad may be closed at any time (forfeiting the reward); an interstitial once played.
    if (btnClose) btnClose->setActive(rewarded || watched_);
}

void ShowAds::CloseAd() {
    // Kept in a local because playing_ is cleared before the log and the switch, which still need
    // the kind.
    const Playing what = playing_;
    if (what == Playing::Nothing) return;
    const bool rewarded = what == Playing::Rewarded || what == Playing::BackupRewarded;
    if (!rewarded && !watched_) return;  // its close button is not there yet
    playing_ = Playing::Nothing;
    if (panel) panel->setActive(false);
    if (imgCreative) imgCreative->sprite = nullptr;
    log::debug(fmt::format("ad closed: {} {}{}", kindName(what), creative_.id,
                           watched_ ? "" : " before its end: nothing granted"));
    switch (what) {
        case Playing::Interstitial:
            HandleInterstitialClose();
            break;
        case Playing::Rewarded:
            HandleAdCloseVideoRewarded();
            break;
        case Playing::BackupDefault:
            OnBackupShowFinished(kBackupDefault, watched_ ? BackupResult::Finished : BackupResult::Skipped);
            LoadBackup(kBackupDefault);
            break;
        case Playing::BackupRewarded:
            OnBackupShowFinished(kBackupRewarded, watched_ ? BackupResult::Finished : BackupResult::Skipped);
            LoadBackup(kBackupRewarded);
            break;
        case Playing::Nothing:
            break;
    }
}

void registerShowAdsComponents(ComponentRegistry& r, UiActions& a) {
    // The loader is empty: the component takes no settings from JSON, and its panel parts are
    // bound through references().
    r.add<ShowAds>([](Component&, const nlohmann::json&, LoadContext&) {});
    // The panel lives in its own scene file, which reaches the single instance.
    bound::onInstance<ShowAds>(a, "CloseAd",
                               [](ShowAds& s, GameObject&, const nlohmann::json&) { s.CloseAd(); });
    // Between screens (the win popup's home and next buttons): an interstitial when it is due.
    bound::onInstance<Bridge>(a, "callshowads",
                              [](Bridge& b, GameObject&, const nlohmann::json&) { b.ShowInterstitial(); });
}

}  // namespace velmora
