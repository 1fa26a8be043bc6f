// The store as the game sees it: initialised with the products the game sells, it answers with
// what the player may buy (and the receipts of what they own), sells a product on request and
// gives back past purchases. Every answer goes to the listener and may come on any thread.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/receipts.h"
#include "platform/stand_in_service.h"

namespace velmora {

enum class PurchaseOutcome { Purchased, Cancelled, Failed };

enum class ProductType { Consumable, NonConsumable, Subscription };

struct ProductDefinition {
    std::string id;
    ProductType type = ProductType::Consumable;
    // Store name ("GooglePlay", "AppleAppStore") -> the identifier registered there; a store not
    // named uses `id`.
    std::map<std::string, std::string> storeIds;
    std::string storeSpecificId(const std::string& store) const {
        auto it = storeIds.find(store);
        return it == storeIds.end() ? id : it->second;
    }
};

struct StoreProduct {
    ProductDefinition definition;
    bool availableToPurchase = true;
    std::string localizedTitle;
    std::string localizedDescription;
    std::string isoCurrencyCode = "USD";
    double localizedPrice = 0;
    std::string localizedPriceString;
    std::string transactionID;  // of the purchase the receipt is for
    std::string receipt;        // empty: none (receipts: platform/receipts.h)
};

struct StoreListener {
    std::function<void(std::vector<StoreProduct>)> initialized;
    std::function<void(std::string reason)> initializeFailed;
    std::function<void(StoreProduct)> processPurchase;  // bought or restored; always completed
    std::function<void(StoreProduct, std::string reason)> purchaseFailed;
};

class StoreService {
public:
    virtual ~StoreService() = default;
    virtual void initialize(std::vector<ProductDefinition> catalogue, StoreListener listener) = 0;
    // A product the store offers, once initialised.
    virtual std::optional<StoreProduct> product(const std::string& id) const = 0;
    virtual void purchase(const std::string& productId) = 0;
    // Whether this platform gives back past purchases; its name for the diagnostic line when not.
    virtual bool canRestore() const = 0;
    virtual std::string platformName() const = 0;
    // Past non-consumables and subscriptions arrive through processPurchase, then `done`.
    virtual void restoreTransactions(std::function<void(bool)> done) = 0;
    // The public key (PEM) this store signs its receipts with: what a build trusts when its own
    // key setting is empty.
    virtual std::string receiptPublicKey() = 0;
};

// The store of a build without a store (platform/stand_in_service.h): it offers any product asked
// for, every purchase waits for an answer, and a bought one comes with a receipt signed by a key
// pair of its own, made when it is.
class StandInStore : public StoreService {
public:
    void initialize(std::vector<ProductDefinition> catalogue, StoreListener listener) override;
    std::optional<StoreProduct> product(const std::string& id) const override;
    void purchase(const std::string& productId) override;
    bool canRestore() const override { return false; }
    std::string platformName() const override { return "StandIn"; }
    void restoreTransactions(std::function<void(bool)> done) override { done(false); }
    std::string receiptPublicKey() override { return key_.publicPem(); }

private:
    mutable std::mutex mutex_;
    std::vector<ProductDefinition> catalogue_;
    StoreListener listener_;
    ReceiptKey key_ = ReceiptKey::generate();
    int sales_ = 0;

public:
    // Last member: destroyed first, so no answer thread outlives what it reads.
    StandInAnswers<PurchaseOutcome> answers;
};

}  // namespace velmora
