/*
 * Fetches a key to text document over HTTP, checks it, keeps a copy on disk and serves its values
 * with defaults behind them. A fetch runs on its own thread and ends in settle(), which stores the
 * outcome and any new document under the mutex, and then in the caller's callback. The new
 * document stays apart until activate() copies it over the active one, so values do not change
 * under a reader in between. When the server gives no usable answer, the copy on disk takes the
 * document's place. A recording variant lets the caller supply the outcome by hand.
 */
#include "platform/remote_config.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace velmora {

namespace {

using ordered = nlohmann::ordered_json;

// The JSON reader folds a repeated key silently: count the keys of the top object instead.
bool hasRepeatedKey(const std::string& text, std::size_t members) {
    std::size_t seen = 0;
    // Parses the text a second time, counting key events at depth 1, the members of the top
    // object; keys of nested objects lie deeper. For {"a": "1", "a": "2"} two keys are seen but
    // the parsed object has one member, so the counts differ and the document is refused.
    auto cb = [&seen](int depth, nlohmann::json::parse_event_t ev, nlohmann::json&) {
        if (ev == nlohmann::json::parse_event_t::key && depth == 1) ++seen;
        return true;
    };
    const nlohmann::json ignored = nlohmann::json::parse(text, cb, false);
    (void)ignored;
    return seen != members;
}

std::string localTimeText(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    // The reentrant form is used because this runs on the fetch thread, while plain localtime
    // shares one static buffer across the process.
    localtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

std::optional<ConfigDocument> readCache(const std::string& file) {
    if (file.empty()) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    // The copy goes through the same checks as a download, so a damaged file counts as no copy at
    // all.
    return parseRemoteConfigDocument(s.str());
}

// Written whole and renamed into place: a start never reads half a document.
bool writeCache(const std::string& file, const ConfigDocument& doc) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // An error here is not looked at: if the folder is really missing, opening the temporary file
    // fails and the flush below reports it.
    fs::create_directories(fs::path(file).parent_path(), ec);
    const std::string tmp = file + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << writeRemoteConfigDocument(doc);
        // Flushing before the rename brings out write errors, such as a full disk, while the
        // previous copy is still in place.
        if (!out.flush()) return false;
    }
    fs::rename(tmp, file, ec);
    return !ec;
}

}  // namespace

// The ordered JSON type keeps the members in file order, which keys() later hands on. Texts are
// taken as they are and numbers as printed JSON, so 3 becomes "3" and 0.50 becomes "0.5". One
// boolean, null, array or object among the values refuses the whole document; there is no partial
// result.
std::optional<ConfigDocument> parseRemoteConfigDocument(const std::string& text) {
    const ordered j = ordered::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    ConfigDocument doc;
    doc.reserve(j.size());
    for (auto it = j.begin(); it != j.end(); ++it) {
        const ordered& v = it.value();
        if (v.is_string())
            doc.emplace_back(it.key(), v.get<std::string>());
        else if (v.is_number())
            doc.emplace_back(it.key(), v.dump());
        else
            return std::nullopt;
    }
    if (hasRepeatedKey(text, doc.size())) return std::nullopt;
    return doc;
}

// Each value is written as a JSON text, numbers included, so reading the file back gives the same
// pairs in the same order.
std::string writeRemoteConfigDocument(const ConfigDocument& doc) {
    ordered j = ordered::object();
    for (const auto& [k, v] : doc) j[k] = v;
    return j.dump(1) + "\n";
}

// ------------------------------------------------------------------------ the service's state

void RemoteConfigService::setDefaults(ConfigDocument defaults) {
    std::lock_guard lock(mutex_);
    defaults_ = std::move(defaults);
}

ConfigInfo RemoteConfigService::info() const {
    std::lock_guard lock(mutex_);
    return info_;
}

// Copies rather than moves, so fetched_ stays whole. Clearing the flag makes a second call return
// false until another fetch brings a document.
bool RemoteConfigService::activate() {
    std::lock_guard lock(mutex_);
    if (!fresh_) return false;
    active_ = fetched_;
    fresh_ = false;
    return true;
}

std::vector<std::string> RemoteConfigService::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    std::set<std::string> seen;
    // The active keys go first and the set drops repeats: active a, b with defaults b, c gives a,
    // b, c.
    for (const auto& [k, v] : active_)
        if (seen.insert(k).second) out.push_back(k);
    for (const auto& [k, v] : defaults_)
        if (seen.insert(k).second) out.push_back(k);
    return out;
}

std::string RemoteConfigService::value(const std::string& key) const {
    std::lock_guard lock(mutex_);
    // A key that is active with an empty text returns that empty text; the default is used only
    // when the active document lacks the key.
    for (const auto& [k, v] : active_)
        if (k == key) return v;
    for (const auto& [k, v] : defaults_)
        if (k == key) return v;
    return {};
}

// Without a document only the status changes: one fetched earlier and not yet activated stays
// ready. Callers run this before the callback, so a callback that calls activate() already finds
// the new document.
void RemoteConfigService::settle(ConfigInfo info, std::optional<ConfigDocument> fetched) {
    std::lock_guard lock(mutex_);
    info_ = std::move(info);
    if (fetched) {
        fetched_ = std::move(*fetched);
        fresh_ = true;
    }
}

// ------------------------------------------------------------------------ recorder

void RecordingRemoteConfig::fetch(double cacheExpirySeconds, Done done) {
    std::lock_guard lock(mutex_);
    ++fetches_;
    lastExpiry_ = cacheExpirySeconds;
    info_.lastFetchStatus = LastFetchStatus::Pending;
    waiting_ = std::move(done);
}

bool RecordingRemoteConfig::answer(ServiceTask task, ConfigInfo info, std::optional<ConfigDocument> doc) {
    Done done;
    {
        // The callback is taken out under the lock but called after it is released, because
        // settle() and whatever the callback calls on this service lock the same mutex, which is
        // not recursive.
        std::lock_guard lock(mutex_);
        done = std::move(waiting_);
        waiting_ = nullptr;
    }
    if (!done) return false;
    settle(std::move(info), std::move(doc));
    done(std::move(task));
    return true;
}

int RecordingRemoteConfig::fetches() const {
    std::lock_guard lock(mutex_);
    return fetches_;
}

double RecordingRemoteConfig::lastCacheExpiry() const {
    std::lock_guard lock(mutex_);
    return lastExpiry_;
}

ConfigDocument RecordingRemoteConfig::defaults() const {
    std::lock_guard lock(mutex_);
    return defaults_;
}

// ------------------------------------------------------------------------ HTTP

HttpRemoteConfig::HttpRemoteConfig(RemoteConfigSettings s) : settings_(std::move(s)) {}

HttpRemoteConfig::~HttpRemoteConfig() {
    // The flag goes up before the join so that a running transfer gives up at its next progress
    // call. The join must finish before the members are destroyed, since the thread uses the
    // settings, the mutex and the flag.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

void HttpRemoteConfig::fetch(double cacheExpirySeconds, Done done) {
    (void)cacheExpirySeconds;  // the document is asked for on every start: nothing is younger
    // Waits for the previous run to end, because assigning to a joinable std::thread terminates
    // the program. For the same reason a callback must not call fetch() itself: it would join its
    // own thread.
    if (thread_.joinable()) thread_.join();
    {
        std::lock_guard lock(mutex_);
        info_.lastFetchStatus = LastFetchStatus::Pending;
    }
    thread_ = std::thread([this, done = std::move(done)] { run(done); });
}

void HttpRemoteConfig::run(Done done) {
    std::string body, error;
    long status = 0;
    std::string retryAfter;
    // This starting value counts as a failed transfer, so with no URL or no curl handle the code
    // below goes on to the copy on disk.
    CURLcode rc = CURLE_FAILED_INIT;
    if (settings_.url.empty()) {
        error = "no remote configuration server is set";
    } else if (CURL* c = curl_easy_init()) {
        char errbuf[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(c, CURLOPT_URL, settings_.url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connectSeconds * 1000));
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.timeoutSeconds * 1000));
        // Keeps libcurl from using signals for its timeouts, which is not sound in a program with
        // several threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
        if (!settings_.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings_.caFile.c_str());
        // Returning fewer bytes than were handed over makes libcurl abort with a write error. A
        // body over 1 MiB (1048576 bytes) therefore ends like a lost connection.
        curl_easy_setopt(
            c, CURLOPT_WRITEFUNCTION, +[](char* p, size_t size, size_t n, void* out) {
                auto* s = static_cast<std::string*>(out);
                // A configuration is a few kilobytes; anything huge is not one.
                if (s->size() + size * n > (1u << 20)) return size_t{0};
                s->append(p, size * n);
                return size * n;
            });
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(
            c, CURLOPT_HEADERFUNCTION, +[](char* p, size_t size, size_t n, void* out) {
                // Called once per header line. Header names have no fixed case, so the name is
                // lowered before comparing; "Retry-After: 120\r\n" leaves "120" after trimming.
                std::string line(p, size * n);
                constexpr std::string_view name = "retry-after:";
                if (line.size() > name.size()) {
                    std::string head = line.substr(0, name.size());
                    for (char& ch : head)
                        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                    if (head == name) {
                        std::string v = line.substr(name.size());
                        v.erase(0, v.find_first_not_of(" \t"));
                        v.erase(v.find_last_not_of(" \t\r\n") + 1);
                        *static_cast<std::string*>(out) = v;
                    }
                }
                return size * n;
            });
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &retryAfter);
        // libcurl calls the progress function only when this is 0; a nonzero result from it aborts
        // the transfer, which is how the destructor ends a fetch.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &stopping_);
        curl_easy_setopt(
            c, CURLOPT_XFERINFOFUNCTION, +[](void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
                return static_cast<std::atomic<bool>*>(stop)->load() ? 1 : 0;
            });
        rc = curl_easy_perform(c);
        if (rc == CURLE_OK)
            curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        else
            error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
        curl_easy_cleanup(c);
    } else {
        error = "libcurl did not start";
    }

    // Checked before the result, so a fetch is reported as cancelled during shutdown even if its
    // answer had just arrived.
    if (stopping_) {
        settle({LastFetchStatus::Failure, FetchFailureReason::Error, {}}, std::nullopt);
        done(ServiceTask::canceled());
        return;
    }
    if (rc == CURLE_OK && status == 200) {
        if (auto doc = parseRemoteConfigDocument(body)) {
            // Failing to keep the copy is only logged: the document in hand is still good for this
            // run.
            if (!settings_.cacheFile.empty() && !writeCache(settings_.cacheFile, *doc))
                log::warn("remote configuration: cannot keep the document in " + settings_.cacheFile);
            settle({LastFetchStatus::Success, FetchFailureReason::Unknown, {}}, std::move(doc));
            done(ServiceTask::done());
            return;
        }
        // Not a document: refused, and the cached one stays for the next start.
        settle({LastFetchStatus::Failure, FetchFailureReason::Invalid, {}}, std::nullopt);
        done(ServiceTask::fault({"", "the remote configuration is not a document of texts", {}}));
        return;
    }
    if (rc == CURLE_OK && status == 429) {
        // Only a whole number of seconds is understood. "120" sets the end 120 seconds from now; a
        // missing header, a date or trailing characters leave the 60.
        int seconds = 60;
        int parsed = 0;
        auto [p, ec] = std::from_chars(retryAfter.data(), retryAfter.data() + retryAfter.size(), parsed);
        if (ec == std::errc() && p == retryAfter.data() + retryAfter.size() && parsed >= 0) seconds = parsed;
        const auto until = std::chrono::system_clock::now() + std::chrono::seconds(seconds);
        settle({LastFetchStatus::Failure, FetchFailureReason::Throttled, localTimeText(until)}, std::nullopt);
        done(ServiceTask::fault({"", "the remote configuration server is throttling", {}}));
        return;
    }
    // Reached for any other status and for failed transfers, where the text was set above.
    if (rc == CURLE_OK) error = fmt::format("HTTP status {}", status);
    // The network (or the server) is down: the last good document stands in for this start.
    if (auto cached = readCache(settings_.cacheFile)) {
        log::info(
            fmt::format("remote configuration: {} ({}); using the last good values", settings_.url, error));
        // Reported as a success, so callers activate the copy just as they would a fresh document.
        settle({LastFetchStatus::Success, FetchFailureReason::Unknown, {}}, std::move(cached));
        done(ServiceTask::done());
        return;
    }
    settle({LastFetchStatus::Failure, FetchFailureReason::Error, {}}, std::nullopt);
    done(ServiceTask::fault({"", error, {}}));
}

}  // namespace velmora
