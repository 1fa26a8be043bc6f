/*
 * Reads the store catalogue from JSON, checks it and keeps the result for later callers. Loading
 * is all or nothing: the first bad product rejects the whole file, with a reason naming the file.
 * storeCatalogue() caches by the path in storeSettings() and turns a failed load into an empty
 * catalogue, so its callers handle missing products rather than errors.
 */
#include "platform/store_catalogue.h"

#include <fstream>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "platform/util.h"

namespace velmora {

using nlohmann::json;

// One mutable instance for the whole process; a changed catalogueFile takes effect at the next
// storeCatalogue() call. The initialisers follow the member order of StoreSettings.
StoreSettings& storeSettings() {
    static StoreSettings s{
#ifdef VELMORA_STORE_CATALOGUE_DEFAULT
        VELMORA_STORE_CATALOGUE_DEFAULT,
#else
        "",
#endif
        "", ""};
    return s;
}

// The pointer leads into `products`, so it is valid only until that vector grows or the catalogue
// is replaced.
const CatalogueProduct* StoreCatalogue::find(const std::string& id) const {
    for (const CatalogueProduct& p : products)
        if (p.definition.id == id) return &p;
    return nullptr;
}

std::vector<ProductDefinition> StoreCatalogue::definitions() const {
    std::vector<ProductDefinition> out;
    for (const CatalogueProduct& p : products) out.push_back(p.definition);
    return out;
}

namespace {
std::optional<ProductType> typeNamed(const std::string& s) {
    if (s == "consumable") return ProductType::Consumable;
    if (s == "nonConsumable") return ProductType::NonConsumable;
    if (s == "subscription") return ProductType::Subscription;
    return std::nullopt;
}
}  // namespace

std::optional<StoreCatalogue> StoreCatalogue::load(const std::string& file, std::string* why) {
    auto fail = [&](const std::string& m) -> std::optional<StoreCatalogue> {
        if (why) *why = file + ": " + m;
        return std::nullopt;
    };
    std::ifstream in(file);
    if (!in) return fail("cannot be read");
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // fails the check below.
    const json j = json::parse(in, nullptr, false);
    if (!j.is_object() || !j.contains("products") || !j["products"].is_array())
        return fail("not a store catalogue (an object with \"products\")");
    StoreCatalogue c;
    c.packPrefix = j.value("packPrefix", std::string());
    c.removeAds = j.value("removeAds", std::string());
    c.subscription = j.value("subscription", std::string());
    for (const json& p : j["products"]) {
        if (!p.is_object() || !p.contains("id") || !p["id"].is_string() || p["id"].get<std::string>().empty())
            return fail("a product without an \"id\"");
        CatalogueProduct cp;
        cp.definition.id = p["id"].get<std::string>();
        // A missing type means consumable, but an unknown one is refused, so a misspelt
        // subscription is not sold as a consumable.
        auto type = typeNamed(p.value("type", std::string("consumable")));
        if (!type) return fail(cp.definition.id + ": unknown \"type\"");
        cp.definition.type = *type;
        // Entries that are not strings are skipped; storeSpecificId() then falls back to the
        // product's own id for that store.
        if (p.contains("storeIds") && p["storeIds"].is_object())
            for (auto& [store, id] : p["storeIds"].items())
                if (id.is_string()) cp.definition.storeIds[store] = id.get<std::string>();
        cp.price = p.value("price", 0.0);
        cp.title = p.value("title", cp.definition.id);
        cp.description = p.value("description", std::string());
        cp.periodDays = p.value("periodDays", 0);
        cp.event = p.value("event", std::string());
        if (cp.price < 0) return fail(cp.definition.id + ": a negative \"price\"");
        if (*type == ProductType::Subscription && cp.periodDays <= 0)
            return fail(cp.definition.id + ": a subscription needs \"periodDays\" of 1 or more");
        // Checked before the push, so the product cannot match itself. find() returns the first
        // match, which would leave a second entry with the same id unreachable.
        if (c.find(cp.definition.id)) return fail(cp.definition.id + " is listed twice");
        c.products.push_back(std::move(cp));
    }
    return c;
}

const StoreCatalogue& storeCatalogue() {
    static std::mutex mutex;
    static std::string loadedFrom;
    static bool loaded = false;
    static StoreCatalogue catalogue;
    std::lock_guard<std::mutex> lock(mutex);
    const std::string& file = storeSettings().catalogueFile;
    // loadedFrom starts out empty, so without the flag an unset path would look already loaded and
    // the warning would never be logged.
    if (!loaded || loadedFrom != file) {
        // Recorded before the load, so a failure is remembered too: the file is not tried again
        // until the path changes.
        loaded = true;
        loadedFrom = file;
        std::string why;
        auto c = file.empty() ? std::nullopt : StoreCatalogue::load(file, &why);
        if (!c)
            log::warn("store catalogue: " + (file.empty() ? std::string("no catalogue file is set") : why));
        catalogue = c ? std::move(*c) : StoreCatalogue{};
    }
    return catalogue;
}

std::string storePriceText(double price) {
    return shortestDecimal(static_cast<float>(price)) + "$";
}

}  // namespace velmora
