// The analytics service seen by the game: events by name (optionally with one numeric
// parameter) and user properties.
//
// Every call is recorded in memory (tests and the simulator read it back) and, once a journal
// is open (the engine opens one in its data dir), appended as one JSON line to
// <dir>/events.jsonl: {"id", "seq", "session", "time", "t", "kind", "name"[, "param", "value"]}.
// "id" is the installation's id and the event's sequence number, so it names one event for good;
// "time" is the local wall-clock time, "t" the game time in seconds.
//
// With uploads started, a thread of the service sends the journal's lines not yet acknowledged,
// in batches, to a collector. What the collector acknowledged is remembered on disk (<dir>/sent,
// a byte offset of the journal), so a restart goes on from there; a batch that was received but
// not acknowledged before the app ended is sent again, and the collector keeps each id once.
// A failed send waits before the next try, twice as long after each failure up to a ceiling;
// nothing is dropped while the collector cannot be reached.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora {

struct AnalyticsEvent {
    std::string name;
    std::string paramName;  // empty: no parameter
    std::optional<double> paramValue;
    bool isUserProperty = false;  // then paramName is the property and text its value
    std::string text;
    // Where and when it was logged.
    std::uint64_t seq = 0;
    std::string session;
    std::string time;
    double gameTime = 0;
};

// One JSON line of the journal for an event (without the line end).
std::string analyticsLine(const AnalyticsEvent& e, const std::string& installId);

// What a collector answered a batch: an HTTP status (0: no answer at all) and, without a
// success, why.
struct CollectorReply {
    int status = 0;
    std::string error;
    bool ok() const { return status >= 200 && status < 300; }
};
// Sends one batch (JSON lines) to the collector; called on the upload thread.
using CollectorPost = std::function<CollectorReply(const std::string& body)>;

struct UploadSettings {
    std::size_t batchEvents = 50;
    double firstRetrySeconds = 2;
    double maxRetrySeconds = 300;
};

struct UploadState {
    std::uint64_t sentBytes = 0;     // of the journal, acknowledged by the collector
    std::uint64_t journalBytes = 0;  // written so far
    int batchesSent = 0;             // in this run
    int failures = 0;                // in a row, since the last success
    double retryDelay = 0;           // seconds before the next try after the last failure
    std::string lastError;
    bool pending() const { return sentBytes < journalBytes; }
};

class AnalyticsService {
public:
    AnalyticsService();
    ~AnalyticsService();
    AnalyticsService(const AnalyticsService&) = delete;
    AnalyticsService& operator=(const AnalyticsService&) = delete;

    void logEvent(const std::string& name);
    void logEvent(const std::string& name, const std::string& param, double value);
    void setUserProperty(const std::string& name, const std::string& value);

    // Everything logged in this run (since the last clear()), oldest first.
    std::vector<AnalyticsEvent> events() const;
    void clear();

    // Opens (creating) the journal in `dir`: reads the installation id (made on first use) and
    // the last sequence number, and cuts a line left half-written by a process that was killed.
    // False (with a warning) when the folder cannot be used; events are then only recorded.
    bool openJournal(const std::string& dir);
    const std::string& journalPath() const { return journalPath_; }
    const std::string& installId() const { return installId_; }
    const std::string& session() const { return session_; }

    // The wall-clock text and game time stamped on each event (default: none and 0).
    void setTimeSource(std::function<std::string()> wallClock, std::function<double()> gameTime);

    // Starts sending the journal to a collector (needs an open journal). Stops with the service.
    void startUploads(CollectorPost post, UploadSettings settings = {});
    void stopUploads();
    UploadState uploadState() const;
    // Waits (wall time) until the collector has everything logged so far, or `seconds` have
    // passed, or uploads are not running; true when nothing is left to send.
    bool waitUntilSent(double seconds);

private:
    void push(AnalyticsEvent e);
    void uploadLoop();
    void writeSent(std::uint64_t offset);

    mutable std::mutex mutex_;
    std::vector<AnalyticsEvent> events_;
    std::string session_;
    std::string installId_;
    std::string dir_, journalPath_;
    std::uint64_t seq_ = 0;
    std::FILE* journal_ = nullptr;
    std::function<std::string()> wallClock_;
    std::function<double()> gameTime_;

    // Upload thread state, under mutex_.
    CollectorPost post_;
    UploadSettings upload_;
    UploadState state_;
    bool stopping_ = false;
    std::condition_variable wake_;
    std::thread uploader_;
};

}  // namespace velmora
