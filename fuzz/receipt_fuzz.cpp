// Store receipts on arbitrary text, against a key made for this run. An input starting with 'S'
// is turned into a sale and signed first, so the search also walks receipts that verify.
// Invariants: a receipt not signed by the key is never accepted; a signed one is accepted with
// the sale it was made from; altering one byte of a signed receipt's purchase data is refused.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "platform/receipts.h"

using namespace velmora;

namespace {
const ReceiptKey& key() {
    static const ReceiptKey k = ReceiptKey::generate();
    return k;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLog();
    key();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::bytesOf(data, size);
    const std::string pem = key().publicPem();
    if (bytes.empty() || bytes[0] != 'S') {
        // Whatever it is, nobody signed it with this run's key.
        fuzz::check(!verifiedSale(std::string(bytes), pem), "an unsigned receipt accepted");
        return 0;
    }
    // 'S', then the product and order ids (NUL apart), the rest picks the numbers. The ids are
    // the catalogue's, plain ASCII: bytes above it fold down.
    std::string rest(bytes.substr(1));
    for (char& c : rest) c = static_cast<char>(static_cast<unsigned char>(c) & 0x7f);
    ReceiptSale sale;
    const auto nul = rest.find('\0');
    sale.productId = rest.substr(0, nul);
    const std::string tail = nul == std::string::npos ? std::string() : rest.substr(nul + 1);
    sale.orderId = tail.substr(0, std::min<std::size_t>(tail.size(), 40));
    std::uint64_t n = 0;
    for (unsigned char c : tail) n = n * 131 + c;
    sale.purchaseTime = static_cast<std::int64_t>(n % 4102444800ull);
    if (n & 1) sale.expiryTime = sale.purchaseTime + static_cast<std::int64_t>((n >> 1) % 31536000);
    sale.purchaseState = static_cast<int>((n >> 3) % 3);
    sale.freeTrial = (n >> 5) & 1;
    const std::string receipt = makeReceipt(key(), sale);
    const auto back = verifiedSale(receipt, pem);
    fuzz::check(back.has_value(), "a receipt signed with the trusted key refused");
    fuzz::check(back->productId == sale.productId && back->orderId == sale.orderId &&
                    back->purchaseTime == sale.purchaseTime && back->expiryTime == sale.expiryTime &&
                    back->purchaseState == sale.purchaseState && back->freeTrial == sale.freeTrial,
                "a signed receipt read back as another sale");
    // One byte of the signed purchase data changed: the signature no longer holds.
    auto doc = nlohmann::json::parse(receipt, nullptr, false);
    auto payload = nlohmann::json::parse(doc.value("Payload", ""), nullptr, false);
    std::string signedText = payload.value("json", "");
    if (!signedText.empty()) {
        signedText[n % signedText.size()] ^= static_cast<char>(1 + (n >> 8) % 127);  // stays ASCII
        payload["json"] = signedText;
        doc["Payload"] = payload.dump();
        fuzz::check(!verifiedSale(doc.dump(), pem), "an altered receipt accepted");
    }
    return 0;
}
