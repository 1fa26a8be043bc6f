// The products the game sells, as the maker registered them in the stores: a settings file
// (its path is the build setting VELMORA_STORE_CATALOGUE, or --store-catalogue of the apps).
//
//   {"packPrefix": "velmora_pack_",            pack products: prefix + the digits of the price
//    "removeAds": "velmora_removeads_199",      what the remove-ads buttons buy
//    "subscription": "velmora_subscription_499", what the subscription button buys
//    "products": [{"id", "type": "consumable" | "nonConsumable" | "subscription", "price",
//                  "title", "description", "storeIds": {"GooglePlay": ...},
//                  "periodDays" (subscriptions), "event" (analytics event of its purchase)}, ...]}
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/store_service.h"

namespace velmora {

struct StoreSettings {
    std::string catalogueFile;  // default: the build setting
    // PEM file of the key receipts must be signed with; empty: the key the store in use names
    // (the sandbox store's own, made on its first use).
    std::string publicKeyFile;
    // The sandbox store: where it keeps its key pair and its ledger of sales (empty: beside the
    // preference store, "<data dir>/sandbox-store"), and how it answers (empty: the player does,
    // on its store sheet).
    std::string sandboxDir;
};
StoreSettings& storeSettings();

struct CatalogueProduct {
    ProductDefinition definition;
    double price = 0;
    std::string title;
    std::string description;
    int periodDays = 0;  // subscriptions
    std::string event;   // analytics event of a purchase answered while this product is asked for
};

struct StoreCatalogue {
    std::string packPrefix;
    std::string removeAds;
    std::string subscription;
    std::vector<CatalogueProduct> products;  // in registration order

    const CatalogueProduct* find(const std::string& id) const;
    std::vector<ProductDefinition> definitions() const;

    // Nullopt (with the reason) when the file cannot be read or is not a catalogue.
    static std::optional<StoreCatalogue> load(const std::string& file, std::string* why = nullptr);
};

// The catalogue of storeSettings().catalogueFile, read again when that path changes; empty (and
// said once in the log) when it cannot be read.
const StoreCatalogue& storeCatalogue();

// "1.99$", as the game's offers write prices.
std::string storePriceText(double price);

}  // namespace velmora
