// The sandbox store: a store a desktop build can ship without an account anywhere. It sells the
// products of the catalogue setting (platform/store_catalogue.h); each purchase waits on its
// store sheet (product, price, Buy / Cancel) until the player, a sim script or a test answers;
// a sale gets a receipt signed with the sandbox's key pair, made on first use and kept in its
// folder with the ledger of sales, so owned products and subscriptions survive restarts and
// come back on restore. Subscriptions last their period on the game's clock.
//
// Answers reach the listener on a thread of the store's own, as a real store's would, before the
// call that caused them returns.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/store_catalogue.h"
#include "platform/store_service.h"

namespace velmora {

class SandboxStore : public StoreService {
public:
    // `now`: the game clock's toEpochSeconds (platform/time.h); read on the caller's thread only.
    SandboxStore(std::string dir, StoreCatalogue catalogue, std::function<std::int64_t()> now);
    ~SandboxStore() override;

    void initialize(std::vector<ProductDefinition> catalogue, StoreListener listener) override;
    std::optional<StoreProduct> product(const std::string& id) const override;
    void purchase(const std::string& productId) override;
    bool canRestore() const override { return true; }
    std::string platformName() const override { return "Sandbox"; }
    void restoreTransactions(std::function<void(bool)> done) override;
    std::string receiptPublicKey() override;

    // --- the store sheet
    struct Request {
        std::string productId;
        std::string title;
        std::string description;
        std::string priceText;
    };
    // The purchase the sheet shows: the oldest one waiting.
    std::optional<Request> waiting() const;
    // Settles it (false when none waits): Purchased sells it, the others fail it.
    bool answer(PurchaseOutcome outcome);

    // What the ledger holds (tests and the sheet's diagnostics).
    struct Sale {
        std::string orderId;
        std::string productId;
        std::int64_t purchaseTime = 0;
        std::optional<std::int64_t> expiryTime;
        std::string receipt;
    };
    std::vector<Sale> sales() const;
    // Why the last key or ledger operation failed; empty when none did.
    std::string lastError() const;

private:
    StoreProduct productOf(const CatalogueProduct& p) const;  // under mutex_
    bool owned(const std::string& id) const;                  // under mutex_
    const Sale* latestSale(const std::string& id) const;      // under mutex_
    const ReceiptKey* key();                                  // under mutex_
    void loadLedger();
    bool saveLedger();  // under mutex_
    // Runs `fn` on a thread of the store's own, and waits for it.
    void post(std::function<void()> fn);

    std::string dir_;
    StoreCatalogue catalogue_;
    std::function<std::int64_t()> now_;
    mutable std::mutex mutex_;
    std::vector<std::string> offered_;  // ids the game registered that the catalogue has
    bool initialized_ = false;
    StoreListener listener_;
    std::optional<ReceiptKey> key_;
    std::vector<Sale> sales_;
    int nextOrder_ = 1;
    std::deque<std::string> waiting_;
    std::string error_;
};

class Engine;

// The sandbox store of this engine: in storeSettings().sandboxDir (default "<data dir>/sandbox-store";
// keys and ledger in memory without a data dir), selling the catalogue setting, on the engine's clock.
std::unique_ptr<SandboxStore> makeSandboxStore(Engine& e);

}  // namespace velmora
