// The one door from game code to the outside services: analytics events in game terms.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/action_queue.h"
#include "platform/callback_event.h"
#include "platform/object.h"
#include "platform/routine.h"

namespace velmora {

class ComponentRegistry;
class UiActions;

class ChapterScript;

// One entry of the store price table.
struct PriceItem {
    std::string itemID;
    int index = 0;
    float Price = 0;
    std::string PriceString;
    double usdprice = 0;  // Price widened, as the attribution service is told
};

class Bridge : public ComponentOf<Bridge> {
public:
    static constexpr const char* kTypeName = "Bridge";
    static Bridge* instance;

    Ref<ChapterScript> cs;
    ActionQueue QueueRemoteConfig;
    bool isRemoveSpin = true;
    int timeCDHeart = 299;  // seconds
    bool isUseHeart = false;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void references(RefTable& t) override;

    void LastLvLoaded(int chapter, int lv);
    void MaxLvLoaded(int chapter, int lv);
    void PlayedChapter(int chapter);  // PlayedChapter1 .. PlayedChapter5
    void PlayingTime(int chapter, int lv, float time);
    void UseHeartInGame(int second);
    // The pack offers' prices from the remote configuration, on the chapter script `cs`.
    void SetNoelPackPrice(float oldPrice, float newPrice);
    void SetAnimalsPackPrice(float oldPrice, float newPrice);
    void SetVehiclePackPrice(float oldPrice, float newPrice);
    // The comeback reward and its reminder notifications (the remote configuration's "is_gift"):
    // runs the hook the notification service sets when it wakes, above this layer.
    void GiftComebackReward();
    std::function<void()> onGiftComebackReward;

    // --- reward requests: a rewarded ad; `e` is invoked once, from this bridge's main-thread
    // queue, when the ad was watched to the end. A skipped or failed ad grants nothing.
    void HintPressed(CallbackEvent e);
    void FreeHintPressed(CallbackEvent e);
    void FreeHeartPressed(CallbackEvent e);
    void Free3HeartPressed(CallbackEvent e);
    void FreeSpinPressed(CallbackEvent e);
    void FreeNextDailyBonus(CallbackEvent e);
    void FreeNextDailyChallenge(CallbackEvent e);
    void FreeTrial(CallbackEvent e);

    // An interstitial, when the pacing allows one (services/show_ads.h).
    void ShowInterstitial();
    // No further interstitial in this run (after a remove-ads or restore grant).
    void CallRemoveAds();

    // --- purchases (services/purchase_inapp_handler.h): `e` is invoked once, from the handler's
    // main-thread queue, when the store reports the product bought with a receipt that verifies.
    // A pack at `newPrice`: the catalogue's pack prefix + the price's digits.
    void Buypack(CallbackEvent e, float newPrice);
    void BuyProduct(CallbackEvent e, const std::string& productId);
    static std::string PackProductId(float newPrice);
    // The catalogue's remove-ads and subscription products; a restore of past purchases.
    void RemoveAdsPressed(CallbackEvent e);
    void BuySubscription(CallbackEvent e);
    void RestorePurchasePressed(CallbackEvent e);
    // Set by the controller's subscription check: invoked once when the store, at start-up, holds
    // an active subscription, resp. answered and holds none.
    CallbackEvent eventchecksubscription;
    CallbackEvent eventsubscriptionended;

    // --- analytics of hearts and hints
    void HintShowed();  // the once-per-installation hint milestones
    void HintDisplayed(int chapter, int lv);
    void WatchAdsFree3HeartSuccess();
    void WatchAdsFreeHeartsSuccess();
    void WatchAdsFreeHintsSucess();

    // --- analytics of the other subsystems (bridge_analytics.cpp)
    void Active5DPerWeek();
    void Active7DPerWeek();
    void Active10DPerTwoWeek();
    void Active3DConsecutive();
    void Active5DConsecutive();
    void Active3rdPerDay();
    void Active5rdPerDay();
    void Active7rdPerDay();
    void Play5Min();
    void Play10Min();
    void Play15Min();
    void Play20Min();
    void PurchaseSubcriptionSuccess();
    void PurchaseChristmasSuccess(float price);
    void PurchaseAnimalSuccess(float price);
    void PurchaseVehicleSuccess(float price);
    void PictureRoomPressed();
    void WatchAdsFreeSpinSuccess();
    void WatchAdsFreeNextDailyChallengeSuccess();
    void WatchAdsFreeNextDailyBonusSuccess();
    void WatchAdsFreeTrialSuccess();

    // The played-time milestones: checks 5, 15, 30 and 50 minutes of game time after the start
    // (each wait follows the one before), each reported once per installation.
    void LoggingPlayedTime();
    Routine WaitForLogging();

    // --- price table, social links, rating
    static std::vector<PriceItem> Items;
    static std::vector<PriceItem> DefaultItems();
    // Changes the price of the first entry with that id; `oldPrice` is not used.
    static void SetPriceItem(const std::string& itemID, float newPrice, const std::string& newPriceString,
                             float oldPrice);
    void RatePressed(CallbackEvent e);
    void RemoveSpinCase();
    void FacebookBtnPressed();
    void InstagramBtnPressed();
    void LikeBtnPressed();
    void ShareBtnPressed();

private:
    void rewarded(const char* placement, CallbackEvent e);
    void milestone(const char* guard, const char* event, const char* line);
    // Answers of the ad and store services, posted from their threads. Shared so that an answer
    // arriving after the bridge is gone is dropped rather than posted into freed memory.
    std::shared_ptr<ActionQueue> answers_ = std::make_shared<ActionQueue>();
};

// Content loader of Bridge.
void registerBridgeComponents(ComponentRegistry& r);
// The bridge's operations content binds to buttons (the social buttons), on any object.
void registerBridgeActions(UiActions& a);

}  // namespace velmora
