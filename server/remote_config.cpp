/*
 * Keeps the last valid text of a JSON file in memory and answers requests from it. start() does
 * the first read and fails without a usable document; after that each GET that is not throttled
 * calls refresh(), which compares the file's time and size before reading again. The control route
 * sets a deadline that the GET handler tests first. Request threads share all of this under one
 * mutex.
 */
#include "remote_config.h"

#include <httplib.h>

#include <CLI/CLI.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace velmora::server {

namespace fs = std::filesystem;

namespace {
// Two values no real file size reaches. kUnread makes the first look always read the file;
// kMissing marks a failure already reported, and forces a new read once the file is back, even
// with its old time.
constexpr std::uintmax_t kUnread = static_cast<std::uintmax_t>(-1);
constexpr std::uintmax_t kMissing = static_cast<std::uintmax_t>(-2);
}  // namespace

struct RemoteConfig::State {
    std::string file;
    std::mutex mutex;
    fs::file_time_type mtime{};
    std::uintmax_t size = kUnread;
    std::string good;  // the last document that read well
    std::chrono::steady_clock::time_point throttledUntil{};

    // Reads the file again when it changed since the last look.
    void refresh() {
        // Callers hold the mutex. The file_size call is skipped after a failed time lookup,
        // because its success would clear the error.
        std::error_code ec;
        const auto t = fs::last_write_time(file, ec);
        const std::uintmax_t n = ec ? 0 : fs::file_size(file, ec);
        if (ec) {
            if (size != kMissing)
                std::cerr << "velmora-server: cannot read " << file
                          << "; serving the last good configuration\n";
            size = kMissing;
            return;
        }
        if (t == mtime && n == size) return;
        // Stored before the content is judged, so a bad edit is read and reported once, not on
        // every request.
        mtime = t;
        size = n;
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!usable(text.str())) {
            std::cerr << "velmora-server: " << file
                      << " is not a JSON object of texts; serving the last good configuration\n";
            return;
        }
        good = text.str();
    }

    // Numbers pass as well as texts: {"a": "x", "b": 3} is accepted, {"a": true} or a nested
    // object is not. Empty text does not parse, so an empty "good" can only mean that nothing
    // valid was read yet.
    static bool usable(const std::string& text) {
        const auto j = nlohmann::ordered_json::parse(text, nullptr, false);
        if (j.is_discarded() || !j.is_object()) return false;
        for (const auto& item : j.items())
            if (!item.value().is_string() && !item.value().is_number()) return false;
        return true;
    }
};

RemoteConfig::RemoteConfig(CLI::App& app) : s_(std::make_unique<State>()) {
    app.add_option(
        "--remote-config", s_->file,
        "with it, GET /remote-config serves this JSON object of key -> text, read again when it changes");
}

RemoteConfig::~RemoteConfig() = default;

bool RemoteConfig::start() {
    if (s_->file.empty()) return true;
    std::lock_guard lock(s_->mutex);
    s_->refresh();
    if (s_->good.empty()) {
        std::cerr << "velmora-server: --remote-config " << s_->file << " is not a JSON object of texts\n";
        return false;
    }
    return true;
}

void RemoteConfig::routes(httplib::Server& server) {
    if (s_->file.empty()) return;
    State& s = *s_;
    server.Get("/remote-config", [&s](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(s.mutex);
        const auto now = std::chrono::steady_clock::now();
        // Tested before refresh(), so throttled requests do not touch the file.
        if (now < s.throttledUntil) {
            // Rounded up, so 2.4 seconds left says 3, and a client is not told 0 while still
            // throttled.
            const auto left = std::chrono::ceil<std::chrono::seconds>(s.throttledUntil - now).count();
            res.status = 429;
            res.set_header("Retry-After", std::to_string(left));
            res.set_content("throttled\n", "text/plain");
            return;
        }
        s.refresh();
        if (s.good.empty()) {
            res.status = 503;
            res.set_content("no configuration\n", "text/plain");
            return;
        }
        res.set_header("Cache-Control", "no-cache");
        // The file's own text is sent, not a re-serialized copy, so key order and layout stay as
        // written.
        res.set_content(s.good, "application/json");
    });
}

void RemoteConfig::controlRoutes(httplib::Server& server) {
    if (s_->file.empty()) return;
    State& s = *s_;
    server.Post("/remote-config/throttle", [&s](const httplib::Request& req, httplib::Response& res) {
        // A missing or unreadable number leaves -1, which the range check turns into a 400.
        int seconds = -1;
        try {
            seconds = std::stoi(req.get_param_value("seconds"));
        } catch (...) {
        }
        if (seconds < 0 || seconds > 86400) {
            res.status = 400;
            res.set_content("want seconds=0..86400\n", "text/plain");
            return;
        }
        std::lock_guard lock(s.mutex);
        // Replaces the earlier deadline: 5 sent after 60 leaves 5 seconds, and 0 ends throttling
        // at once.
        s.throttledUntil = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        res.set_content("ok\n", "text/plain");
    });
}

}  // namespace velmora::server
