/*
 * Sells catalogue products locally: purchase() only queues a request, waiting() shows the oldest,
 * and answer() settles it, on a sale signing a receipt and saving it in the ledger. initialize()
 * has to come first, since purchases and lookups are refused for ids it has not registered. Shared
 * state sits under mutex_. The methods that report to the listener copy what it needs under the
 * lock and release it before post(), so a callback may call the store again.
 */
#include "platform/sandbox_store.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/log.h"

namespace velmora {

using nlohmann::json;

namespace {
constexpr std::int64_t kDay = 86400;
}

SandboxStore::SandboxStore(std::string dir, StoreCatalogue catalogue, std::function<std::int64_t()> now)
    : dir_(std::move(dir)), catalogue_(std::move(catalogue)), now_(std::move(now)) {
    // No lock is needed: no other thread can know the object yet.
    loadLedger();
}

SandboxStore::~SandboxStore() = default;

// The answer comes from a thread of its own, as a real store's does, and has been handed over by
// the time the request returns: a sim script or test sees it land in a known frame.
void SandboxStore::post(std::function<void()> fn) {
    // mutex_ must not be held here: the callback may call the store from the new thread while this
    // one waits in join(), and the lock would never come free. An exception leaving fn ends the
    // program, as in any std::thread.
    std::thread(std::move(fn)).join();
}

// ---------------------------------------------------------------- ledger and key

void SandboxStore::loadLedger() {
    if (dir_.empty()) return;
    std::ifstream in(dir_ + "/ledger.json");
    if (!in) return;
    // With exceptions off, broken text yields a discarded value, which fails is_object() below.
    const json j = json::parse(in, nullptr, false);
    if (!j.is_object() || !j.contains("sales") || !j["sales"].is_array()) {
        error_ = dir_ + "/ledger.json is not a ledger; starting a new one";
        log::warn("sandbox store: " + error_);
        return;
    }
    nextOrder_ = j.value("nextOrder", 1);
    for (const json& s : j["sales"]) {
        if (!s.is_object()) continue;
        Sale sale;
        sale.orderId = s.value("orderId", std::string());
        sale.productId = s.value("productId", std::string());
        sale.purchaseTime = s.value("purchaseTime", std::int64_t{0});
        if (s.contains("expiryTime") && s["expiryTime"].is_number_integer())
            sale.expiryTime = s["expiryTime"].get<std::int64_t>();
        sale.receipt = s.value("receipt", std::string());
        sales_.push_back(std::move(sale));
    }
}

bool SandboxStore::saveLedger() {
    if (dir_.empty()) return true;
    json sales = json::array();
    for (const Sale& s : sales_) {
        json e = {{"orderId", s.orderId},
                  {"productId", s.productId},
                  {"purchaseTime", s.purchaseTime},
                  {"receipt", s.receipt}};
        if (s.expiryTime) e["expiryTime"] = *s.expiryTime;
        sales.push_back(std::move(e));
    }
    std::error_code ec;
    // ec is not looked at here: a folder that could not be made shows up as a failed write below.
    std::filesystem::create_directories(dir_, ec);
    // Written beside and renamed into place: a run killed mid-write keeps the previous ledger.
    const std::string file = dir_ + "/ledger.json", tmp = file + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << json{{"nextOrder", nextOrder_}, {"sales", std::move(sales)}}.dump(1);
        // Tests the stream as a whole, so a file that never opened fails here too.
        if (!out.flush()) {
            error_ = "cannot write " + tmp;
            return false;
        }
    }
    // The block above has closed the stream, so everything is written out before the name changes;
    // rename replaces an existing ledger.
    std::filesystem::rename(tmp, file, ec);
    if (ec) error_ = "cannot write " + file + ": " + ec.message();
    return !ec;
}

// Made on first use and then kept. When loading or creating the files fails, key_ stays empty and
// error_ tells why, so the next call tries again.
const ReceiptKey* SandboxStore::key() {
    if (key_) return &*key_;
    if (dir_.empty()) {
        key_ = ReceiptKey::generate();
        return &*key_;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    std::string why;
    key_ = ReceiptKey::loadOrCreate(dir_ + "/receipt-key.pem", dir_ + "/receipt-key.pub.pem", &why);
    if (!key_) error_ = why;
    return key_ ? &*key_ : nullptr;
}

std::string SandboxStore::receiptPublicKey() {
    std::lock_guard<std::mutex> lock(mutex_);
    const ReceiptKey* k = key();
    return k ? k->publicPem() : std::string();
}

// ---------------------------------------------------------------- products

const SandboxStore::Sale* SandboxStore::latestSale(const std::string& id) const {
    // Sales are appended in order, so walking backwards finds the newest: with A, B, A sold, id A
    // gives the third.
    for (auto it = sales_.rbegin(); it != sales_.rend(); ++it)
        if (it->productId == id) return &*it;
    return nullptr;
}

bool SandboxStore::owned(const std::string& id) const {
    const CatalogueProduct* p = catalogue_.find(id);
    // Only non-consumables count as owned; consumables and subscriptions can be bought again.
    return p && p->definition.type == ProductType::NonConsumable && latestSale(id);
}

StoreProduct SandboxStore::productOf(const CatalogueProduct& p) const {
    StoreProduct out;
    out.definition = p.definition;
    out.localizedTitle = p.title;
    out.localizedDescription = p.description;
    out.localizedPrice = p.price;
    out.localizedPriceString = storePriceText(p.price);
    // Consumables are used up when completed; what is kept shows its last receipt.
    if (p.definition.type != ProductType::Consumable)
        if (const Sale* s = latestSale(p.definition.id)) {
            out.transactionID = s->orderId;
            out.receipt = s->receipt;
        }
    return out;
}

void SandboxStore::initialize(std::vector<ProductDefinition> catalogue, StoreListener listener) {
    std::vector<StoreProduct> products;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        listener_ = listener;
        offered_.clear();
        for (const ProductDefinition& d : catalogue) {
            const CatalogueProduct* p = catalogue_.find(d.id);
            if (!p) {
                StoreProduct missing;
                missing.definition = d;
                missing.availableToPurchase = false;
                products.push_back(std::move(missing));
                continue;
            }
            // Holds only ids the catalogue has; product(), waiting(), answer() and
            // restoreTransactions() rely on it when they dereference find() untested.
            offered_.push_back(d.id);
            products.push_back(productOf(*p));
        }
        // Set before posting, because the listener may call product() or purchase() from its
        // callback.
        initialized_ = true;
    }
    post([listener, products = std::move(products)]() mutable {
        if (listener.initialized) listener.initialized(std::move(products));
    });
}

std::optional<StoreProduct> SandboxStore::product(const std::string& id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_ || std::find(offered_.begin(), offered_.end(), id) == offered_.end())
        return std::nullopt;
    return productOf(*catalogue_.find(id));
}

void SandboxStore::purchase(const std::string& productId) {
    std::string failure;
    StoreProduct p;
    StoreListener listener;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        listener = listener_;
        const CatalogueProduct* c = catalogue_.find(productId);
        const bool offered = std::find(offered_.begin(), offered_.end(), productId) != offered_.end();
        if (!initialized_ || !c || !offered) {
            failure = "ProductUnavailable";
            p.definition.id = productId;
        } else {
            p = productOf(*c);
            if (owned(productId))
                failure = "DuplicateTransaction";
            else
                waiting_.push_back(productId);
        }
    }
    // A queued request reports nothing yet; the listener hears of it from answer().
    if (failure.empty()) return;
    post([listener, p, failure] {
        if (listener.purchaseFailed) listener.purchaseFailed(p, failure);
    });
}

std::optional<SandboxStore::Request> SandboxStore::waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_.empty()) return std::nullopt;
    const CatalogueProduct* c = catalogue_.find(waiting_.front());
    std::string price = storePriceText(c->price);
    // A period of 1 adds " a day" to the price text, a period of 7 adds " for 7 days".
    if (c->definition.type == ProductType::Subscription)
        price += c->periodDays == 1 ? " a day" : fmt::format(" for {} days", c->periodDays);
    return Request{c->definition.id, c->title, c->description, price};
}

bool SandboxStore::answer(PurchaseOutcome outcome) {
    StoreListener listener;
    StoreProduct p;
    std::string failure;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (waiting_.empty()) return false;
        const CatalogueProduct& c = *catalogue_.find(waiting_.front());
        // c refers into the catalogue, not the queue, so it outlives the pop. The request is gone
        // before the callback, which may queue another.
        waiting_.pop_front();
        listener = listener_;
        p = productOf(c);
        // Left null for Cancelled and Failed, so those must be told apart before !k is taken as a
        // missing key.
        const ReceiptKey* k = outcome == PurchaseOutcome::Purchased ? key() : nullptr;
        if (outcome == PurchaseOutcome::Cancelled) {
            failure = "UserCancelled";
        } else if (outcome == PurchaseOutcome::Failed) {
            failure = "PaymentDeclined";
        } else if (!k) {
            failure = "PurchasingUnavailable";
        } else {
            ReceiptSale sale;
            sale.productId = c.definition.id;
            // Order 12 becomes SANDBOX.000012. The counter is not turned back when saving fails,
            // so this run does not give the number out again.
            sale.orderId = fmt::format("SANDBOX.{:06}", nextOrder_++);
            sale.purchaseTime = now_();
            // A 7-day period adds 7 * 86400 = 604800 seconds; other types are given no expiry
            // here.
            if (c.definition.type == ProductType::Subscription)
                sale.expiryTime = sale.purchaseTime + c.periodDays * kDay;
            // p was filled before the sale, so the new order and receipt are put in by hand; for a
            // consumable productOf() would leave them out anyway.
            p.transactionID = sale.orderId;
            p.receipt = makeReceipt(*k, sale);
            sales_.push_back({sale.orderId, sale.productId, sale.purchaseTime, sale.expiryTime, p.receipt});
            // A sale the ledger cannot keep is not made: the player would pay for nothing.
            if (!saveLedger()) {
                // Takes back the sale just appended, so memory agrees with the ledger on disk.
                sales_.pop_back();
                failure = "PurchasingUnavailable";
            }
        }
        if (!failure.empty() && failure != "UserCancelled" && !error_.empty())
            log::warn("sandbox store: " + error_);
    }
    post([listener, p, failure] {
        if (failure.empty()) {
            if (listener.processPurchase) listener.processPurchase(p);
        } else if (listener.purchaseFailed) {
            listener.purchaseFailed(p, failure);
        }
    });
    return true;
}

void SandboxStore::restoreTransactions(std::function<void(bool)> done) {
    std::vector<StoreProduct> restored;
    StoreListener listener;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        listener = listener_;
        if (initialized_)
            for (const std::string& id : offered_) {
                const CatalogueProduct& c = *catalogue_.find(id);
                // A subscription bought three times comes back once per registered id, with its
                // newest receipt.
                if (c.definition.type != ProductType::Consumable && latestSale(id))
                    restored.push_back(productOf(c));
            }
    }
    post([listener, restored = std::move(restored), done = std::move(done)] {
        for (const StoreProduct& p : restored)
            if (listener.processPurchase) listener.processPurchase(p);
        if (done) done(true);
    });
}

std::vector<SandboxStore::Sale> SandboxStore::sales() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sales_;
}

std::string SandboxStore::lastError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

std::unique_ptr<SandboxStore> makeSandboxStore(Engine& e) {
    std::string dir = storeSettings().sandboxDir;
    // A configured folder wins over the data folder; with neither, dir stays empty and key and
    // ledger live in memory.
    if (dir.empty() && !e.config().dataDir.empty()) dir = e.config().dataDir + "/sandbox-store";
    // The lambda keeps a reference to e, so the engine must outlive the store.
    return std::make_unique<SandboxStore>(dir, storeCatalogue(),
                                          [&e] { return toEpochSeconds(e.clock().now()); });
}

}  // namespace velmora
