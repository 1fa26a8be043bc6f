/*
 * Serves .mp4 files from one folder, either in one piece or paced to a byte rate. Each request
 * checks the name, loads the whole file and reads the current rate, which the control route can
 * change while the server runs. routes() copies the command-line rate into the live one, so it has
 * to run after the options are parsed.
 */
#include "videos.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace velmora::server {

struct Videos::State {
    std::string dir;
    // Atomic because the control handler writes it while video requests read it on other threads.
    std::atomic<long long> rate{0};
    long long startRate = 0;
};

namespace {

// Names as velmora-promo writes them; nothing that could leave the folder.
bool safeName(const std::string& n) {
    // Refusing a leading dot rules out ".." and hidden files; slashes fail the character check
    // below.
    if (n.empty() || n.size() > 64 || n[0] == '.') return false;
    for (char c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
    // The ending is case-sensitive: "a.mp4" passes, "a.MP4" does not.
    return n.size() > 4 && n.compare(n.size() - 4, 4, ".mp4") == 0;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

Videos::Videos(CLI::App& app) : s_(std::make_unique<State>()) {
    app.add_option("--videos", s_->dir, "folder of cross-promotion videos served at /videos/NAME.mp4")
        ->check(CLI::ExistingDirectory);
    app.add_option("--video-rate", s_->startRate, "bytes per second for video transfers (0: unlimited)")
        ->check(CLI::NonNegativeNumber);
}

Videos::~Videos() = default;

void Videos::routes(httplib::Server& server) {
    State& s = *s_;
    s.rate = s.startRate;
    server.Get(R"(/videos/([^/]+))", [&s](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        std::error_code ec;
        const fs::path file = fs::path(s.dir) / name;
        // The name is checked before the disk is touched. With the error code overload a failed
        // lookup counts as no file instead of throwing.
        if (s.dir.empty() || !safeName(name) || !fs::is_regular_file(file, ec)) {
            res.status = 404;
            res.set_content("no such video\n", "text/plain");
            return;
        }
        // Shared so that the bytes outlive this handler while the paced provider still sends them.
        auto body = std::make_shared<std::string>(readAll(file));
        // Read once per request, so a rate change applies to later transfers, not to one under
        // way.
        const long long rate = s.rate.load();
        if (rate <= 0) {
            // httplib answers a Range header with 206 and the asked part.
            res.set_content(*body, "video/mp4");
            return;
        }
        // Paced: a chunk of a tenth of the rate every tenth of a second.
        res.set_content_provider(
            body->size(), "video/mp4", [body, rate](size_t offset, size_t length, httplib::DataSink& sink) {
                // A rate of 50000 sends 5000 bytes a step. Below 10 the division gives 0, so it is
                // raised to 1 to keep the transfer moving; length caps the last piece at the end
                // of the file.
                const size_t chunk = std::min<size_t>(length, std::max<long long>(rate / 10, 1));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return sink.write(body->data() + offset, chunk);
            });
    });
}

void Videos::controlRoutes(httplib::Server& server) {
    State& s = *s_;
    server.Post("/videos/rate", [&s](const httplib::Request& req, httplib::Response& res) {
        try {
            const long long r = std::stoll(req.get_param_value("bytes"));
            // Thrown into the same catch that handles missing, non-numeric and overflowing values,
            // so they all answer 400 and leave the rate unchanged.
            if (r < 0) throw std::invalid_argument("negative");
            s.rate = r;
            res.set_content("ok\n", "text/plain");
        } catch (const std::exception&) {
            res.status = 400;
            res.set_content("want bytes=N (0 or more)\n", "text/plain");
        }
    });
}

}  // namespace velmora::server
