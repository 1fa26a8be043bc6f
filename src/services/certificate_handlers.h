// The certificate handlers of the promotion downloads.
#pragma once

#include <string>

#include "platform/network.h"

namespace velmora {

// Trusts a server only as far as the platform's standard validation does (chain to a trusted
// root, validity dates, host name). Every promotion video download goes through it.
class AcceptAllCertificates : public CertificateHandler {
public:
    static std::string PUB_KEY;  // the expected server key (hexadecimal); a setting, unused here
    bool validateCertificate(bool standardValidationPassed, const std::string&) override {
        return standardValidationPassed;
    }
};

// Trusts a server whose certificate's public key (DER, hexadecimal) is PUB_KEY, compared
// without regard to letter case, whatever else the certificate says. An empty PUB_KEY trusts none.
class AcceptAllCertificatesSignedWithASpecificKeyPublicKey : public CertificateHandler {
public:
    static std::string PUB_KEY;
    bool usesStandardValidation() const override { return false; }
    bool validateCertificate(bool standardValidationPassed, const std::string& publicKeyHex) override;
};

}  // namespace velmora
