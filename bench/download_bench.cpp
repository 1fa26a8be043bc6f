// A chapter's download and opening, as a player waits for it: the largest bundle the build packs,
// fetched from a real velmora-server on 127.0.0.1 into an empty cache (transfer, every checksum,
// fsync and rename), read back and opened (images written out, atlases and templates loaded).
// The bundle's size is reported as the counter "bytes".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "downloads/bundle_cache.h"
#include "downloads/bundle_loader.h"
#include "game/game.h"
#include "platform/engine.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the server
// inherits the benchmark's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct TempDir {
    TempDir() {
        // mkdtemp replaces the X's in place, so it needs a writable string; `path` stays empty if
        // it fails.
        std::string pattern = (fs::temp_directory_path() / "velmora-download-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// velmora-server over the build's bundle tree, on a free port it reports in a file.
class Server {
public:
    Server() {
        const std::string ports = (dir_.path / "ports.json").string();
        const std::string log = (dir_.path / "requests.log").string();
        // The pointers borrow from `ports` and `log`, which must outlive the spawn call. Port 0
        // lets the system choose a free one.
        const char* argv[] = {VELMORA_SERVER_PATH, "--root",      VELMORA_BUNDLES_DIR, "--http",
                              "127.0.0.1:0",       "--port-file", ports.c_str(),       "--log",
                              log.c_str(),         nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // Silences the server's standard output, which would otherwise mix with the benchmark's
        // report.
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        // A pid of 0 means no child, which makes the wait below and the destructor do nothing.
        if (posix_spawn(&pid_, argv[0], &fa, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&fa);
        // Waits up to 1000 times 5 ms, about five seconds, for the port file to appear.
        for (int i = 0; i < 1000 && pid_ && !fs::exists(ports); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ifstream in(ports);
        // With exceptions off, a missing or malformed file gives a value that is not an object, so
        // the port stays 0 and the benchmark is skipped.
        const auto j = nlohmann::json::parse(in, nullptr, false);
        if (j.is_object()) port_ = j.value("http", 0);
    }
    ~Server() {
        if (!pid_) return;
        kill(pid_, SIGTERM);
        // Reaps the child before `dir_` is destroyed, so the server has exited when its log folder
        // is removed.
        waitpid(pid_, nullptr, 0);
    }
    int port() const { return port_; }

private:
    TempDir dir_;
    pid_t pid_ = 0;
    int port_ = 0;
};

// The largest bundle of the tree: its folder name and size.
std::pair<std::string, std::uintmax_t> largestBundle() {
    std::pair<std::string, std::uintmax_t> best{"", 0};
    std::error_code ec;
    // A missing folder sets `ec` and yields no entries, leaving the name empty for the caller to
    // test. Of equal sizes, the first met wins.
    for (const auto& e : fs::directory_iterator(fs::path(VELMORA_BUNDLES_DIR) / "velmora/main", ec))
        if (e.is_regular_file() && e.file_size() > best.second)
            best = {e.path().filename().string(), e.file_size()};
    return best;
}

void BM_DownloadAndOpenLargestBundle(benchmark::State& state) {
    const auto [folder, size] = largestBundle();
    Server server;
    if (folder.empty() || !server.port()) {
        state.SkipWithError("no bundle tree or no server (build the bundles and velmora-server targets)");
        return;
    }
    velmora::EngineConfig cfg;
    cfg.contentDir = VELMORA_CONTENT_DIR;
    velmora::Engine engine(cfg);
    velmora::installGame(engine);
    velmora::ContentServerSettings settings;
    settings.baseUrl = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    const std::string url = settings.baseUrl + "velmora/main/" + folder;
    for (auto _ : state) {
        // A new folder per iteration forces a full download. Declared before the cache, it is
        // deleted after it, and that cleanup is timed too.
        TempDir cacheDir;
        velmora::BundleCache cache(cacheDir.path.string());
        auto request = cache.request(url, 1, folder, settings);
        while (!request->isDone()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        // One error string passes through all three stages, so the skip message names the first
        // that failed.
        std::string error = request->error();
        auto contents = error.empty() ? cache.read(url, 1, folder, error) : std::nullopt;
        auto bundle = contents
                          ? velmora::OpenBundle(engine.resources(), *contents, cache.filesDir(url, 1), error)
                          : nullptr;
        if (!bundle) {
            state.SkipWithError(("the bundle did not open: " + error).c_str());
            return;
        }
        benchmark::DoNotOptimize(bundle->size());
    }
    state.counters["bytes"] = static_cast<double>(size);
    state.SetLabel(folder);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}
// Wall time is needed because the transfer runs partly in the server process while this thread
// sleeps; its CPU time would miss that.
BENCHMARK(BM_DownloadAndOpenLargestBundle)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
