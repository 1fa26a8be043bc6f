// Push messages from the maker to every running game of a topic, and the dependency check the
// cloud services start behind. The HTTP client holds one long-lived server-sent-events stream
// to velmora-server (/push/stream), reconnecting with a growing wait; its callbacks come on the
// stream's thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/remote_config.h"

namespace velmora {

struct PushNotification {
    std::string title, body;
};

struct PushMessage {
    std::string id;     // the server's, unique per message
    std::string topic;  // the topic it was sent to
    std::optional<PushNotification> notification;
    std::string from;  // the sender
    std::string link;
    std::vector<std::pair<std::string, std::string>> data;
};

// One server-sent event's data: {"id", "topic", "from", "link", "notification": {"title",
// "body"}, "data": {k: text}}. Nullopt unless it has a non-empty id and topic and every field
// present has its form.
std::optional<PushMessage> decodePushMessage(const std::string& json);
std::string encodePushMessage(const PushMessage& m);

// The server-sent-events framing: bytes in, whole events out (event name, id, data lines
// joined by "\n"). Lines and events are capped so a peer cannot grow it without end.
class PushStreamDecoder {
public:
    struct Event {
        std::string name = "message";
        std::string id;
        std::string data;
    };
    static constexpr std::size_t kMaxEvent = 64 * 1024;

    // Feeds bytes; complete events are appended to `out`. False once the stream broke a limit
    // (the connection should be dropped).
    bool feed(std::string_view bytes, std::vector<Event>& out);
    // The id of the last event with one, as Last-Event-ID resumes from.
    const std::string& lastId() const { return lastId_; }

private:
    void line(std::string_view l, std::vector<Event>& out);
    std::string pending_;
    Event event_;
    bool hasData_ = false;
    std::string lastId_;
};

// The services' dependency check, as the cloud services' start waits for.
enum class DependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavailableMissing,
    UnavailablePermission,
    UnavailableUpdating,
    UnavailableUpdaterequired,
    UnavailableOther,
};
const char* dependencyStatusName(DependencyStatus s);

class DependencyCheck {
public:
    virtual ~DependencyCheck() = default;
    // Checks (and repairs where it can); `done` is called once, on any thread.
    virtual void checkAndFixDependencies(std::function<void(DependencyStatus)> done) = 0;
};

// The error codes of the messaging service, by name in the diagnostic lines.
enum class PushError { Unknown, InvalidArgument, InvalidTopic, ServerUnavailable, Unauthenticated };
const char* pushErrorName(PushError e);

class PushService {
public:
    using MessageReceived = std::function<void(const PushMessage&)>;
    using TokenReceived = std::function<void(const std::string& token)>;
    using Done = std::function<void(ServiceTask)>;
    virtual ~PushService() = default;

    // Whether a registration token is asked for as soon as the service starts.
    virtual void setTokenRegistrationOnInitEnabled(bool enabled) = 0;
    // Empty functions detach. Called on the service's thread.
    virtual void setListeners(MessageReceived message, TokenReceived token) = 0;
    virtual void subscribe(const std::string& topic, Done done) = 0;
    virtual void requestPermission(Done done) = 0;
};

// For tests: records the calls; the test delivers messages and settles the tasks.
class RecordingPush : public PushService {
public:
    void setTokenRegistrationOnInitEnabled(bool enabled) override;
    void setListeners(MessageReceived message, TokenReceived token) override;
    void subscribe(const std::string& topic, Done done) override;
    void requestPermission(Done done) override;

    // The calls in order, e.g. "autoinit 0", "listeners on", "subscribe T", "permission".
    std::vector<std::string> calls() const;
    bool deliver(const PushMessage& m);  // false with no listener attached
    bool giveToken(const std::string& token);
    bool settleSubscribe(ServiceTask t);
    bool settlePermission(ServiceTask t);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    MessageReceived message_;
    TokenReceived token_;
    Done subscribe_, permission_;
};

class RecordingDependencyCheck : public DependencyCheck {
public:
    void checkAndFixDependencies(std::function<void(DependencyStatus)> done) override;
    bool answer(DependencyStatus s);

private:
    std::mutex mutex_;
    std::function<void(DependencyStatus)> waiting_;
};

struct PushSettings {
    std::string server;  // base URL ending in '/'; empty: no messaging
    std::string caFile;  // CA certificates for an https server
    double connectSeconds = 5;
    double firstRetrySeconds = 1;  // the wait after a lost connection, doubled up to the next
    double maxRetrySeconds = 30;
    double silentSeconds = 45;  // a stream without a byte (the server pings) for this long is dead
};

// Messaging over velmora-server: POST /push/register gives the registration token, GET
// /push/stream?topics=A,B (the token as bearer) carries the messages of those topics. A
// subscription completes when the server has taken the stream with its topic; a message is
// handed on once (by id), only for a topic subscribed to.
class HttpPush : public PushService {
public:
    explicit HttpPush(PushSettings s);
    ~HttpPush() override;  // ends the stream; tasks still open hear they were cancelled

    void setTokenRegistrationOnInitEnabled(bool enabled) override;
    void setListeners(MessageReceived message, TokenReceived token) override;
    void subscribe(const std::string& topic, Done done) override;
    void requestPermission(Done done) override;

    // Connections the stream has had accepted so far (for the reconnect tests and the sim).
    int connections() const { return connections_; }

private:
    void start();
    void run();
    bool registerToken();
    enum class StreamEnd { Lost, Unauthorized, Refused };
    StreamEnd stream();
    void handOn(const PushMessage& m);
    void sleepFor(double seconds);

    PushSettings settings_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::mutex listenerMutex_;
    MessageReceived message_;
    TokenReceived token_;
    std::string tokenValue_;  // kept in memory only
    std::vector<std::string> topics_;
    std::vector<std::pair<std::string, Done>> pendingSubscribes_;
    std::deque<std::string> seenIds_;
    std::set<std::string> seenSet_;
    std::string lastEventId_;
    bool streamTopicsChanged_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// Whether the cloud services can run here: libcurl starts and speaks the servers' schemes.
class CurlDependencyCheck : public DependencyCheck {
public:
    explicit CurlDependencyCheck(std::vector<std::string> serverUrls);
    ~CurlDependencyCheck() override;
    void checkAndFixDependencies(std::function<void(DependencyStatus)> done) override;
    static DependencyStatus check(const std::vector<std::string>& serverUrls);

private:
    std::vector<std::string> urls_;
    std::thread thread_;
};

// The services ServiceControl starts, and where it gets them: the apps set cloudSettings();
// tests may put recorders in place through cloudServicesFactory().
struct CloudServices {
    std::shared_ptr<DependencyCheck> dependencies;
    std::shared_ptr<RemoteConfigService> remoteConfig;
    std::shared_ptr<PushService> push;
};
struct CloudSettings {
    RemoteConfigSettings remoteConfig;  // cacheFile empty: DATA-DIR/remote-config.json
    PushSettings push;
    std::string topic;  // the messaging topic
};
CloudSettings& cloudSettings();
std::function<CloudServices(const std::string& dataDir)>& cloudServicesFactory();
// The HTTP services of cloudSettings() (or the factory's, when one is set).
CloudServices makeCloudServices(const std::string& dataDir);

}  // namespace velmora
