/*
 * Signs purchase records with an Ed25519 key and turns signed receipts back into sales. The key is
 * loaded from a PEM file or generated on first use, with its public half written to a second file
 * for whoever verifies. makeReceipt dumps the sale to JSON text, signs that text and wraps both in
 * an outer receipt; verifiedSale unwraps the layers in the same order and reads the sale only
 * after the signature over the text has matched. Signing needs the private key, while verifying
 * needs just the public PEM, so the two ends share no state.
 */
#include "platform/receipts.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <nlohmann/json.hpp>

namespace velmora {

using nlohmann::json;

// Sole owner of the OpenSSL key. A null key is valid here, since EVP_PKEY_free ignores null.
struct ReceiptKey::Impl {
    EVP_PKEY* key = nullptr;
    ~Impl() { EVP_PKEY_free(key); }
};

ReceiptKey::ReceiptKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The move members and destructor are defaulted here because unique_ptr needs the complete Impl to
// destroy it. A moved-from key has a null impl_, which publicPem and sign check for.
ReceiptKey::ReceiptKey(ReceiptKey&&) noexcept = default;
ReceiptKey& ReceiptKey::operator=(ReceiptKey&&) noexcept = default;
ReceiptKey::~ReceiptKey() = default;

// Failure is not reported directly: the returned object then holds a null key, which loadOrCreate
// tests before it writes anything.
ReceiptKey ReceiptKey::generate() {
    auto impl = std::make_unique<Impl>();
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (ctx && EVP_PKEY_keygen_init(ctx) == 1) EVP_PKEY_keygen(ctx, &impl->key);
    EVP_PKEY_CTX_free(ctx);
    return ReceiptKey(std::move(impl));
}

namespace {

// Nullopt means the file could not be opened; an empty file gives an empty string, so loadOrCreate
// treats it as present and fails on its content.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Written beside and renamed into place, so a run killed mid-write leaves no half key.
bool writeFile(const std::string& path, const std::string& text, std::filesystem::perms perms) {
    const std::string tmp = path + ".tmp";
    {
        // The inner block closes the stream before the rename, and the checked flush makes a
        // failed write return while the old file at path is still untouched.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        if (!out.flush()) return false;
    }
    std::error_code ec;
    std::filesystem::permissions(tmp, perms, ec);
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

// Copies the bytes out, because data points into the BIO's own buffer and dies with BIO_free.
std::string bioText(BIO* bio) {
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    return n > 0 ? std::string(data, static_cast<std::size_t>(n)) : std::string();
}

// No cipher is passed, so the PEM is unencrypted and loadOrCreate can read it back without a
// passphrase.
std::string privatePem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::string s = bioText(bio);
    BIO_free(bio);
    return s;
}

// Every started group of 3 bytes becomes 4 characters: a 64-byte signature gives 4 * (66 / 3) =
// 88. EVP_EncodeBlock also writes a closing NUL, which falls on the string's own terminator.
std::string base64(const unsigned char* data, std::size_t n) {
    std::string out(4 * ((n + 2) / 3), '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::optional<std::vector<unsigned char>> unbase64(const std::string& text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::vector<unsigned char> out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts padding as decoded zero bytes, so they are cut off here: 88
    // characters ending in "==" decode to 66, less 2 is 64. Left in, they would make the signature
    // the wrong length.
    std::size_t pad = 0;
    if (text.back() == '=') ++pad;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

}  // namespace

std::optional<ReceiptKey> ReceiptKey::loadOrCreate(const std::string& privatePemFile,
                                                   const std::string& publicPemFile, std::string* why) {
    auto fail = [why](std::string message) -> std::optional<ReceiptKey> {
        if (why) *why = std::move(message);
        return std::nullopt;
    };
    // A private key file that opens but holds something else is an error and is not replaced,
    // since a new key could not match receipts signed with the old one.
    if (auto text = readFile(privatePemFile)) {
        // The memory BIO reads text in place, so text must outlive it.
        BIO* bio = BIO_new_mem_buf(text->data(), static_cast<int>(text->size()));
        auto impl = std::make_unique<Impl>();
        impl->key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        if (!impl->key || EVP_PKEY_id(impl->key) != EVP_PKEY_ED25519)
            return fail(privatePemFile + " holds no Ed25519 private key");
        ReceiptKey key(std::move(impl));
        // The public half is derived, so a lost or stale copy is simply written again.
        if (readFile(publicPemFile) != key.publicPem() &&
            !writeFile(publicPemFile, key.publicPem(),
                       std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                           std::filesystem::perms::group_read | std::filesystem::perms::others_read))
            return fail("cannot write " + publicPemFile);
        return key;
    }
    ReceiptKey key = generate();
    if (!key.impl_->key) return fail("cannot generate a key pair");
    // The private key goes first: if the public write then fails, the next call loads this key and
    // derives the public file from it.
    if (!writeFile(privatePemFile, privatePem(key.impl_->key),
                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_write))
        return fail("cannot write " + privatePemFile);
    if (!writeFile(publicPemFile, key.publicPem(),
                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                       std::filesystem::perms::group_read | std::filesystem::perms::others_read))
        return fail("cannot write " + publicPemFile);
    return key;
}

std::string ReceiptKey::publicPem() const {
    if (!impl_ || !impl_->key) return {};
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, impl_->key);
    std::string s = bioText(bio);
    BIO_free(bio);
    return s;
}

// Returns base64, or an empty string without a key or on an OpenSSL error; verifySignature rejects
// an empty signature.
std::string ReceiptKey::sign(const std::string& data) const {
    if (!impl_ || !impl_->key) return {};
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char sig[64];
    std::size_t n = sizeof sig;
    std::string out;
    // Ed25519 hashes internally, so the digest argument must be null and the data is signed in one
    // call, not in updates.
    if (EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, impl_->key) == 1 &&
        EVP_DigestSign(ctx, sig, &n, reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1)
        out = base64(sig, n);
    EVP_MD_CTX_free(ctx);
    return out;
}

bool verifySignature(const std::string& publicPem, const std::string& data,
                     const std::string& signatureBase64) {
    auto sig = unbase64(signatureBase64);
    if (!sig || publicPem.empty()) return false;
    BIO* bio = BIO_new_mem_buf(publicPem.data(), static_cast<int>(publicPem.size()));
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!key) return false;
    bool ok = false;
    // Other key types are refused even if their PEM parses, matching what loadOrCreate accepts.
    if (EVP_PKEY_id(key) == EVP_PKEY_ED25519) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        ok = EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
             EVP_DigestVerify(ctx, sig->data(), sig->size(),
                              reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
        EVP_MD_CTX_free(ctx);
    }
    EVP_PKEY_free(key);
    return ok;
}

// Builds JSON texts nested as strings: developerPayload inside the signed text, that inside
// Payload, and Payload inside the receipt. Strings in the sale must be valid UTF-8, as dump throws
// otherwise.
std::string makeReceipt(const ReceiptKey& key, const ReceiptSale& sale) {
    json data = {{"orderId", sale.orderId},
                 {"packageName", "velmora"},
                 {"productId", sale.productId},
                 {"purchaseTime", sale.purchaseTime * 1000},
                 {"purchaseState", sale.purchaseState},
                 {"purchaseToken", sale.orderId},
                 {"developerPayload",
                  json{{"is_free_trial", sale.freeTrial}, {"has_introductory_price_trial", false}}.dump()}};
    if (sale.expiryTime) data["expiryTime"] = *sale.expiryTime * 1000;
    // Dumped once, so the signed bytes are exactly those stored; any change in spacing or key
    // order would break verification.
    const std::string text = data.dump();
    const json payload = {{"json", text}, {"signature", key.sign(text)}};
    return json{{"Store", "GooglePlay"}, {"TransactionID", sale.orderId}, {"Payload", payload.dump()}}.dump();
}

std::optional<ReceiptSale> verifiedSale(const std::string& receipt, const std::string& publicPem) {
    // With exceptions off, bad JSON gives a discarded value that fails is_object. Keys are checked
    // with contains first because operator[] on a const object must not be given a missing key.
    const json r = json::parse(receipt, nullptr, false);
    if (!r.is_object() || !r.contains("Payload") || !r["Payload"].is_string()) return std::nullopt;
    const json payload = json::parse(r["Payload"].get<std::string>(), nullptr, false);
    if (!payload.is_object() || !payload.contains("json") || !payload["json"].is_string() ||
        !payload.contains("signature") || !payload["signature"].is_string())
        return std::nullopt;
    const std::string text = payload["json"].get<std::string>();
    if (!verifySignature(publicPem, text, payload["signature"].get<std::string>())) return std::nullopt;
    const json data = json::parse(text, nullptr, false);
    if (!data.is_object() || !data.contains("productId") || !data["productId"].is_string() ||
        !data.contains("purchaseTime") || !data["purchaseTime"].is_number_integer())
        return std::nullopt;
    // Fields come from the signed text alone, not from the outer TransactionID. Times undo the
    // factor of makeReceipt by integer division, so 1700000000999 becomes 1700000000.
    // purchaseState is passed on unjudged, so callers must look at it themselves.
    ReceiptSale sale;
    sale.productId = data["productId"].get<std::string>();
    sale.orderId = data.value("orderId", std::string());
    sale.purchaseTime = data["purchaseTime"].get<std::int64_t>() / 1000;
    if (data.contains("expiryTime") && data["expiryTime"].is_number_integer())
        sale.expiryTime = data["expiryTime"].get<std::int64_t>() / 1000;
    sale.purchaseState = data.value("purchaseState", 0);
    if (data.contains("developerPayload") && data["developerPayload"].is_string()) {
        // An unparsable developerPayload does not reject the sale; freeTrial just keeps its
        // default.
        const json dev = json::parse(data["developerPayload"].get<std::string>(), nullptr, false);
        if (dev.is_object()) sale.freeTrial = dev.value("is_free_trial", false);
    }
    return sale;
}

}  // namespace velmora
