// The remote configuration the maker sets on the server: a document of key -> text fetched at
// start, activated, then read key by key. Answers come on a service thread; the HTTP client
// (velmora-server's /config) keeps the last good document on disk for starts without a network.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmora {

// One failure of an asynchronous service task. `code` names a messaging error when the error
// came from the messaging service (empty otherwise); `inner` holds the errors an aggregate
// error gathers.
struct ServiceError {
    std::string code;
    std::string text;
    std::vector<ServiceError> inner;
};

// How an asynchronous service task ended.
struct ServiceTask {
    bool cancelled = false;
    bool faulted = false;
    bool completed = false;
    std::vector<ServiceError> errors;

    static ServiceTask done() { return {false, false, true, {}}; }
    static ServiceTask canceled() { return {true, false, false, {}}; }
    static ServiceTask fault(ServiceError e) { return {false, true, false, {std::move(e)}}; }
};

// Key -> text, in the document's order.
using ConfigDocument = std::vector<std::pair<std::string, std::string>>;

// A configuration document: a JSON object whose values are texts (numbers are taken as their
// JSON text). Nullopt for anything else, a repeated key included.
std::optional<ConfigDocument> parseRemoteConfigDocument(const std::string& text);
std::string writeRemoteConfigDocument(const ConfigDocument& doc);

enum class LastFetchStatus { Success, Failure, Pending, NoFetchYet };
enum class FetchFailureReason { Unknown, Invalid, Throttled, Error };

struct ConfigInfo {
    LastFetchStatus lastFetchStatus = LastFetchStatus::NoFetchYet;
    FetchFailureReason lastFetchFailureReason = FetchFailureReason::Unknown;
    std::string throttledEndTime;  // local time "YYYY-MM-DD HH:MM:SS" while throttled
};

class RemoteConfigService {
public:
    using Done = std::function<void(ServiceTask)>;
    virtual ~RemoteConfigService() = default;

    virtual void setDefaults(ConfigDocument defaults);
    // Asks for the document unless the last one is younger than `cacheExpirySeconds`; `done` is
    // called once, on any thread.
    virtual void fetch(double cacheExpirySeconds, Done done) = 0;
    virtual ConfigInfo info() const;
    // Makes the fetched document the active one; false when there was nothing new.
    virtual bool activate();
    // The active keys in the document's order, then the defaults' keys it lacks.
    virtual std::vector<std::string> keys() const;
    // The active value, else the default, else the empty text.
    virtual std::string value(const std::string& key) const;

protected:
    // What a fetch brought (on the service's thread).
    void settle(ConfigInfo info, std::optional<ConfigDocument> fetched);

    mutable std::mutex mutex_;
    ConfigDocument defaults_, fetched_, active_;
    bool fresh_ = false;  // fetched_ not yet activated
    ConfigInfo info_;
};

// For tests: records every fetch and waits for the test to answer it.
class RecordingRemoteConfig : public RemoteConfigService {
public:
    void fetch(double cacheExpirySeconds, Done done) override;
    // Answers the waiting fetch with this outcome (and document, for a success). False when
    // no fetch waits.
    bool answer(ServiceTask task, ConfigInfo info, std::optional<ConfigDocument> doc = std::nullopt);
    int fetches() const;
    double lastCacheExpiry() const;
    ConfigDocument defaults() const;

private:
    Done waiting_;
    int fetches_ = 0;
    double lastExpiry_ = -1;
};

struct RemoteConfigSettings {
    std::string url;        // the document's address; empty: no server (every fetch fails)
    std::string caFile;     // CA certificates for an https server (empty: the system's)
    std::string cacheFile;  // the last good document; empty: none kept
    double connectSeconds = 5;
    double timeoutSeconds = 10;
};

// Fetches over HTTP(S) on a thread of its own. A server that cannot be reached (or answers an
// error) leaves the last good document of the cache file to serve as the fetch's result; a
// document that does not parse is refused and the cache kept; 429 means throttled until its
// Retry-After.
class HttpRemoteConfig : public RemoteConfigService {
public:
    explicit HttpRemoteConfig(RemoteConfigSettings s);
    ~HttpRemoteConfig() override;  // ends a fetch in flight (its `done` hears it cancelled)

    void fetch(double cacheExpirySeconds, Done done) override;

private:
    void run(Done done);

    RemoteConfigSettings settings_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace velmora
