// The store side of the game: initialises the store with the catalogue setting, starts purchases
// and restores, checks each answer's receipt before it grants, and finds out at start-up whether
// the player holds an active subscription. What a purchase gives is only the callback of the
// button that asked for it.
//
// Store answers may come on any thread; they are handed to this component's main-thread queue
// and handled in its Update.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/action_queue.h"
#include "platform/callback_event.h"
#include "platform/object.h"
#include "platform/store_service.h"

namespace velmora {

class ComponentRegistry;

// What a subscription's receipt says at a given time. The tri-state answers of a store SDK are
// plain booleans here: the sandbox answers every one.
struct SubscriptionInfo {
    std::string productId;
    std::int64_t purchaseDate = 0;  // the game clock's toEpochSeconds
    std::int64_t expireDate = 0;
    bool isSubscribed = false;
    bool isExpired = false;
    bool isCancelled = false;
    bool isFreeTrial = false;
    bool isAutoRenewing = false;
    std::int64_t remainingSeconds = 0;
};

class PurchaseInappHandler : public ComponentOf<PurchaseInappHandler> {
public:
    static constexpr const char* kTypeName = "PurchaseInappHandler";
    static PurchaseInappHandler* mInstance;

    // Product of the last purchase request of this run.
    std::string kProductID = "consumable";
    // Callback of the last purchase or restore request; replaced by every request.
    CallbackEvent onSuccessEvent;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    bool IsInitialized() const { return initialized_; }
    void InitializePurchasing();
    void BuyConsumable(CallbackEvent e, const std::string& namesku);
    void BuyNonConsumable(CallbackEvent e, const std::string& namesku);
    void BuySubscription(CallbackEvent e, const std::string& namesku);
    void BuyProductID(const std::string& productId);
    void RestorePurchases(CallbackEvent e);
    bool checkIfProductIsAvailableForSubscriptionManager(const std::string& receipt);

    // The store listener's calls (main thread).
    void OnInitialized(std::vector<StoreProduct> products);
    void OnInitializeFailed(const std::string& error);
    void ProcessPurchase(const StoreProduct& product);
    void OnPurchaseFailed(const StoreProduct& product, const std::string& failureReason);

    // The subscription a verified receipt shows at `now` (toEpochSeconds); nullopt when
    // the receipt does not verify or is not this product's.
    std::optional<SubscriptionInfo> subscriptionInfo(const StoreProduct& product, std::int64_t now);
    // The key receipts must be signed with (storeSettings().publicKeyFile, else the store's own).
    const std::string& trustedKey();

private:
    void request(CallbackEvent e, const std::string& namesku);
    bool receiptVerifies(const StoreProduct& product);
    std::int64_t now() const;

    bool initialized_ = false;
    bool restoring_ = false;
    std::vector<StoreProduct> products_;
    std::optional<std::string> trustedKey_;
    // Answers of the store, posted from its threads. Shared so an answer arriving after this
    // component is gone is dropped rather than posted into freed memory.
    std::shared_ptr<ActionQueue> answers_ = std::make_shared<ActionQueue>();
};

void registerPurchaseComponents(ComponentRegistry& r);

}  // namespace velmora
