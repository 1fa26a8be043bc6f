/*
 * Receives pushed messages from a server over one long-lived HTTP event stream and hands them to
 * listeners; it also holds call-recording doubles, a libcurl capability check and the function
 * that builds the cloud services. In HttpPush a worker thread registers for a token, waits until a
 * topic exists, then stays in stream() until that ends, and retries with growing pauses. Received
 * bytes pass through PushStreamDecoder and decodePushMessage() to handOn(), which drops repeats
 * and calls the listener. mutex_ guards the token, topics and pending subscriptions,
 * listenerMutex_ the two listeners; subscription callbacks run with mutex_ released.
 */
#include "platform/push.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace velmora {

using nlohmann::json;

// ------------------------------------------------------------------------ messages

std::optional<PushMessage> decodePushMessage(const std::string& text) {
    // With exceptions turned off, malformed text yields a discarded value instead of a throw, so
    // bad input ends as nullopt like any other unusable message.
    const json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    // An absent field is fine and leaves the output empty; only a field of the wrong type fails.
    // So {"id":"7","topic":"news","from":5} is rejected, while the same object without "from"
    // decodes.
    auto text_of = [&j](const char* key, std::string& out) {
        auto it = j.find(key);
        if (it == j.end()) return true;
        if (!it->is_string()) return false;
        out = it->get<std::string>();
        return true;
    };
    PushMessage m;
    if (!text_of("id", m.id) || !text_of("topic", m.topic) || !text_of("from", m.from) ||
        !text_of("link", m.link))
        return std::nullopt;
    if (m.id.empty() || m.topic.empty()) return std::nullopt;
    // Presence matters apart from content: "notification": {} gives a notification with empty
    // texts, a missing key gives none, and null rejects the whole message because it is not an
    // object.
    if (auto it = j.find("notification"); it != j.end()) {
        if (!it->is_object()) return std::nullopt;
        PushNotification n;
        for (auto [key, out] : {std::pair{"title", &n.title}, std::pair{"body", &n.body}}) {
            auto f = it->find(key);
            if (f == it->end()) continue;
            if (!f->is_string()) return std::nullopt;
            *out = f->get<std::string>();
        }
        m.notification = std::move(n);
    }
    if (auto it = j.find("data"); it != j.end()) {
        if (!it->is_object()) return std::nullopt;
        // One value that is not a string rejects the whole message rather than losing a single
        // entry. The pairs come out in key order, since the json object keeps its keys sorted.
        for (auto d = it->begin(); d != it->end(); ++d) {
            if (!d.value().is_string()) return std::nullopt;
            m.data.emplace_back(d.key(), d.value().get<std::string>());
        }
    }
    return m;
}

// Writes the form decodePushMessage() reads, leaving out empty optional fields, which decode back
// to empty. Should data hold the same key twice, the later value wins. Texts must be valid UTF-8,
// as dump() throws otherwise.
std::string encodePushMessage(const PushMessage& m) {
    json j = {{"id", m.id}, {"topic", m.topic}};
    if (!m.from.empty()) j["from"] = m.from;
    if (!m.link.empty()) j["link"] = m.link;
    if (m.notification)
        j["notification"] = {{"title", m.notification->title}, {"body", m.notification->body}};
    if (!m.data.empty()) {
        json d = json::object();
        for (const auto& [k, v] : m.data) d[k] = v;
        j["data"] = d;
    }
    return j.dump();
}

// Cuts the stream into lines however the network split it, keeping an unfinished line in pending_
// for the next call. Feeding "data: a\nda" and then "ta: b\n\n" yields one event with the data
// "a\nb". False means that an event or an unfinished line outgrew kMaxEvent; lines already handled
// may then still be in pending_, so the decoder must not be fed again.
bool PushStreamDecoder::feed(std::string_view bytes, std::vector<Event>& out) {
    pending_.append(bytes);
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = pending_.find('\n', start);
        if (nl == std::string::npos) break;
        std::string_view l(pending_.data() + start, nl - start);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        line(l, out);
        if (event_.data.size() > kMaxEvent) return false;
        start = nl + 1;
    }
    pending_.erase(0, start);
    return pending_.size() <= kMaxEvent;
}

// Gathers fields in event_ until a blank line ends the event. Without any data line the event is
// dropped, but an id it carried stays in lastId_, which outlives the reset.
void PushStreamDecoder::line(std::string_view l, std::vector<Event>& out) {
    if (l.empty()) {
        if (hasData_) out.push_back(event_);
        event_ = Event{};
        hasData_ = false;
        return;
    }
    if (l.front() == ':') return;  // a comment: the server's keep-alive
    const std::size_t colon = l.find(':');
    // A line without a colon is all field name with an empty value, because substr() takes the
    // npos length as "to the end".
    std::string_view field = l.substr(0, colon), value;
    if (colon != std::string_view::npos) {
        value = l.substr(colon + 1);
        if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    }
    if (field == "data") {
        // hasData_ is kept apart from the text being empty, so "data:" followed by "data: x" gives
        // "\nx", and a lone "data:" still makes an event.
        if (hasData_) event_.data += '\n';
        event_.data.append(value);
        hasData_ = true;
    } else if (field == "event") {
        event_.name = std::string(value);
    } else if (field == "id" && value.find('\0') == std::string_view::npos) {
        event_.id = std::string(value);
        lastId_ = event_.id;
    }
}

// ------------------------------------------------------------------------ names

const char* dependencyStatusName(DependencyStatus s) {
    // No default label: a compiler with switch warnings on can then point at an enumerator added
    // later. A value outside the enum ends as "UnavailableOther".
    switch (s) {
        case DependencyStatus::Available:
            return "Available";
        case DependencyStatus::UnavailableDisabled:
            return "UnavailableDisabled";
        case DependencyStatus::UnavailableInvalid:
            return "UnavailableInvalid";
        case DependencyStatus::UnavailableMissing:
            return "UnavailableMissing";
        case DependencyStatus::UnavailablePermission:
            return "UnavailablePermission";
        case DependencyStatus::UnavailableUpdating:
            return "UnavailableUpdating";
        case DependencyStatus::UnavailableUpdaterequired:
            return "UnavailableUpdaterequired";
        case DependencyStatus::UnavailableOther:
            break;
    }
    return "UnavailableOther";
}

const char* pushErrorName(PushError e) {
    switch (e) {
        case PushError::InvalidArgument:
            return "InvalidArgument";
        case PushError::InvalidTopic:
            return "InvalidTopic";
        case PushError::ServerUnavailable:
            return "ServerUnavailable";
        case PushError::Unauthenticated:
            return "Unauthenticated";
        case PushError::Unknown:
            break;
    }
    return "Unknown";
}

// ------------------------------------------------------------------------ recorders

void RecordingPush::setTokenRegistrationOnInitEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    calls_.push_back(enabled ? "autoinit 1" : "autoinit 0");
}

void RecordingPush::setListeners(MessageReceived message, TokenReceived token) {
    std::lock_guard lock(mutex_);
    calls_.push_back(message || token ? "listeners on" : "listeners off");
    message_ = std::move(message);
    token_ = std::move(token);
}

// Keeps just the latest callback: a second subscribe() before settleSubscribe() replaces the
// first, whose callback then never runs, though both calls stay in the record.
void RecordingPush::subscribe(const std::string& topic, Done done) {
    std::lock_guard lock(mutex_);
    calls_.push_back("subscribe " + topic);
    subscribe_ = std::move(done);
}

void RecordingPush::requestPermission(Done done) {
    std::lock_guard lock(mutex_);
    calls_.push_back("permission");
    permission_ = std::move(done);
}

std::vector<std::string> RecordingPush::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// Copies the listener under the lock and calls it after release, so the listener may call back
// into this object without deadlock. False means that no listener was set.
bool RecordingPush::deliver(const PushMessage& m) {
    MessageReceived f;
    {
        std::lock_guard lock(mutex_);
        f = message_;
    }
    if (!f) return false;
    f(m);
    return true;
}

bool RecordingPush::giveToken(const std::string& token) {
    TokenReceived f;
    {
        std::lock_guard lock(mutex_);
        f = token_;
    }
    if (!f) return false;
    f(token);
    return true;
}

// Takes the callback out before calling it, so each subscription is settled at most once and a
// second call returns false. A callback that subscribes again stores its new Done without this
// call wiping it.
bool RecordingPush::settleSubscribe(ServiceTask t) {
    Done d;
    {
        std::lock_guard lock(mutex_);
        d = std::exchange(subscribe_, nullptr);
    }
    if (!d) return false;
    d(std::move(t));
    return true;
}

bool RecordingPush::settlePermission(ServiceTask t) {
    Done d;
    {
        std::lock_guard lock(mutex_);
        d = std::exchange(permission_, nullptr);
    }
    if (!d) return false;
    d(std::move(t));
    return true;
}

void RecordingDependencyCheck::checkAndFixDependencies(std::function<void(DependencyStatus)> done) {
    std::lock_guard lock(mutex_);
    waiting_ = std::move(done);
}

bool RecordingDependencyCheck::answer(DependencyStatus s) {
    std::function<void(DependencyStatus)> d;
    {
        std::lock_guard lock(mutex_);
        d = std::exchange(waiting_, nullptr);
    }
    if (!d) return false;
    d(s);
    return true;
}

// ------------------------------------------------------------------------ HTTP messaging

namespace {

// Accepts 1 to 200 characters from a set that needs no escaping in a URL. stream() relies on this:
// it puts topics into the query as they are, separated by commas, which a topic therefore cannot
// contain.
bool validTopic(const std::string& t) {
    if (t.empty() || t.size() > 200) return false;
    return std::all_of(t.begin(), t.end(), [](char c) {
        // The cast is needed because isalnum() is undefined for negative values, which a plain
        // char can hold for non-ASCII bytes.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '~';
    });
}

// The token is put into the Authorization header as it stands, so spaces and line breaks must not
// pass here.
bool validToken(const std::string& t) {
    if (t.size() < 16 || t.size() > 128) return false;
    return std::all_of(t.begin(), t.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

constexpr std::size_t kRememberedIds = 512;

}  // namespace

HttpPush::HttpPush(PushSettings s) : settings_(std::move(s)) {}

HttpPush::~HttpPush() {
    stopping_ = true;
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::vector<std::pair<std::string, Done>> open;
    {
        std::lock_guard lock(mutex_);
        // The worker has been joined, so it can no longer settle these. Each remaining callback
        // runs as canceled, on the destroying thread.
        open.swap(pendingSubscribes_);
    }
    for (auto& [topic, done] : open)
        if (done) done(ServiceTask::canceled());
}

// Passing false does not stop a worker that is already running, nor does it keep a later
// subscribe() from starting one.
void HttpPush::setTokenRegistrationOnInitEnabled(bool enabled) {
    if (enabled) start();
}

// Nothing is replayed to a new listener: a token received earlier is not reported again, so
// listeners should be set before the worker starts. The call waits while a listener is running, as
// the worker holds listenerMutex_ during that call.
void HttpPush::setListeners(MessageReceived message, TokenReceived token) {
    std::lock_guard lock(listenerMutex_);
    message_ = std::move(message);
    token_ = std::move(token);
}

// Bad topics and a missing server are reported at once on the caller's thread. Otherwise done runs
// later on the worker, when a stream carrying the topic is accepted or refused, or from the
// destructor.
void HttpPush::subscribe(const std::string& topic, Done done) {
    if (!validTopic(topic)) {
        if (done)
            done(ServiceTask::fault(
                {pushErrorName(PushError::InvalidTopic), "not a topic name: " + topic, {}}));
        return;
    }
    if (settings_.server.empty()) {
        if (done)
            done(ServiceTask::fault(
                {pushErrorName(PushError::ServerUnavailable), "no messaging server is set", {}}));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (std::find(topics_.begin(), topics_.end(), topic) == topics_.end()) {
            topics_.push_back(topic);
            // Makes the progress callback of a running stream abort it, so that run() opens a new
            // one that includes this topic.
            streamTopicsChanged_ = true;
        }
        pendingSubscribes_.emplace_back(topic, std::move(done));
    }
    wake_.notify_all();
    // start() locks mutex_ itself, so it is called only after the block above has released it.
    start();
}

void HttpPush::requestPermission(Done done) {
    // A desktop needs no one's leave to show what arrives while the game runs.
    if (done) done(ServiceTask::done());
}

// Starts the worker at most once. The check and the assignment share one lock, so two callers at
// the same time cannot both create a thread.
void HttpPush::start() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable() || settings_.server.empty()) return;
    thread_ = std::thread([this] { run(); });
}

// Returns early only when stopping_ is set; a notify from subscribe() finds the predicate false
// and the pause goes on.
void HttpPush::sleepFor(double seconds) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_.load(); });
}

// Registration and stream failures share one pause that doubles up to the limit: with a first
// pause of 1 and a maximum of 30 it goes 1, 2, 4, 8, 16, 30, 30.
void HttpPush::run() {
    double wait = settings_.firstRetrySeconds;
    while (!stopping_) {
        bool haveToken;
        {
            std::lock_guard lock(mutex_);
            haveToken = !tokenValue_.empty();
        }
        if (!haveToken && !registerToken()) {
            sleepFor(wait);
            wait = std::min(wait * 2, settings_.maxRetrySeconds);
            continue;
        }
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !topics_.empty(); });
            if (stopping_) return;
            // Cleared before stream() copies topics_. A topic added in between raises the flag
            // again and at worst costs one extra reconnect; clearing after the copy could leave
            // that topic out of the stream.
            streamTopicsChanged_ = false;
        }
        const int before = connections_;
        const StreamEnd end = stream();
        if (stopping_) return;
        if (end == StreamEnd::Unauthorized) {
            // The server no longer knows the token (it restarted): ask for a new one.
            std::lock_guard lock(mutex_);
            tokenValue_.clear();
        }
        bool reopen;
        {
            std::lock_guard lock(mutex_);
            reopen = streamTopicsChanged_;
        }
        if (reopen) continue;  // a new subscription, not a lost stream
        // The count rises only when a stream is accepted, so a connection that worked and then
        // dropped starts again from the shortest pause.
        if (connections_ > before) wait = settings_.firstRetrySeconds;
        sleepFor(wait);
        wait = std::min(wait * 2, settings_.maxRetrySeconds);
    }
}

namespace {

// Owns one transfer's handle and header list. c is null when curl_easy_init() failed, which
// callers must check before common(). libcurl keeps a pointer to error, so the object must stay in
// place while the handle is in use.
struct CurlRequest {
    CURL* c = curl_easy_init();
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    ~CurlRequest() {
        curl_slist_free_all(headers);
        if (c) curl_easy_cleanup(c);
    }
    void common(const PushSettings& s, const std::string& url) {
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connectSeconds * 1000));
        // Keeps libcurl from using signals for its timeouts, which does not work well off the main
        // thread.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
        if (!s.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, s.caFile.c_str());
    }
    // The buffer holds the more specific text when libcurl filled it; otherwise the general text
    // for the code is used.
    std::string why(CURLcode rc) const { return error[0] ? error : curl_easy_strerror(rc); }
};

int abortWhen(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

}  // namespace

// Asks the server for a token, stores it for stream() and tells the token listener. Any failure
// returns false, and run() tries again after a pause. The server setting must end in a slash,
// since the path is appended directly.
bool HttpPush::registerToken() {
    CurlRequest r;
    if (!r.c) return false;
    std::string body;
    r.common(settings_, settings_.server + "push/register");
    curl_easy_setopt(r.c, CURLOPT_POST, 1L);
    // An explicit empty body: without it libcurl would try to read the POST data through its read
    // callback, by default from stdin.
    curl_easy_setopt(r.c, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(r.c, CURLOPT_TIMEOUT_MS, static_cast<long>((settings_.connectSeconds + 5) * 1000));
    curl_easy_setopt(
        r.c, CURLOPT_WRITEFUNCTION, +[](char* p, size_t size, size_t n, void* out) {
            auto* s = static_cast<std::string*>(out);
            // Taking fewer bytes than offered makes libcurl fail the transfer. With 4000 bytes
            // held, a chunk of 200 would pass the 4096 limit and ends the request.
            if (s->size() + size * n > 4096) return size_t{0};
            s->append(p, size * n);
            return size * n;
        });
    curl_easy_setopt(r.c, CURLOPT_WRITEDATA, &body);
    // libcurl calls the progress function only when this is 0, and without it a transfer would not
    // notice stopping_.
    curl_easy_setopt(r.c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(r.c, CURLOPT_XFERINFOFUNCTION, abortWhen);
    curl_easy_setopt(r.c, CURLOPT_XFERINFODATA, &stopping_);
    const CURLcode rc = curl_easy_perform(r.c);
    long status = 0;
    if (rc == CURLE_OK) curl_easy_getinfo(r.c, CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK || status != 200) {
        if (!stopping_)
            log::debug(rc == CURLE_OK ? fmt::format("messaging: registration answered HTTP {}", status)
                                      : "messaging: registration failed: " + r.why(rc));
        return false;
    }
    const json j = json::parse(body, nullptr, false);
    // An unparsable answer is no object either, so it ends as an empty token that validToken()
    // turns down.
    const std::string token =
        j.is_object() && j.contains("token") && j["token"].is_string() ? j["token"] : "";
    if (!validToken(token)) {
        log::debug("messaging: the registration answer holds no token");
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        tokenValue_ = token;
    }
    // mutex_ is already released here, so the token listener can call subscribe(), which needs it.
    std::lock_guard lock(listenerMutex_);
    if (token_) token_(token);
    return true;
}

// Runs one stream from request to end, blocking the worker inside curl_easy_perform() while the
// callbacks below do the work. No overall timeout is set, because the transfer is meant to stay
// open.
HttpPush::StreamEnd HttpPush::stream() {
    struct Ctx {
        HttpPush* self;
        CURL* c;
        PushStreamDecoder decoder;
        // The topics this request asked for, fixed at its start. Messages and pending
        // subscriptions are matched against this copy, not topics_, which may have grown since.
        std::vector<std::string> topics;
        bool accepted = false;
    } ctx{this, nullptr, {}, {}, false};
    std::string token, lastId;
    {
        std::lock_guard lock(mutex_);
        ctx.topics = topics_;
        token = tokenValue_;
        lastId = lastEventId_;
    }
    CurlRequest r;
    if (!r.c) return StreamEnd::Lost;
    ctx.c = r.c;
    std::string joined;
    for (const std::string& t : ctx.topics) joined += (joined.empty() ? "" : ",") + t;
    r.common(settings_, settings_.server + "push/stream?topics=" + joined);
    r.headers = curl_slist_append(r.headers, ("Authorization: Bearer " + token).c_str());
    r.headers = curl_slist_append(r.headers, "Accept: text/event-stream");
    // Tells the server where the previous stream left off, so it can resend what was missed;
    // handOn() filters out repeats.
    if (!lastId.empty()) r.headers = curl_slist_append(r.headers, ("Last-Event-ID: " + lastId).c_str());
    curl_easy_setopt(r.c, CURLOPT_HTTPHEADER, r.headers);
    // The server pings; a stream silent for longer than that is gone.
    curl_easy_setopt(r.c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Zero would turn the silence check off, hence the floor of one second. Fractions are cut:
    // 45.5 becomes 45.
    curl_easy_setopt(r.c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(1.0, settings_.silentSeconds)));
    auto onData = +[](char* p, size_t size, size_t n, void* data) -> size_t {
        auto* ctx = static_cast<Ctx*>(data);
        long status = 0;
        curl_easy_getinfo(ctx->c, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200) return size * n;  // an error page: read and dropped
        std::vector<PushStreamDecoder::Event> events;
        // Returning 0 for a chunk that has bytes makes libcurl end the transfer, so an oversized
        // event costs the connection and run() opens a new one with a fresh decoder.
        if (!ctx->decoder.feed(std::string_view(p, size * n), events)) return 0;
        for (const auto& e : events) {
            if (e.name != "message") continue;
            auto m = decodePushMessage(e.data);
            if (!m) {
                log::debug("messaging: a message that cannot be read was dropped");
                continue;
            }
            if (std::find(ctx->topics.begin(), ctx->topics.end(), m->topic) == ctx->topics.end()) continue;
            ctx->self->handOn(*m);
        }
        if (!ctx->decoder.lastId().empty()) {
            std::lock_guard lock(ctx->self->mutex_);
            // The decoder ends with this stream, so the id is kept in the object for the next
            // request's header.
            ctx->self->lastEventId_ = ctx->decoder.lastId();
        }
        return size * n;
    };
    curl_easy_setopt(r.c, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(r.c, CURLOPT_WRITEDATA, &ctx);
    auto onHeader = +[](char* p, size_t size, size_t n, void* data) -> size_t {
        auto* ctx = static_cast<Ctx*>(data);
        const std::string_view line(p, size * n);
        // The blank line closes the header block. Subscriptions are settled here rather than at
        // the first data, because a quiet topic may send none for a long time.
        if (line == "\r\n" || line == "\n") {
            long status = 0;
            curl_easy_getinfo(ctx->c, CURLINFO_RESPONSE_CODE, &status);
            if (status == 200 && !ctx->accepted) {
                ctx->accepted = true;
                
                std::vector<std::pair<std::string, Done>> settled;
                {
                    std::lock_guard lock(ctx->self->mutex_);
                    auto& pending = ctx->self->pendingSubscribes_;
                    for (auto it = pending.begin(); it != pending.end();) {
                        // Only topics in this request count as accepted. One added since then
                        // stays pending until the reopened stream carries it.
                        if (std::find(ctx->topics.begin(), ctx->topics.end(), it->first) !=
                            ctx->topics.end()) {
                            settled.push_back(std::move(*it));
                            it = pending.erase(it);
                        } else {
                            ++it;
                        }
                    }
                }
                for (auto& [topic, done] : settled)
                    if (done) done(ServiceTask::done());
                ++ctx->self->connections_;  // after the tasks: a connection seen has its subscriptions logged
            }
        }
        return size * n;
    };
    curl_easy_setopt(r.c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(r.c, CURLOPT_HEADERDATA, &ctx);
    curl_easy_setopt(r.c, CURLOPT_NOPROGRESS, 0L);
    auto onProgress = +[](void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
        auto* self = static_cast<HttpPush*>(data);
        // A nonzero result aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which is not logged
        // below because the abort was asked for.
        if (self->stopping_) return 1;
        std::lock_guard lock(self->mutex_);
        return self->streamTopicsChanged_ ? 1 : 0;
    };
    curl_easy_setopt(r.c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(r.c, CURLOPT_XFERINFODATA, this);
    const CURLcode rc = curl_easy_perform(r.c);
    long status = 0;
    // Stays 0 when no response arrived, so a failed connection passes both status checks and ends
    // as Lost.
    curl_easy_getinfo(r.c, CURLINFO_RESPONSE_CODE, &status);
    if (stopping_) return StreamEnd::Lost;
    if (status == 401) return StreamEnd::Unauthorized;
    if (status == 400) {
        // The server refuses a topic: those subscriptions fail, the others go on.
        std::vector<std::pair<std::string, Done>> failed;
        {
            std::lock_guard lock(mutex_);
            failed.swap(pendingSubscribes_);
            // Dropping these topics keeps the next request from being refused for the same reason.
            // Topics without a pending entry stay and are asked for again.
            for (const auto& f : failed)
                topics_.erase(std::remove(topics_.begin(), topics_.end(), f.first), topics_.end());
        }
        for (auto& [topic, done] : failed)
            if (done)
                done(ServiceTask::fault(
                    {pushErrorName(PushError::InvalidArgument), "the server refused topic " + topic, {}}));
        return StreamEnd::Refused;
    }
    if (!ctx.accepted && rc != CURLE_ABORTED_BY_CALLBACK)
        log::debug(rc == CURLE_OK ? fmt::format("messaging: the stream answered HTTP {}", status)
                                  : "messaging: the stream failed: " + r.why(rc));
    else if (ctx.accepted && rc != CURLE_ABORTED_BY_CALLBACK)
        log::debug("messaging: the stream ended; reconnecting");
    return StreamEnd::Lost;
}

// Runs on the worker thread. The id is recorded even when no listener is set, so a message that
// arrives then is not handed on later if the server resends it.
void HttpPush::handOn(const PushMessage& m) {
    {
        std::lock_guard lock(mutex_);
        if (!seenSet_.insert(m.id).second) return;  // sent again after a reconnect: once is enough
        seenIds_.push_back(m.id);
        // The set answers lookups and the queue keeps arrival order, so both must change together.
        // The 513th new id pushes out the first, which would count as new if it came again.
        if (seenIds_.size() > kRememberedIds) {
            seenSet_.erase(seenIds_.front());
            seenIds_.pop_front();
        }
    }
    std::lock_guard lock(listenerMutex_);
    if (message_) message_(m);
}

// ------------------------------------------------------------------------ dependency check

CurlDependencyCheck::CurlDependencyCheck(std::vector<std::string> serverUrls)
    : urls_(std::move(serverUrls)) {}

CurlDependencyCheck::~CurlDependencyCheck() {
    if (thread_.joinable()) thread_.join();
}

DependencyStatus CurlDependencyCheck::check(const std::vector<std::string>& serverUrls) {
    // A static local runs curl_global_init() once per process, with other threads waiting for it,
    // and its result is kept for later calls.
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (init != CURLE_OK) return DependencyStatus::UnavailableOther;
    const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
    bool any = false;
    for (const std::string& url : serverUrls) {
        if (url.empty()) continue;
        any = true;
        const bool https = url.rfind("https://", 0) == 0;
        if (!https && url.rfind("http://", 0) != 0) return DependencyStatus::UnavailableInvalid;
        if (https && !(v && (v->features & CURL_VERSION_SSL))) return DependencyStatus::UnavailableMissing;
    }
    return any ? DependencyStatus::Available : DependencyStatus::UnavailableDisabled;
}

// A second call blocks until the earlier check and its callback have finished, so it must not be
// made from inside done. The thread works on a copy of the addresses and needs nothing else from
// this object.
void CurlDependencyCheck::checkAndFixDependencies(std::function<void(DependencyStatus)> done) {
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread([urls = urls_, done = std::move(done)] { done(check(urls)); });
}

// ------------------------------------------------------------------------ composition

CloudSettings& cloudSettings() {
    static CloudSettings s;
    return s;
}

std::function<CloudServices(const std::string&)>& cloudServicesFactory() {
    static std::function<CloudServices(const std::string&)> f;
    return f;
}

CloudServices makeCloudServices(const std::string& dataDir) {
    // A factory set beforehand replaces everything below, including the settings lookup.
    if (auto& f = cloudServicesFactory()) return f(dataDir);
    const CloudSettings& s = cloudSettings();
    RemoteConfigSettings rc = s.remoteConfig;
    // Fills in the path on a local copy, so the shared settings stay as they were. A dataDir of
    // "saves" gives "saves/remote-config.json"; a configured path wins, and with neither the path
    // stays empty.
    if (rc.cacheFile.empty() && !dataDir.empty()) rc.cacheFile = dataDir + "/remote-config.json";
    return {std::make_shared<CurlDependencyCheck>(std::vector<std::string>{s.push.server}),
            std::make_shared<HttpRemoteConfig>(rc), std::make_shared<HttpPush>(s.push)};
}

}  // namespace velmora
