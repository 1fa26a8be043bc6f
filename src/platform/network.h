// The network as the game sees it: whether it is reachable, and whole-file HTTP GETs that a
// main-thread routine waits for.
//
// SystemNetwork is the desktop's (libcurl on a thread per request; reachable while an interface
// other than loopback is up, or when told so). RecordingNetwork is SystemNetwork with its
// reachability set by the test and every request it started recorded.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora {

// Decides whether a server's certificate is trusted for one request.
class CertificateHandler {
public:
    virtual ~CertificateHandler() = default;
    // With the platform's standard validation (chain to a trusted root, dates, host name)
    // already passed or failed; answers whether the connection goes on. `publicKeyHex` is the
    // server certificate's public key (DER, as hexadecimal text).
    virtual bool validateCertificate(bool standardValidationPassed, const std::string& publicKeyHex) = 0;
    // False: the platform does not end a connection its own validation rejects, the handler decides.
    virtual bool usesStandardValidation() const { return true; }
};

// One GET whose whole answer is kept in memory.
class HttpRequest {
public:
    virtual ~HttpRequest() = default;
    virtual bool isDone() const = 0;
    // The request could not reach the server or the transfer broke (valid once done).
    virtual bool isNetworkError() const = 0;
    // The server answered with a status of 400 or above.
    virtual bool isHttpError() const = 0;
    virtual long status() const = 0;
    virtual std::string error() const = 0;
    // The answer's bytes (valid once done).
    virtual const std::string& data() const = 0;
};

class Network {
public:
    virtual ~Network() = default;
    virtual bool reachable() const = 0;
    // Starts a GET; the handler (may be null: standard validation only) lives as long as the request.
    virtual std::unique_ptr<HttpRequest> get(const std::string& url,
                                             std::shared_ptr<CertificateHandler> handler) = 0;
};

class SystemNetwork : public Network {
public:
    // CA certificates to trust besides the system's (a local test server's); empty: none.
    void setCaFile(std::string f) { caFile_ = std::move(f); }
    // Overrides the interface check (a machine offline for a test, or a sim option).
    void setReachable(std::optional<bool> r) { forced_ = r; }
    bool reachable() const override;
    std::unique_ptr<HttpRequest> get(const std::string& url,
                                     std::shared_ptr<CertificateHandler> handler) override;

private:
    std::string caFile_;
    std::optional<bool> forced_;
};

class RecordingNetwork : public SystemNetwork {
public:
    RecordingNetwork() { setReachable(true); }
    std::unique_ptr<HttpRequest> get(const std::string& url,
                                     std::shared_ptr<CertificateHandler> handler) override;
    std::vector<std::string> requested() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> requested_;
};

}  // namespace velmora
