/*
 * Runs in-app purchases between the game's buttons and the platform store. Start hands the store a
 * listener whose answers are queued and then handled in Update, so the state here changes on the
 * main thread. A request stores its callback and product id first; a later answer is matched
 * against that id, and the callback runs only once the receipt verifies. A restore also lets the
 * remove-ads product through. The first successful initialisation also works out whether a
 * subscription is running and tells the Bridge.
 */
#include "services/purchase_inapp_handler.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/receipts.h"
#include "platform/resources.h"
#include "platform/store_catalogue.h"
#include "services/bridge.h"

namespace velmora {

using nlohmann::json;

// Set by the first Awake and cleared when that same component is destroyed.
PurchaseInappHandler* PurchaseInappHandler::mInstance = nullptr;

namespace {
// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char holds for non-ASCII bytes on many platforms.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
const char* yesNo(bool b) {
    return b ? "True" : "False";
}
}  // namespace

// The first component to wake keeps the role; a later copy asks the scene to destroy its whole
// game object and leaves mInstance alone.
void PurchaseInappHandler::Awake() {
    if (mInstance && mInstance != this) {
        engine().scene().destroy(gameObject());
        return;
    }
    mInstance = this;
}

void PurchaseInappHandler::OnDestroy() {
    // A destroyed duplicate must not clear the pointer to the component that is still in charge.
    if (mInstance == this) mInstance = nullptr;
}

void PurchaseInappHandler::Start() {
    // A duplicate stops here, so it never registers a second listener with the store.
    if (mInstance != this) return;
    if (!initialized_) InitializePurchasing();
}

void PurchaseInappHandler::Update() {
    // Store answers take effect here and nowhere else; until this runs, a finished purchase is
    // only a queued job.
    answers_->drain();
}

std::int64_t PurchaseInappHandler::now() const {
    // The cast is there to call engine() from a const method. The time comes from the game clock,
    // the same scale the subscription dates are compared on.
    return toEpochSeconds(const_cast<PurchaseInappHandler*>(this)->engine().clock().now());
}

void PurchaseInappHandler::InitializePurchasing() {
    if (IsInitialized()) return;
    std::weak_ptr<ActionQueue> queue = answers_;
    Ref<PurchaseInappHandler> self(this);
    // Each answer is handed to the main thread; there it finds this component, or nothing.
    auto onMain = [queue, self](std::function<void(PurchaseInappHandler&)> fn) {
        // Locking keeps the queue alive while the job is added, even if the component goes away at
        // that moment on another thread.
        if (auto q = queue.lock())
            q->enqueue([self, fn = std::move(fn)] {
                // Tested when the job runs rather than when it is posted, since the component can
                // disappear in between.
                if (self) fn(*self.get());
            });
    };
    StoreListener l;
    l.initialized = [onMain](std::vector<StoreProduct> products) {
        // The lambda is mutable so that the captured list can be moved on to OnInitialized instead
        // of copied.
        onMain([products = std::move(products)](PurchaseInappHandler& h) mutable {
            h.OnInitialized(std::move(products));
        });
    };
    l.initializeFailed = [onMain](std::string reason) {
        onMain([reason](PurchaseInappHandler& h) { h.OnInitializeFailed(reason); });
    };
    l.processPurchase = [onMain](StoreProduct p) {
        onMain([p = std::move(p)](PurchaseInappHandler& h) { h.ProcessPurchase(p); });
    };
    l.purchaseFailed = [onMain](StoreProduct p, std::string reason) {
        onMain([p = std::move(p), reason](PurchaseInappHandler& h) { h.OnPurchaseFailed(p, reason); });
    };
    engine().store().initialize(storeCatalogue().definitions(), std::move(l));
}

// ---------------------------------------------------------------- requests

void PurchaseInappHandler::request(CallbackEvent e, const std::string& namesku) {
    // Both fields are set before the purchase starts, because ProcessPurchase compares the
    // answer's id with kProductID and then invokes onSuccessEvent. They stay set when BuyProductID
    // refuses the request.
    onSuccessEvent = std::move(e);
    kProductID = namesku;
    BuyProductID(namesku);
}

// The three Buy methods do the same thing. None checks the product's type against its own name;
// the catalogue definitions given to the store carry the type.
void PurchaseInappHandler::BuyConsumable(CallbackEvent e, const std::string& namesku) {
    request(std::move(e), namesku);
}
void PurchaseInappHandler::BuyNonConsumable(CallbackEvent e, const std::string& namesku) {
    request(std::move(e), namesku);
}
void PurchaseInappHandler::BuySubscription(CallbackEvent e, const std::string& namesku) {
    request(std::move(e), namesku);
}

// Starts the purchase without touching kProductID or onSuccessEvent, so a direct caller keeps
// those of the previous request. A refusal is only logged and the caller gets no result; the
// outcome of a started purchase arrives later through ProcessPurchase or OnPurchaseFailed.
void PurchaseInappHandler::BuyProductID(const std::string& productId) {
    if (!IsInitialized()) {
        log::debug("BuyProductID FAIL. Not initialized.");
        return;
    }
    auto product = engine().store().product(productId);
    if (!product || !product->availableToPurchase) {
        log::debug(
            "BuyProductID: FAIL. Not purchasing product, either is not found or is not available for "
            "purchase");
        return;
    }
    log::debug(fmt::format("Purchasing product asychronously: '{}'", product->definition.id));
    engine().store().purchase(product->definition.id);
}

// Replaces the callback but leaves kProductID as it was. A restored product therefore need not
// match the last request: ProcessPurchase recognises it by the restoring_ flag and the catalogue's
// remove-ads id.
void PurchaseInappHandler::RestorePurchases(CallbackEvent e) {
    onSuccessEvent = std::move(e);
    if (!IsInitialized()) {
        log::debug("RestorePurchases FAIL. Not initialized.");
        return;
    }
    StoreService& store = engine().store();
    if (!store.canRestore()) {
        log::debug("RestorePurchases FAIL. Not supported on this platform. Current = " +
                   store.platformName());
        return;
    }
    log::debug("RestorePurchases started ...");
    // Raised before the store is asked, so purchases handled from now until the queued result
    // below runs count as restored.
    restoring_ = true;
    std::weak_ptr<ActionQueue> queue = answers_;
    Ref<PurchaseInappHandler> self(this);
    store.restoreTransactions([queue, self](bool result) {
        if (auto q = queue.lock())
            q->enqueue([self, result] {
                log::debug(
                    fmt::format("RestorePurchases continuing: {}. If no further messages, no purchases "
                                "available to restore.",
                                yesNo(result)));
                // Both results end the restore, success or not.
                if (self) self->restoring_ = false;
            });
    });
}

// ---------------------------------------------------------------- receipts

const std::string& PurchaseInappHandler::trustedKey() {
    // The key is settled on first use and kept for the life of this component, so a later change
    // of the setting has no effect on it.
    if (!trustedKey_) {
        const std::string& file = storeSettings().publicKeyFile;
        if (file.empty()) {
            trustedKey_ = engine().store().receiptPublicKey();
        } else {
            std::ifstream in(file);
            std::ostringstream s;
            if (in) s << in.rdbuf();
            if (!in) log::warn("store: the receipt key " + file + " cannot be read; no receipt will verify");
            // Stored even when the file could not be read: the warning appears once and the file
            // is not tried again.
            trustedKey_ = s.str();
        }
    }
    return *trustedKey_;
}

// A genuine signature is not enough. The signed product id must also match, or the receipt of one
// product could unlock another, and 0 is the only purchase state accepted.
bool PurchaseInappHandler::receiptVerifies(const StoreProduct& product) {
    auto sale = verifiedSale(product.receipt, trustedKey());
    return sale && sale->productId == product.definition.id && sale->purchaseState == 0;
}

// Unlike receiptVerifies, this does not reject other purchase states; they come back with
// isSubscribed false. For a purchase at 1000 that expires at 1600, t = 1400 gives 200 seconds
// remaining, while t = 1600 already counts as expired with 0 remaining.
std::optional<SubscriptionInfo> PurchaseInappHandler::subscriptionInfo(const StoreProduct& product,
                                                                       std::int64_t t) {
    auto sale = verifiedSale(product.receipt, trustedKey());
    if (!sale || sale->productId != product.definition.id) return std::nullopt;
    SubscriptionInfo i;
    i.productId = sale->productId;
    i.purchaseDate = sale->purchaseTime;
    // Without an expiry time the purchase time stands in, so such a sale counts as expired from
    // the moment it was bought.
    i.expireDate = sale->expiryTime.value_or(sale->purchaseTime);
    i.isSubscribed = sale->purchaseState == 0;
    i.isExpired = t >= i.expireDate;
    i.isFreeTrial = sale->freeTrial;
    i.remainingSeconds = std::max<std::int64_t>(0, i.expireDate - t);
    return i;
}

// Looks only at the receipt's shape, not its signature; OnInitialized calls subscriptionInfo
// afterwards for that. A GooglePlay receipt is JSON nested in strings: Payload holds text with a
// "json" field, which holds text with "developerPayload", which is parsed once more.
bool PurchaseInappHandler::checkIfProductIsAvailableForSubscriptionManager(const std::string& receipt) {
    // With exceptions turned off, malformed text gives a discarded value that is not an object, so
    // it falls into the refusal below instead of throwing.
    const json r = json::parse(receipt, nullptr, false);
    if (!r.is_object() || !r.contains("Store") || !r.contains("Payload")) {
        log::debug("The product receipt does not contain enough information");
        return false;
    }
    if (r["Payload"].is_null()) return false;
    const std::string store = r["Store"].is_string() ? r["Store"].get<std::string>() : std::string();
    // Only GooglePlay receipts are opened further. The three other listed stores pass as they are,
    // and an unknown or non-text store name is refused.
    if (store != "GooglePlay")
        return store == "AppleAppStore" || store == "AmazonApps" || store == "MacAppStore";
    // A value that is not a string becomes a null json here and fails the object test below, where
    // get would have thrown. The two deeper levels do the same.
    const json payload =
        r["Payload"].is_string() ? json::parse(r["Payload"].get<std::string>(), nullptr, false) : json();
    if (!payload.is_object() || !payload.contains("json")) {
        log::debug("The product receipt does not contain enough information, the 'json' field is missing");
        return false;
    }
    const json data = payload["json"].is_string()
                          ? json::parse(payload["json"].get<std::string>(), nullptr, false)
                          : json();
    if (!data.is_object() || !data.contains("developerPayload")) {
        log::debug(
            "The product receipt does not contain enough information, the 'developerPayload' field is "
            "missing");
        return false;
    }
    const json dev = data["developerPayload"].is_string()
                         ? json::parse(data["developerPayload"].get<std::string>(), nullptr, false)
                         : json();
    // Only the presence of the two fields counts; their values are not read.
    if (dev.is_object() && dev.contains("is_free_trial") && dev.contains("has_introductory_price_trial"))
        return true;
    log::debug(
        "The product receipt does not contain enough information, the product is not purchased using 1.19 or "
        "later");
    return false;
}

// ---------------------------------------------------------------- listener

void PurchaseInappHandler::OnInitialized(std::vector<StoreProduct> products) {
    log::debug("OnInitialized: PASS");
    products_ = std::move(products);
    // Set before the Bridge events below, so a handler that starts a purchase from one of them
    // gets past IsInitialized.
    initialized_ = true;
    log::debug("Available items:");
    // Read once, so every product is judged at the same moment.
    const std::int64_t t = now();
    bool active = false;
    for (const StoreProduct& p : products_) {
        if (!p.availableToPurchase) continue;
        log::debug(fmt::format("{} - {} - {} - {} - {} - {} - {}", p.localizedTitle, p.localizedDescription,
                               p.isoCurrencyCode, p.localizedPrice, p.localizedPriceString, p.transactionID,
                               p.receipt));
        if (p.receipt.empty()) {
            log::debug("the product should have a valid receipt");
            continue;
        }
        if (p.definition.type != ProductType::Subscription) {
            log::debug("the product is not a subscription product");
            continue;
        }
        if (!checkIfProductIsAvailableForSubscriptionManager(p.receipt)) {
            log::debug(
                "This product is not available for SubscriptionManager class, only products that are "
                "purchase by "
                "1.19+ SDK can use this class.");
            continue;
        }
        // Only what the trusted key signed counts: a receipt that does not verify grants nothing.
        auto info = subscriptionInfo(p, t);
        if (!info) {
            log::debug(fmt::format("the receipt of {} does not verify", p.definition.id));
            continue;
        }
        log::debug("product id is: " + info->productId);
        log::debug(fmt::format("purchase date is: {}", info->purchaseDate));
        log::debug(fmt::format("subscription next billing date is: {}", info->expireDate));
        log::debug(fmt::format("is subscribed? {}", yesNo(info->isSubscribed)));
        log::debug(fmt::format("is expired? {}", yesNo(info->isExpired)));
        log::debug(fmt::format("is cancelled? {}", yesNo(info->isCancelled)));
        log::debug(fmt::format("product is in free trial peroid? {}", yesNo(info->isFreeTrial)));
        log::debug(fmt::format("product is auto renewing? {}", yesNo(info->isAutoRenewing)));
        log::debug(fmt::format("subscription remaining valid time until next billing date is: {}",
                               info->remainingSeconds));
        log::debug("is this product in introductory price period? False");
        log::debug("the product introductory localized price is: ");
        log::debug("the product introductory price period is: ");
        log::debug("the number of product introductory price period cycles is: 0");
        // One qualifying product is enough; a later one cannot turn the result back.
        active = active || info->isFreeTrial || (info->isSubscribed && t < info->expireDate);
    }
    // Without a Bridge the products and the initialised state are kept, but no subscription event
    // is sent.
    Bridge* b = Bridge::instance;
    if (!b) return;
    if (active) {
        if (!b->eventchecksubscription.empty()) b->eventchecksubscription.Invoke();
    } else if (!b->eventsubscriptionended.empty()) {
        // The store answered and holds no running subscription: one bought earlier has ended.
        b->eventsubscriptionended.Invoke();
    }
}

// initialized_ stays false, so purchases and restores go on being refused unless an initialisation
// succeeds.
void PurchaseInappHandler::OnInitializeFailed(const std::string& error) {
    log::debug("OnInitializeFailed InitializationFailureReason:" + error);
}

void PurchaseInappHandler::ProcessPurchase(const StoreProduct& product) {
    const std::string& id = product.definition.id;
    // Comes before everything else, so an answer with a bad receipt neither runs the callback nor
    // reports an event.
    if (!receiptVerifies(product)) {
        log::debug(fmt::format("ProcessPurchase: FAIL. The receipt of '{}' does not verify", id));
        return;
    }
    const StoreCatalogue& catalogue = storeCatalogue();
    // A restore gives back what the restore button grants: the remove-ads product.
    const bool restored = restoring_ && !catalogue.removeAds.empty() && id == catalogue.removeAds;
    // A verified product that is neither the last one requested nor a restored remove-ads does not
    // run the callback, which belongs to a different request.
    if (id == kProductID || restored) {
        log::debug(fmt::format("ProcessPurchase: PASS. Product: '{}'", id));
        if (!onSuccessEvent.empty()) onSuccessEvent.Invoke();
        // The receipt has verified, so it carries the purchase data and signature the
        // attribution event reports.
        for (const CatalogueProduct& c : catalogue.products)
            if (lower(c.definition.id) == lower(kProductID)) {
                // The price passes through float, so 0.99 is reported as about 0.9900000095.
                engine().analytics().logEvent("af_purchase", "price",
                                              static_cast<double>(static_cast<float>(c.price)));
                // Ids are compared without regard to case, and stopping at the first match keeps
                // this to one event per answer.
                break;
            }
    }
    if (const CatalogueProduct* c = catalogue.find(kProductID); c && !c->event.empty())
        engine().analytics().logEvent(c->event);
}

// Only logs: the stored callback and product id stay until the next request replaces them.
void PurchaseInappHandler::OnPurchaseFailed(const StoreProduct& product, const std::string& failureReason) {
    log::debug(fmt::format("OnPurchaseFailed: FAIL. Product: '{}', PurchaseFailureReason: {}",
                           product.definition.storeSpecificId(engine().store().platformName()),
                           failureReason));
}

// The loader is empty because this component takes nothing from its scene content.
void registerPurchaseComponents(ComponentRegistry& r) {
    r.add<PurchaseInappHandler>([](Component&, const nlohmann::json&, LoadContext&) {});
}

}  // namespace velmora
