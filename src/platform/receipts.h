// Store receipts: the signing key of a store that issues them and the check a game runs before it
// trusts one. A receipt has the Google Play form the purchase layer reads:
//
//   {"Store": "GooglePlay", "TransactionID": "...",
//    "Payload": "{\"json\": \"<purchase data>\", \"signature\": \"<base64>\"}"}
//
// where the purchase data is itself JSON text ({"orderId", "productId", "purchaseTime" (ms on the
// game clock, platform/time.h), "purchaseState", "expiryTime" for subscriptions, "developerPayload", ...})
// and the signature is Ed25519 over exactly those bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class ReceiptKey {
public:
    ReceiptKey(ReceiptKey&&) noexcept;
    ReceiptKey& operator=(ReceiptKey&&) noexcept;
    ~ReceiptKey();

    // A fresh key pair, kept in memory.
    static ReceiptKey generate();
    // The key pair kept in `privatePemFile` (its public half beside it in `publicPemFile`),
    // generated and written there the first time. Nullopt when the files cannot be read or written.
    static std::optional<ReceiptKey> loadOrCreate(const std::string& privatePemFile,
                                                  const std::string& publicPemFile,
                                                  std::string* why = nullptr);

    std::string publicPem() const;
    // Base64 of the Ed25519 signature of `data`.
    std::string sign(const std::string& data) const;

private:
    struct Impl;
    explicit ReceiptKey(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Whether `signatureBase64` is an Ed25519 signature of `data` by the key in `publicPem`.
bool verifySignature(const std::string& publicPem, const std::string& data,
                     const std::string& signatureBase64);

// What a receipt says about its sale.
struct ReceiptSale {
    std::string productId;
    std::string orderId;
    std::int64_t purchaseTime = 0;           // the game clock's toEpochSeconds (platform/time.h)
    std::optional<std::int64_t> expiryTime;  // subscriptions
    int purchaseState = 0;                   // 0 bought
    bool freeTrial = false;
};

// Builds a signed receipt for `sale`.
std::string makeReceipt(const ReceiptKey& key, const ReceiptSale& sale);

// The sale of a receipt whose signature verifies against `publicPem`; nullopt for a receipt that
// is malformed, unsigned, signed by another key or altered after signing.
std::optional<ReceiptSale> verifiedSale(const std::string& receipt, const std::string& publicPem);

}  // namespace velmora
