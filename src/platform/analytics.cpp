/*
 * Stamps each event under one mutex, keeps it in memory and, with an open journal, appends it as a
 * line that a second thread reads back and posts. The two sides meet in state_: push() raises
 * journalBytes, uploadLoop() raises sentBytes, and the bytes between them are still owed. wake_
 * signals new events, delivered batches and stopping. openJournal() has to come before
 * startUploads(), and events pushed before it stay out of the file. The mutex is released during a
 * post, so logging goes on while a request is slow.
 */
#include "platform/analytics.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace velmora {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Each byte gives two zero-padded hex digits, so 8 bytes make 16 characters.
std::string randomHex(int bytes) {
    std::random_device rd;
    std::string out;
    for (int i = 0; i < bytes; ++i) out += fmt::format("{:02x}", rd() & 0xff);
    return out;
}

// A file that is missing comes back as an empty string, which openJournal() takes as no id, an
// empty journal or nothing sent.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Written whole, then renamed: a reader never sees half of it.
bool writeFileAtomically(const fs::path& p, const std::string& text) {
    const fs::path tmp = p.string() + ".tmp";
    {
        // The stream has its own scope so that it is closed before the rename. A failed flush
        // returns early and leaves the old file in place.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) return false;
    }
    std::error_code ec;
    fs::rename(tmp, p, ec);
    return !ec;
}

}  // namespace

// dump() escapes line breaks inside strings, so an event stays on one line, which the upload and
// the reopening of the journal rely on. Installation ab12 and sequence number 7 give the id
// ab12-7.
std::string analyticsLine(const AnalyticsEvent& e, const std::string& installId) {
    json j = {{"id", fmt::format("{}-{}", installId, e.seq)},
              {"seq", e.seq},
              {"session", e.session},
              {"time", e.time},
              {"t", e.gameTime},
              {"kind", e.isUserProperty ? "property" : "event"},
              {"name", e.name}};
    if (e.isUserProperty) {
        j["value"] = e.text;
    } else if (!e.paramName.empty()) {
        j["param"] = e.paramName;
        j["value"] = e.paramValue.value_or(0.0);
    }
    return j.dump();
}

AnalyticsService::AnalyticsService() : session_(randomHex(8)) {}

AnalyticsService::~AnalyticsService() {
    stopUploads();
    if (journal_) std::fclose(journal_);
}

void AnalyticsService::logEvent(const std::string& name) {
    AnalyticsEvent e;
    e.name = name;
    push(std::move(e));
}
void AnalyticsService::logEvent(const std::string& name, const std::string& param, double value) {
    AnalyticsEvent e;
    e.name = name;
    e.paramName = param;
    e.paramValue = value;
    push(std::move(e));
}
void AnalyticsService::setUserProperty(const std::string& name, const std::string& value) {
    AnalyticsEvent e;
    e.name = name;
    e.paramName = name;
    e.isUserProperty = true;
    e.text = value;
    push(std::move(e));
}

std::vector<AnalyticsEvent> AnalyticsService::events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}
// Empties the list in memory only; the journal, the sequence numbers and the upload go on
// unchanged.
void AnalyticsService::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

void AnalyticsService::setTimeSource(std::function<std::string()> wallClock,
                                     std::function<double()> gameTime) {
    std::lock_guard<std::mutex> lock(mutex_);
    wallClock_ = std::move(wallClock);
    gameTime_ = std::move(gameTime);
}

// Numbering, stamping and writing happen under one lock, so the lines of the journal follow the
// sequence numbers even when several threads log. The time callbacks run with that lock held and
// must not call back into this service, or they would deadlock.
void AnalyticsService::push(AnalyticsEvent e) {
    std::unique_lock<std::mutex> lock(mutex_);
    e.seq = ++seq_;
    e.session = session_;
    if (wallClock_) e.time = wallClock_();
    if (gameTime_) e.gameTime = gameTime_();
    if (journal_) {
        const std::string line = analyticsLine(e, installId_) + "\n";
        // One write of the whole line, flushed at once: a killed process leaves at most a torn
        // last line, which the next open cuts.
        if (std::fwrite(line.data(), 1, line.size(), journal_) == line.size() && std::fflush(journal_) == 0) {
            // Counted only after the flush, because uploadLoop() opens the file separately and
            // reads up to this offset.
            state_.journalBytes += line.size();
        } else {
            log::warn("analytics: cannot write " + journalPath_);
            std::clearerr(journal_);
        }
    }
    events_.push_back(std::move(e));
    lock.unlock();
    wake_.notify_all();
}

// The members change only after the new file is open, so a failure on the way leaves an earlier
// journal in use.
bool AnalyticsService::openJournal(const std::string& dir) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::error_code ec;
    fs::create_directories(dir, ec);
    const fs::path d = dir;
    const fs::path idFile = d / "install";
    std::string id = readFile(idFile);
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    if (id.empty()) {
        id = randomHex(8);
        if (!writeFileAtomically(idFile, id + "\n")) {
            log::warn("analytics: cannot use " + dir);
            return false;
        }
    }
    const fs::path path = d / "events.jsonl";
    std::string text = readFile(path);
    const auto lastEnd = text.rfind('\n');
    // Length of the part that ends in a line break. For "aa\nbb\ncc" the last break is at 5, so 6
    // bytes are kept and the 2 after them are cut.
    const std::size_t whole = lastEnd == std::string::npos ? 0 : lastEnd + 1;
    if (whole != text.size()) {
        log::warn(fmt::format("analytics: cut a half-written line at the end of {}", path.string()));
        fs::resize_file(path, whole, ec);
    }
    std::uint64_t seq = 0;
    if (whole > 0) {
        // Finds the last whole line to resume its number. In the same example the search starts at
        // 4, finds the break at 2, and the line is the 2 bytes from 3, "bb".
        const auto prev = text.rfind('\n', whole - 2);
        const std::size_t from = prev == std::string::npos ? 0 : prev + 1;
        // Parsing without exceptions: a line that is not valid JSON leaves seq at 0 instead of
        // failing the open.
        json last = json::parse(text.substr(from, whole - 1 - from), nullptr, false);
        if (last.is_object()) seq = last.value("seq", std::uint64_t{0});
    }
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) {
        log::warn("analytics: cannot open " + path.string());
        return false;
    }
    if (journal_) std::fclose(journal_);
    journal_ = f;
    dir_ = dir;
    journalPath_ = path.string();
    installId_ = id;
    // Takes the larger number, as events logged before the journal was opened have already used
    // some.
    seq_ = std::max(seq_, seq);
    state_.journalBytes = whole;
    std::uint64_t sent = 0;
    try {
        // The leading zero makes a missing or empty file read as 0, and "120" still reads as 120.
        // Text too large for the type throws and counts as nothing sent.
        sent = std::stoull("0" + readFile(d / "sent"));
    } catch (...) {
        sent = 0;
    }
    // An offset past the end, as after the journal was shortened, is pulled back to the end so
    // that later lines still count as pending.
    state_.sentBytes = std::min<std::uint64_t>(sent, whole);
    return true;
}

void AnalyticsService::startUploads(CollectorPost post, UploadSettings settings) {
    // Called before the lock is taken: it locks the mutex itself and waits for a thread that needs
    // it too.
    stopUploads();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!journal_) {
        log::warn("analytics: no journal, nothing to upload");
        return;
    }
    post_ = std::move(post);
    upload_ = settings;
    // A batch size of 0 would read no lines, and every try would then count as a failure.
    if (upload_.batchEvents == 0) upload_.batchEvents = 1;
    stopping_ = false;
    state_.failures = 0;
    state_.retryDelay = 0;
    uploader_ = std::thread([this] { uploadLoop(); });
}

// The flag is set under the mutex so the upload thread cannot miss it between its check and its
// wait. The join happens without the mutex, and it lasts until a post in progress returns.
void AnalyticsService::stopUploads() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (uploader_.joinable()) uploader_.join();
}

UploadState AnalyticsService::uploadState() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

bool AnalyticsService::waitUntilSent(double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(seconds));
    // Without a running uploader the condition holds at once, so the call returns without using up
    // the time.
    wake_.wait_until(lock, end, [&] { return !state_.pending() || !uploader_.joinable() || stopping_; });
    return !state_.pending();
}

void AnalyticsService::writeSent(std::uint64_t offset) {
    if (!writeFileAtomically(fs::path(dir_) / "sent", std::to_string(offset) + "\n"))
        log::warn("analytics: cannot remember what was sent in " + dir_);
}

// Holds the mutex except while reading and posting a batch and while notifying. It sleeps until
// there is something to send and notBefore has passed, and a stop ends it at the next check.
void AnalyticsService::uploadLoop() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(mutex_);
    Clock::time_point notBefore = Clock::now();
    for (;;) {
        wake_.wait_until(lock, notBefore,
                         [&] { return stopping_ || (state_.pending() && Clock::now() >= notBefore); });
        if (stopping_) return;
        if (!state_.pending() || Clock::now() < notBefore) {
            // Woken for an event during a back-off: wait for the rest of it.
            if (!state_.pending()) wake_.wait(lock, [&] { return stopping_ || state_.pending(); });
            continue;
        }
        // Copies what the batch needs before unlocking. Events logged from here on lie beyond `to`
        // and wait for a later batch.
        const std::uint64_t from = state_.sentBytes;
        const std::uint64_t to = state_.journalBytes;
        const std::string path = journalPath_;
        const std::size_t maxEvents = upload_.batchEvents;
        lock.unlock();

        // Whole lines only, at most a batch of them, from where the collector left off.
        std::string body;
        {
            std::ifstream in(path, std::ios::binary);
            in.seekg(static_cast<std::streamoff>(from));
            std::string line;
            std::size_t n = 0;
            while (n < maxEvents && from + body.size() < to && std::getline(in, line)) {
                // The 1 is the line break that getline() removed. With from 100, to 160 and lines
                // of 30 bytes, two lines fill the batch exactly.
                if (from + body.size() + line.size() + 1 > to) break;
                body += line;
                body += '\n';
                ++n;
            }
        }
        // Nothing read although bytes are pending counts as a failed send, so it is retried after
        // a delay instead of in a tight loop.
        CollectorReply reply = body.empty() ? CollectorReply{0, "journal unreadable"} : post_(body);

        lock.lock();
        if (reply.ok()) {
            state_.sentBytes = from + body.size();
            state_.batchesSent++;
            state_.failures = 0;
            state_.retryDelay = 0;
            state_.lastError.clear();
            writeSent(state_.sentBytes);
            // A success lifts the delay, so a backlog goes out batch after batch without pauses.
            notBefore = Clock::now();
            log::debug(fmt::format("analytics: batch of {} bytes delivered", body.size()));
            lock.unlock();
            wake_.notify_all();  // waitUntilSent
            lock.lock();
        } else {
            state_.failures++;
            // With the default settings the delays run 2, 4, 8 and so on to 256, then stay at 300
            // seconds.
            state_.retryDelay = state_.retryDelay <= 0
                                    ? upload_.firstRetrySeconds
                                    : std::min(state_.retryDelay * 2, upload_.maxRetrySeconds);
            state_.lastError = reply.status ? fmt::format("HTTP {}", reply.status) : reply.error;
            notBefore = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(state_.retryDelay));
            log::info(fmt::format("analytics: batch not delivered ({}), next try in {} s", state_.lastError,
                                  state_.retryDelay));
        }
    }
}

}  // namespace velmora
