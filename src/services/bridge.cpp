/*
 * Passes game events and requests on to analytics, ads and the store, and brings reward answers
 * back. A reward request goes to ShowAds when that is live, otherwise to the engine's ad service,
 * whose answer waits in `answers_` until Update runs it. Purchases are handed with their callback
 * to PurchaseInappHandler. Events meant to be logged once are guarded by preference keys, so they
 * stay silent in later runs too.
 */
#include "services/bridge.h"

#include <fmt/format.h>

#include "platform/ad_service.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/singleton.h"
#include "platform/store_catalogue.h"
#include "platform/util.h"
#include "services/collector.h"
#include "services/purchase_inapp_handler.h"
#include "services/show_ads.h"
#include "state/catalogue.h"
#include "state/global_var.h"
#include "state/global_var_define.h"

namespace velmora {

Bridge* Bridge::instance = nullptr;

void Bridge::Awake() {
    // A bridge that fails to claim the instance stops here and starts no uploads.
    if (!claimInstance(this)) return;
    // Items is static and outlives a bridge, so filling it only when empty keeps prices that were
    // changed earlier.
    if (Items.empty()) Items = DefaultItems();
    // Events logged before this point wait in the journal; the uploads send them too.
    startCollectorUploads(engine());
}
void Bridge::OnDestroy() {
    releaseInstance(this);
}
void Bridge::Update() {
    QueueRemoteConfig.drain();
    // Rewards run here, inside Update, and not in the ad service's callback; an answer therefore
    // waits for the next drain.
    answers_->drain();
}

void Bridge::references(RefTable& t) {
    t.ref("cs", cs);
}

void Bridge::LastLvLoaded(int chapter, int lv) {
    auto& a = engine().analytics();
    a.logEvent(fmt::format("last_chapter_{}_level_{}", chapter, lv));
    a.setUserProperty("last_level_chapter", fmt::format("chapter_{}_lvl_{}", chapter, lv));
}

void Bridge::MaxLvLoaded(int chapter, int lv) {
    auto& a = engine().analytics();
    a.logEvent(fmt::format("max_chapter_{}_level_{}", chapter, lv));
    a.setUserProperty("max_level_chapter", fmt::format("chapter_{}_lvl_{}", chapter, lv));
    // Higher chapters still get the two max-level reports above, but have no guard key and so no
    // reached event.
    if (chapter >= 1 && chapter <= 5) PlayedChapter(chapter);
}

void Bridge::PlayedChapter(int chapter) {
    static const char* const kGuards[] = {
        GlobalVarDefine::CHAPTER_1_LOGGED, GlobalVarDefine::CHAPTER_2_LOGGED,
        GlobalVarDefine::CHAPTER_3_LOGGED, GlobalVarDefine::CHAPTER_4_LOGGED,
        GlobalVarDefine::CHAPTER_5_LOGGED};
    if (chapter < 1 || chapter > 5) return;
    auto& prefs = engine().prefs();
    // The table starts at chapter 1, so chapter 3 uses kGuards[2] and logs af_chapter3_reached.
    // The range test above keeps the subscript inside the five entries.
    const char* guard = kGuards[chapter - 1];
    if (prefs.hasKey(guard)) return;
    prefs.setInt(guard, 1);
    engine().analytics().logEvent(fmt::format("af_chapter{}_reached", chapter));
    log::debug(fmt::format("PlayedChapter{}", chapter));
}

void Bridge::PlayingTime(int chapter, int lv, float time) {
    // The same text names both the event and the user property: chapter 2 level 7 gives
    // timepass_level_chapter_2_lvl_7.
    std::string name = fmt::format("timepass_level_chapter_{}_lvl_{}", chapter, lv);
    auto& a = engine().analytics();
    a.logEvent(name, "time", static_cast<double>(time));
    a.setUserProperty(name, fmt::format("{}", time));
}

void Bridge::GiftComebackReward() {
    if (onGiftComebackReward) onGiftComebackReward();
}

void Bridge::SetNoelPackPrice(float oldPrice, float newPrice) {
    // When `cs` resolves to nothing the price is dropped, not kept for later; the two setters
    // below do the same.
    if (ChapterScript* c = cs.get()) c->SetNoelPackPrice(oldPrice, newPrice);
}

void Bridge::SetAnimalsPackPrice(float oldPrice, float newPrice) {
    if (ChapterScript* c = cs.get()) c->SetAnimalPackPrice(oldPrice, newPrice);
}

void Bridge::SetVehiclePackPrice(float oldPrice, float newPrice) {
    if (ChapterScript* c = cs.get()) c->SetVehiclePackPrice(oldPrice, newPrice);
}

void Bridge::UseHeartInGame(int second) {
    isUseHeart = true;
    isRemoveSpin = false;
    // Zero or a negative value keeps the current time, so UseHeartInGame(0) switches hearts on
    // with the default 299 seconds.
    if (second > 0) timeCDHeart = second;
}

// ---------------------------------------------------------------- rewards and purchases

void Bridge::rewarded(const char* placement, CallbackEvent e) {
    // The ad networks when the build has them; the engine's stand-in otherwise (tests, sim).
    if (ShowAds* ads = ShowAds::Instance(); ads && ads->live()) {
        ads->ShowAd(std::move(e));
        return;
    }
    std::weak_ptr<ActionQueue> queue = answers_;
    // The callback may outlive this call, so it owns a copy of the placement and of `e`. It holds
    // the queue weakly and never touches `this`: once the bridge is destroyed, lock() fails and
    // the answer is dropped.
    engine().ads().showRewarded(placement, [queue, e, placement = std::string(placement)](AdOutcome o) {
        if (o != AdOutcome::Completed) {
            log::debug(fmt::format("rewarded ad {} not completed", placement));
            return;
        }
        if (auto q = queue.lock()) q->enqueue([e] { e.Invoke(); });
    });
}

// The requests from here to FreeTrial differ only in the placement name, which reaches the
// engine's ad service; ShowAds gets just the callback.
void Bridge::HintPressed(CallbackEvent e) {
    rewarded("hint", std::move(e));
}
void Bridge::FreeHintPressed(CallbackEvent e) {
    rewarded("free_hint", std::move(e));
}
void Bridge::FreeHeartPressed(CallbackEvent e) {
    rewarded("free_heart", std::move(e));
}
void Bridge::Free3HeartPressed(CallbackEvent e) {
    rewarded("free_3heart", std::move(e));
}
void Bridge::FreeSpinPressed(CallbackEvent e) {
    rewarded("free_spin", std::move(e));
}
void Bridge::FreeNextDailyBonus(CallbackEvent e) {
    rewarded("next_daily_bonus", std::move(e));
}
void Bridge::FreeNextDailyChallenge(CallbackEvent e) {
    rewarded("next_daily_challenge", std::move(e));
}
void Bridge::FreeTrial(CallbackEvent e) {
    rewarded("trial", std::move(e));
}

std::string Bridge::PackProductId(float newPrice) {
    std::string digits;
    for (char c : shortestDecimal(newPrice)) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                    c == '-';
        if (keep) digits += c;
    }
    return storeCatalogue().packPrefix + digits;
}

void Bridge::Buypack(CallbackEvent e, float newPrice) {
    BuyProduct(std::move(e), PackProductId(newPrice));
}

void Bridge::ShowInterstitial() {
    if (ShowAds* ads = ShowAds::Instance()) ads->ShowInterstitial();
}

void Bridge::CallRemoveAds() {
    // The flag is set on the ShowAds object alone; nothing is stored in the preferences here.
    if (ShowAds* ads = ShowAds::Instance()) ads->isremoveads = true;
}

namespace {
// Coming back from the store's screen resumes the app, which asks for an interstitial: this
// stamp puts that request inside the pacing interval.
void stampBeforeStore(Engine& engine) {
    if (ShowAds* ads = ShowAds::Instance()) ads->settimeshowad(static_cast<float>(engine.time().time));
}
}  // namespace

void Bridge::BuyProduct(CallbackEvent e, const std::string& productId) {
    // Without a handler the request ends in a log line and `e` is never invoked.
    if (!PurchaseInappHandler::mInstance) {
        log::debug(fmt::format("purchase of {}: no purchase handler in the scene", productId));
        return;
    }
    PurchaseInappHandler::mInstance->BuyConsumable(std::move(e), productId);
}

void Bridge::RemoveAdsPressed(CallbackEvent e) {
    // The stamp has to come before the handler opens the store, since the resume it covers follows
    // from that.
    stampBeforeStore(engine());
    if (PurchaseInappHandler::mInstance)
        PurchaseInappHandler::mInstance->BuyNonConsumable(std::move(e), storeCatalogue().removeAds);
}

void Bridge::BuySubscription(CallbackEvent e) {
    stampBeforeStore(engine());
    if (PurchaseInappHandler::mInstance)
        PurchaseInappHandler::mInstance->BuySubscription(std::move(e), storeCatalogue().subscription);
}

void Bridge::RestorePurchasePressed(CallbackEvent e) {
    stampBeforeStore(engine());
    if (PurchaseInappHandler::mInstance) PurchaseInappHandler::mInstance->RestorePurchases(std::move(e));
}

// ---------------------------------------------------------------- hearts and hints

void Bridge::milestone(const char* guard, const char* event, const char* line) {
    auto& prefs = engine().prefs();
    // Only the key's presence counts, not its value. It is written before the event is logged, so
    // later calls end here.
    if (prefs.hasKey(guard)) return;
    prefs.setInt(guard, 1);
    engine().analytics().logEvent(event);
    log::debug(line);
}

void Bridge::HintShowed() {
    // The count lives in GlobalVar, not in the bridge, so a new bridge carries on from it. Every
    // threshold reached is tried again on each call and milestone filters the repeats: on the 7th
    // hint the 3-hint key is normally there already, and only af_7hint_per_session is logged.
    int n = ++GlobalVar::hintShowed;
    if (n >= 3)
        milestone(GlobalVarDefine::THREE_TIME_PER_SESSION, "af_3hint_per_session",
                  "WatchedHint3rdPerSession");
    if (n >= 7)
        milestone(GlobalVarDefine::SEVEN_TIME_PER_SESSION, "af_7hint_per_session",
                  "WatchedHint7rdPerSession");
    if (n >= 10)
        milestone(GlobalVarDefine::TEN_TIME_PER_SESSION, "af_10hint_per_session",
                  "WatchedHint10rdPerSession");
    if (n >= 15)
        milestone(GlobalVarDefine::FIFTEEN_TIME_PER_SESSION, "af_15hint_per_session",
                  "WatchedHint15rdPerSession");
}

void Bridge::HintDisplayed(int chapter, int lv) {
    engine().analytics().logEvent(fmt::format("watched_hint_chapter_{}_lvl_{}", chapter, lv));
}
void Bridge::WatchAdsFree3HeartSuccess() {
    engine().analytics().logEvent("watched_free3heart");
}
void Bridge::WatchAdsFreeHeartsSuccess() {
    engine().analytics().logEvent("watched_freeheart");
}
void Bridge::WatchAdsFreeHintsSucess() {
    engine().analytics().logEvent("watched_freehint");
}

void registerBridgeComponents(ComponentRegistry& r) {
    r.add<Bridge>([](Component& c, const nlohmann::json& j, LoadContext&) {
        auto& b = static_cast<Bridge&>(c);
        // The only field read from content; when it is absent the current value stays. The heart
        // time and `isRemoveSpin` start from the class defaults.
        b.isUseHeart = jsonValue(j, "isUseHeart", b.isUseHeart);
    });
}

}  // namespace velmora
