/*
 * Compares a server's public key with a configured hexadecimal one and defines the static keys of
 * both handlers, which are separate and start empty.
 */
#include "services/certificate_handlers.h"

#include <algorithm>
#include <cctype>

namespace velmora {

std::string AcceptAllCertificates::PUB_KEY;
std::string AcceptAllCertificatesSignedWithASpecificKeyPublicKey::PUB_KEY;

bool AcceptAllCertificatesSignedWithASpecificKeyPublicKey::validateCertificate(
    bool, const std::string& publicKeyHex) {
    // Equal sizes must be established first, since std::equal reads as many characters from
    // publicKeyHex as PUB_KEY holds.
    if (PUB_KEY.empty() || PUB_KEY.size() != publicKeyHex.size()) return false;
    return std::equal(PUB_KEY.begin(), PUB_KEY.end(), publicKeyHex.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

}  // namespace velmora
