/*
 * Runs each HTTP GET on its own thread and lets the caller poll for the result. The worker fills
 * in the body, status and error, then sets done_; until then the getters return neutral values
 * instead of touching the worker's fields. Destroying a request aborts its transfer and waits for
 * the thread. A certificate handler, if given, is consulted during the TLS handshake through an
 * OpenSSL verify callback. RecordingNetwork notes the URL and then makes the same real request.
 */
#include "platform/network.h"

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <condition_variable>

#include "platform/log.h"

namespace velmora {

namespace {

// Two lower-case digits per byte, high half first: 0x3f becomes "3f".
std::string hexOf(const unsigned char* p, int n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    s.reserve(static_cast<std::size_t>(n) * 2);
    for (int i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// The certificate handler of the request whose handshake runs, reached from OpenSSL's callback.
int certificateIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

int verifyCallback(int preverified, X509_STORE_CTX* store) {
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    SSL_CTX* ctx = ssl ? SSL_get_SSL_CTX(ssl) : nullptr;
    auto* handler =
        ctx ? static_cast<CertificateHandler*>(SSL_CTX_get_ex_data(ctx, certificateIndex())) : nullptr;
    // With no handler attached, OpenSSL's own verdict stands.
    if (!handler) return preverified;
    const bool standard = handler->usesStandardValidation();
    // The chain above the server's own certificate is the standard check's business.
    if (X509_STORE_CTX_get_error_depth(store) != 0) return standard ? preverified : 1;
    std::string key;
    if (X509* cert = X509_STORE_CTX_get_current_cert(store)) {
        unsigned char* der = nullptr;
        // Given a null pointer, i2d_PUBKEY allocates the buffer itself, hence the OPENSSL_free
        // below. If it fails, key stays empty and the handler is still asked.
        const int n = i2d_PUBKEY(X509_get0_pubkey(cert), &der);
        if (n > 0) key = hexOf(der, n);
        OPENSSL_free(der);
    }
    // Runs on the request's worker thread, so a handler must not assume the main thread.
    const bool ok = handler->validateCertificate(preverified != 0, key);
    // With standard validation both verdicts must be positive; without it the handler's answer
    // alone counts.
    return standard ? (ok && preverified) : ok;
}

CURLcode sslContext(CURL*, void* sslctx, void* handler) {
    auto* ctx = static_cast<SSL_CTX*>(sslctx);
    SSL_CTX_set_ex_data(ctx, certificateIndex(), handler);
    // Peer verification is set here even if run() turned it off in curl, because the callback's
    // answer only ends a handshake in this mode.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, verifyCallback);
    return CURLE_OK;
}

class CurlRequest : public HttpRequest {
public:
    CurlRequest(std::string url, std::string caFile, std::shared_ptr<CertificateHandler> handler)
        : handler_(std::move(handler)) {
        // Started in the constructor body, after every member is initialised, since the worker
        // uses them at once. It captures this, so the object must stay at its address.
        thread_ = std::thread([this, url = std::move(url), caFile = std::move(caFile)] { run(url, caFile); });
    }
    ~CurlRequest() override {
        // The flag must be set before the join: both curl callbacks check it and make
        // curl_easy_perform return early. The destructor can still block for a moment until one of
        // them runs.
        abort_ = true;
        thread_.join();
    }
    bool isDone() const override { return done_.load(); }
    bool isNetworkError() const override { return done_ && networkError_; }
    bool isHttpError() const override { return done_ && !networkError_ && status_ >= 400; }
    long status() const override { return done_ ? status_ : 0; }
    std::string error() const override { return done_ ? error_ : std::string(); }
    // The worker is still appending to body_ before done_ is set, so callers get a static empty
    // string until then.
    const std::string& data() const override {
        static const std::string none;
        return done_ ? body_ : none;
    }

private:
    void run(const std::string& url, const std::string& caFile) {
        static std::once_flag init;
        // Requests can start on several threads at once, while curl's global setup must run once
        // before any handle is used.
        std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        CURL* c = curl_easy_init();
        if (!c) {
            finish(true, 0, "no HTTP client");
            return;
        }
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        // Keeps curl from using signals for timeouts, which is unsuitable in a multithreaded
        // program.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
        // A stalled transfer (under 1 byte/s for 30 s) ends as a network error.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
        if (!caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile.c_str());
        if (handler_) {
            if (!handler_->usesStandardValidation()) {
                curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
                curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
            }
            curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &sslContext);
            curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, handler_.get());
        }
        curl_easy_setopt(
            c, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* self) -> size_t {
                auto* r = static_cast<CurlRequest*>(self);
                // Returning fewer bytes than were offered makes curl end the transfer with a write
                // error.
                if (r->abort_) return 0;
                r->body_.append(p, s * n);
                return s * n;
            });
        curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
        // Progress callbacks are off by default; without this the abort check below would not run,
        // and a transfer receiving no data could not be stopped early.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(
            c, CURLOPT_XFERINFOFUNCTION,
            +[](void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
                return static_cast<CurlRequest*>(self)->abort_ ? 1 : 0;
            });
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
        const CURLcode rc = curl_easy_perform(c);
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(c);
        // An HTTP error status is still a completed transfer for curl: a 404 arrives with
        // CURLE_OK, so it counts as an HTTP error with the text "HTTP/1.1 404" and its body is
        // kept.
        if (rc != CURLE_OK)
            finish(true, status, curl_easy_strerror(rc));
        else
            finish(false, status, status >= 400 ? "HTTP/1.1 " + std::to_string(status) : std::string());
    }
    void finish(bool networkError, long status, std::string error) {
        networkError_ = networkError;
        status_ = status;
        error_ = std::move(error);
        // Must stay last: the atomic store publishes the plain fields written above to a thread
        // that reads done_ as true.
        done_ = true;
    }

    // curl gets only a raw pointer to the handler; this reference keeps it alive until the
    // destructor has joined the worker.
    std::shared_ptr<CertificateHandler> handler_;
    std::atomic<bool> done_{false}, abort_{false};
    bool networkError_ = false;
    long status_ = 0;
    std::string error_, body_;
    std::thread thread_;
};

}  // namespace

bool SystemNetwork::reachable() const {
    if (forced_) return *forced_;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool up = false;
    for (ifaddrs* a = list; a && !up; a = a->ifa_next) {
        // Entries can lack an address, so that is tested before sa_family is read below.
        if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK) || !(a->ifa_flags & IFF_UP) ||
            !(a->ifa_flags & IFF_RUNNING))
            continue;
        // An interface may be listed several times, once per address; entries of other families do
        // not count and the loop goes on.
        up = a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6;
    }
    freeifaddrs(list);
    return up;
}

std::unique_ptr<HttpRequest> SystemNetwork::get(const std::string& url,
                                                std::shared_ptr<CertificateHandler> handler) {
    return std::make_unique<CurlRequest>(url, caFile_, std::move(handler));
}

std::unique_ptr<HttpRequest> RecordingNetwork::get(const std::string& url,
                                                   std::shared_ptr<CertificateHandler> handler) {
    {
        // Held only for the append, so the request is recorded before it starts and the start
        // itself runs unlocked.
        std::lock_guard lock(mutex_);
        requested_.push_back(url);
    }
    return SystemNetwork::get(url, std::move(handler));
}

std::vector<std::string> RecordingNetwork::requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

}  // namespace velmora
