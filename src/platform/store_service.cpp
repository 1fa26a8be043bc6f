/*
 * Plays the part of a store: it keeps the catalogue and listener, and passes purchases to
 * `answers`, whose callback reports the outcome. That callback may run on another thread, so
 * mutex_ guards the listener and the sales count. A purchase answered before initialize() finds
 * empty callbacks and is reported to nobody.
 */
#include "platform/store_service.h"

#include <fmt/format.h>

namespace velmora {

void StandInStore::initialize(std::vector<ProductDefinition> catalogue, StoreListener listener) {
    std::vector<StoreProduct> products;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        catalogue_ = std::move(catalogue);
        listener_ = std::move(listener);
        for (const ProductDefinition& d : catalogue_)
            products.push_back({d, true, d.id, "", "USD", 0, "", "", ""});
    }
    // Called with the lock released, since a listener that calls product() would otherwise
    // deadlock.
    if (listener_.initialized) listener_.initialized(std::move(products));
}

// Never empty: an unknown id comes back as a default, consumable definition, and purchase()
// dereferences the result relying on that.
std::optional<StoreProduct> StandInStore::product(const std::string& id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    StoreProduct p;
    p.definition.id = id;
    for (const ProductDefinition& d : catalogue_)
        if (d.id == id) p.definition = d;
    p.localizedTitle = id;
    return p;
}

void StandInStore::purchase(const std::string& productId) {
    answers.request(productId, [this, productId](PurchaseOutcome o) {
        // Must come before the lock below, because product() takes the same non-recursive mutex.
        StoreProduct p = *product(productId);
        StoreListener listener;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            listener = listener_;
            if (o == PurchaseOutcome::Purchased) {
                ReceiptSale sale;
                sale.productId = productId;
                // Incremented under the lock, so orders get distinct ids: STANDIN.1, then
                // STANDIN.2.
                sale.orderId = fmt::format("STANDIN.{}", ++sales_);
                sale.purchaseTime = std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count();
                p.transactionID = sale.orderId;
                p.receipt = makeReceipt(key_, sale);
            }
        }
        if (o == PurchaseOutcome::Purchased) {
            if (listener.processPurchase) listener.processPurchase(std::move(p));
        } else if (listener.purchaseFailed) {
            listener.purchaseFailed(std::move(p),
                                    o == PurchaseOutcome::Cancelled ? "UserCancelled" : "PaymentDeclined");
        }
    });
}

}  // namespace velmora
