// A real velmora-server on 127.0.0.1 (free ports, its own request log) serving a bundle tree
// the real packer made, and a game whose content server setting points at it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "downloads/bundle_cache.h"
#include "downloads/bundle_downloads.h"
#include "platform/ui.h"
#include "support/game_fixture.h"

extern char** environ;

namespace velmora::test {

namespace fs = std::filesystem;

// Runs a program to its end; its exit status (-1 when it could not run).
inline int runProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Packs bundles with the real packer: `standIns` "DEST=SRC" fill a folder from chapter 1's
// templates (the only levels that exist yet) by position.
inline void packBundles(const std::string& out, const std::vector<std::string>& folders) {
    std::vector<std::string> args = {
        VELMORA_BUNDLER_PATH, "--quiet",           "--src", std::string(VELMORA_CONTENT_DIR) + "/Prefabs",
        "--content",          VELMORA_CONTENT_DIR, "--out", out};
    for (const std::string& f : folders) {
        args.insert(args.end(), {"--folder", f, "--stand-in", f + "=chapter1"});
    }
    ASSERT_EQ(runProgram(args), 0);
}

inline std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ContentServer {
public:
    // Serves `root`; `extra` goes on the command line as is (--cert, --key, --fault ...).
    explicit ContentServer(std::string root, std::vector<std::string> extra = {}) : root_(std::move(root)) {
        const fs::path dir = tmp_.str();
        portFile_ = (dir / "ports.json").string();
        log_ = (dir / "requests.log").string();
        certOut_ = (dir / "server-cert.pem").string();
        std::vector<std::string> args = {
            VELMORA_SERVER_PATH, "--root",      root_,       "--http",      "127.0.0.1:0",
            "--https",           "127.0.0.1:0", "--control", "127.0.0.1:0", "--port-file",
            portFile_,           "--log",       log_};
        bool ownCert = false;
        for (const std::string& e : extra) ownCert |= e == "--cert";
        if (!ownCert) args.insert(args.end(), {"--cert-out", certOut_});
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        const std::string out = (dir / "server.out").string();
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&fa);
        for (int i = 0; i < 1000 && pid_ && !fs::exists(portFile_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto ports = nlohmann::json::parse(readText(portFile_), nullptr, false);
        if (ports.is_object()) {
            http_ = ports.value("http", 0);
            https_ = ports.value("https", 0);
            control_ = ports.value("control", 0);
        }
        if (!http_) ADD_FAILURE() << "velmora-server did not start: " << readText(out);
    }
    ~ContentServer() { stop(); }

    // Ends the server at once, mid-transfer or not.
    void kill() {
        if (!pid_) return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    void stop() {
        if (!pid_) return;
        ::kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

    std::string httpBase() const { return "http://127.0.0.1:" + std::to_string(http_) + "/"; }
    std::string httpsBase() const { return "https://127.0.0.1:" + std::to_string(https_) + "/"; }
    const std::string& selfSignedCert() const { return certOut_; }

    // Injects a fault on a bundle folder ("404", "500", "cut", "garbage", "trickle", "stall").
    void fault(const std::string& folder, const std::string& kind) {
        control("POST", "/fault?path=/velmora/main/" + folder + "&kind=" + kind);
    }
    void clearFaults() { control("DELETE", "/fault"); }
    // Sets how a house-ad network answers ("fill=0", "fail=1&latency=50", ...).
    void adNetwork(const std::string& name, const std::string& settings) {
        control("POST", "/ads/network?name=" + name + "&" + settings);
    }
    // Requests the log holds for exactly this path.
    int requestsTo(const std::string& path) const {
        std::istringstream lines(readText(log_));
        std::string line;
        int n = 0;
        while (std::getline(lines, line)) {
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object() && j.value("path", "") == path) ++n;
        }
        return n;
    }

    // Requests the log holds for a bundle folder. The server writes a request's line after its
    // answer has gone, so the count is read until it has held still a moment.
    int requests(const std::string& folder) const {
        int last = countRequests(folder);
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            const int now = countRequests(folder);
            if (now == last) return now;
            last = now;
        }
        return last;
    }
    int countRequests(const std::string& folder) const {
        std::istringstream lines(readText(log_));
        std::string line;
        int n = 0;
        while (std::getline(lines, line)) {
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object() && j.value("path", "") == "/velmora/main/" + folder) ++n;
        }
        return n;
    }

private:
    void control(const std::string& method, const std::string& path) {
        CURL* c = curl_easy_init();
        const std::string url = "http://127.0.0.1:" + std::to_string(control_) + path;
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(
            c, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
        EXPECT_EQ(curl_easy_perform(c), CURLE_OK) << url;
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        EXPECT_EQ(status, 200) << url;
        curl_easy_cleanup(c);
    }

    TempDir tmp_;
    std::string root_, portFile_, log_, certOut_;
    pid_t pid_ = 0;
    int http_ = 0, https_ = 0, control_ = 0;
};

// The game (with a data dir) against a server; the setting is put back afterwards.
struct DownloadGame {
    explicit DownloadGame(const std::string& dataDir, const std::string& baseUrl,
                          const std::string& caFile = {})
        : saved(contentServerSettings()) {
        ContentServerSettings& s = contentServerSettings();
        s.baseUrl = baseUrl;
        s.caFile = caFile;
        s.stallSeconds = 1;
        s.connectSeconds = 2;
        GameOptions o;
        o.dataDir = dataDir;
        g = std::make_unique<Game>(o);
        g->frames(1);
    }
    ~DownloadGame() {
        g.reset();
        contentServerSettings() = saved;
    }
    BundleDownloads& d() { return *BundleDownloads::instance; }
    LevelFlow& flow() { return g->flow(); }
    Engine& e() { return g->e(); }

    // Frames (with a little wall time each, for the transfer thread) until `done`; false when
    // `seconds` of wall time pass first.
    template <class F>
    bool until(F done, double seconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            g->frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Frames for `seconds` of game (and engine real) time.
    void seconds(double s) { g->seconds(s); }

    bool shown(const std::string& path) {
        GameObject* o = e().scene().findPath("Main/" + path);
        return o && o->activeInHierarchy();
    }
    bool failedPanelShown() { return shown("Canvas/PanelDownloadFailed"); }
    std::string errorText() {
        return d().txtDownloadFailedContent ? d().txtDownloadFailedContent->text : std::string();
    }
    // The level the game shows now: (chapter, lv), or (0, 0).
    std::pair<int, int> level() {
        LevelScript* l = g->pm().levelScriptCur.get();
        return l ? std::pair{l->chapter, l->lv} : std::pair{0, 0};
    }
    // Opens a level through the loader and waits until the lookup (and any fetch) has ended.
    void open(int chapter, int lv) {
        flow().LoadLv(chapter, lv);
        g->frames(1);
        ASSERT_TRUE(until([&] { return !d().isWaiting && !flow().isChangingLevel; }));
        g->frames(2);
    }
    // A transfer's body is reaching the disk: a part file in the cache holds bytes. Game time
    // runs far ahead of the wall clock in tests, so a test that needs a transfer under way
    // waits for this rather than for game seconds.
    bool bodyArriving() {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(d().cache().dir(), ec)) {
            std::error_code sizeEc;
            const auto size = fs::file_size(e.path(), sizeEc);
            if (e.path().filename().string().find(".part-") != std::string::npos && !sizeEc && size > 0)
                return true;
        }
        return false;
    }
    // Cache entries (and leftovers) on disk.
    std::vector<std::string> cacheFiles() {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(d().cache().dir(), ec))
            if (!fs::is_directory(e.path())) out.push_back(e.path().filename().string());
        return out;
    }

    ContentServerSettings saved;
    std::unique_ptr<Game> g;
};

}  // namespace velmora::test
