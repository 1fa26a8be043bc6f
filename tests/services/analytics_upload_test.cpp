// The analytics uploads against a real velmora-server's /collect on 127.0.0.1: batches arrive,
// a collector that is down is retried with a growing wait while the events stay on disk, and
// neither a restart of the game nor a batch sent twice puts an event twice in the server's log.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/bridge.h"
#include "services/collector.h"
#include "support/game_fixture.h"
#include "support/run_sim.h"

// POSIX leaves it to the program to declare this. It hands the test's own environment to the
// server.
extern char** environ;

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A port nothing listens on right now.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, and getsockname reads the choice back. The socket
    // is then closed so that the server can bind the same number.
    a.sin_port = 0;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
}

// A file that does not exist gives an empty text and no error, so a server that has logged nothing
// yet reads as having kept nothing.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// velmora-server with its collector on a fixed port, so it can be stopped and started again
// at the same address.
class Collector {
public:
    // Building the object does not start the server. A test can thus hand out its address while
    // nothing answers there.
    Collector(const fs::path& dir, int port) : dir_(dir), port_(port) {
        fs::create_directories(dir_ / "root");
    }
    ~Collector() { stop(); }

    void start() {
        const std::string portFile = (dir_ / "ports.json").string();
        // The file of an earlier start would end the wait below at once. With it removed, its
        // return means that this new server has written it.
        fs::remove(portFile);
        std::vector<std::string> args = {VELMORA_SERVER_PATH,
                                         "--root",
                                         (dir_ / "root").string(),
                                         "--http",
                                         "127.0.0.1:" + std::to_string(port_),
                                         "--collect-log",
                                         log().string(),
                                         "--log",
                                         (dir_ / "requests.log").string(),
                                         "--port-file",
                                         portFile};
        std::vector<char*> argv;
        // The pointers lead into the strings of args, so args may not change or go away before the
        // spawn. The null at the end marks where the list stops.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        const std::string out = (dir_ / "server.out").string();
        // Standard output goes to a file first and standard error is then pointed at the same
        // place. In the other order the errors would still go to the test's own output. Appending
        // keeps the text of earlier starts.
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        ASSERT_EQ(posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        // Waits up to 1000 times 5 ms, about five seconds. If the file has not come by then, the
        // failure shows what the server printed.
        for (int i = 0; i < 1000 && !fs::exists(portFile); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(fs::exists(portFile)) << readText(out);
    }
    void stop() {
        // Zero means that no server is running. Without this check kill(0) would signal the whole
        // process group, the test included.
        if (!pid_) return;
        ::kill(pid_, SIGTERM);
        // Waiting for the exit frees the port and completes the log before the same address is
        // used again. Clearing the pid then lets the destructor call stop after a test already
        // has.
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/collect"; }
    fs::path log() const { return dir_ / "collect.jsonl"; }

    // The events the server kept: id -> how many times.
    std::map<std::string, int> kept() const {
        std::map<std::string, int> out;
        std::istringstream lines(readText(log()));
        for (std::string line; std::getline(lines, line);) {
            // A line that does not parse, such as one still being written, is passed over. A
            // repeated id raises its count above one, which is how duplicates show.
            json j = json::parse(line, nullptr, false);
            if (j.is_object()) ++out[j.value("id", "")];
        }
        return out;
    }
    // Unlike kept, this keeps the order of the log and its repeats, and lists user properties
    // among the events.
    std::vector<std::string> keptNames() const {
        std::vector<std::string> out;
        std::istringstream lines(readText(log()));
        for (std::string line; std::getline(lines, line);) {
            json j = json::parse(line, nullptr, false);
            if (j.is_object()) out.push_back(j.value("name", ""));
        }
        return out;
    }

private:
    fs::path dir_;
    int port_;
    pid_t pid_ = 0;
};

// The collector setting for one test; put back afterwards.
struct CollectorSet {
    // Small batches and waits of 0.05 to 0.2 s let several batches and retries fit into a short
    // test. Declare this before the game, so the settings are there when it starts and are put
    // back after it has ended.
    explicit CollectorSet(const std::string& url) : saved(collectorSettings()) {
        CollectorSettings& s = collectorSettings();
        s.url = url;
        s.connectSeconds = 1;
        s.timeoutSeconds = 3;
        s.upload.batchEvents = 4;
        s.upload.firstRetrySeconds = 0.05;
        s.upload.maxRetrySeconds = 0.2;
    }
    ~CollectorSet() { collectorSettings() = saved; }
    CollectorSettings saved;
};

template <class F>
bool waitFor(F done, double seconds = 15) {
    // The condition is tested before the clock, so one that already holds costs no wait. No game
    // frames are run meanwhile, so the uploads have to move on without them.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The ids of the journal's lines.
std::vector<std::string> journalIds(Game& g) {
    std::vector<std::string> out;
    std::istringstream lines(readText(g.e().analytics().journalPath()));
    // Here a broken line throws and fails the test, since the game's own journal is expected to be
    // whole.
    for (std::string line; std::getline(lines, line);) out.push_back(json::parse(line).value("id", ""));
    return out;
}

// The game's data folder under `tmp`, made.
std::string dataDir(const TempDir& tmp) {
    const fs::path d = fs::path(tmp.str()) / "data";
    fs::create_directories(d);
    return d.string();
}

void logSome(int n, int from) {
    // The level number makes each name distinct: three from 6 give the levels 6, 7 and 8. The
    // calls go through the bridge, so a game has to be running.
    for (int i = 0; i < n; ++i) Bridge::instance->HintDisplayed(9, from + i);
}

TEST(AnalyticsUpload, BatchesReachTheCollectorEachEventOnce) {
    TempDir tmp;
    Collector server(fs::path(tmp.str()) / "server", freePort());
    server.start();
    CollectorSet set(server.url());
    Game g({dataDir(tmp)});
    logSome(10, 1);  // three batches of at most four
    ASSERT_TRUE(waitFor([&] { return !g.e().analytics().uploadState().pending(); }))
        << g.e().analytics().uploadState().lastError;
    const auto ids = journalIds(g);
    ASSERT_GE(ids.size(), 10u);
    const auto kept = server.kept();
    // Equal sizes rule out strangers and the loop rules out gaps and repeats. Together they say
    // that the server holds exactly the journal.
    EXPECT_EQ(kept.size(), ids.size());
    for (const auto& id : ids) EXPECT_EQ(kept.count(id) ? kept.at(id) : 0, 1) << id;
    // Ten events at four a batch make 4 + 4 + 2. There may be more batches if sending began before
    // the last event was logged.
    EXPECT_GE(g.e().analytics().uploadState().batchesSent, 3);
    const auto names = server.keptNames();
    EXPECT_EQ(names.back(), "watched_hint_chapter_9_lvl_10") << "in the order they were logged";
}

TEST(AnalyticsUpload, ACollectorThatIsDownIsRetriedWithAGrowingWaitAndGetsEverythingLater) {
    TempDir tmp;
    Collector server(fs::path(tmp.str()) / "server", freePort());
    CollectorSet set(server.url());
    Game g({dataDir(tmp)});
    logSome(3, 1);
    // The server has not been started, so each attempt fails. The wait goes 0.05, 0.1, 0.2 and
    // would then be 0.4, so by the fourth failure the ceiling has taken hold.
    ASSERT_TRUE(waitFor([&] { return g.e().analytics().uploadState().failures >= 4; }));
    UploadState s = g.e().analytics().uploadState();
    EXPECT_TRUE(s.pending());
    // No bytes count as sent while the collector is down, so the whole journal is still due once
    // it answers.
    EXPECT_EQ(s.sentBytes, 0u);
    EXPECT_DOUBLE_EQ(s.retryDelay, 0.2) << "doubled from 0.05 up to the ceiling";
    EXPECT_FALSE(s.lastError.empty());
    logSome(2, 4);  // logged while offline: kept too
    server.start();
    ASSERT_TRUE(waitFor([&] { return !g.e().analytics().uploadState().pending(); }));
    // A success clears the failure count, so a later outage does not start with the long wait.
    EXPECT_EQ(g.e().analytics().uploadState().failures, 0);
    EXPECT_EQ(server.kept().size(), journalIds(g).size());
    const auto names = server.keptNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "watched_hint_chapter_9_lvl_5"), 1);
}

TEST(AnalyticsUpload, RestartsOfTheGameAndTheServerNeverKeepAnEventTwice) {
    TempDir tmp;
    const std::string data = dataDir(tmp);
    Collector server(fs::path(tmp.str()) / "server", freePort());
    server.start();
    CollectorSet set(server.url());
    {
        Game g({data});
        logSome(5, 1);
        ASSERT_TRUE(waitFor([&] { return !g.e().analytics().uploadState().pending(); }));
    }
    // The app ended after the collector took the last batches but before it noted so: the next
    // run sends them again, and a restarted server still knows them.
    std::ofstream(fs::path(data) / "analytics" / "sent") << "0\n";
    // A new server process has no memory of the ids it took, so it has to learn them from what is
    // on disk. The game now sends its first five events again along with three new ones.
    server.stop();
    server.start();
    {
        Game g({data});
        logSome(3, 6);
        ASSERT_TRUE(waitFor([&] { return !g.e().analytics().uploadState().pending(); }));
        const auto ids = journalIds(g);
        const auto kept = server.kept();
        // A batch refused as a whole for its known events would lose the new ones and make this
        // smaller. One accepted blindly would give counts of two below.
        EXPECT_EQ(kept.size(), ids.size());
        for (const auto& [id, n] : kept) EXPECT_EQ(n, 1) << id;
    }
    // Events logged at the end of a run with the server down go out in the next run.
    server.stop();
    {
        Game g({data});
        // Levels 9 and 10 are logged and the game closes with nobody to take them. The journal is
        // what carries them over to the next run.
        logSome(2, 9);
    }
    server.start();
    // This run logs no hints itself, so the level 10 event found below can come from nowhere but
    // the journal.
    Game g({data});
    ASSERT_TRUE(waitFor([&] { return !g.e().analytics().uploadState().pending(); }));
    const auto names = server.keptNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "watched_hint_chapter_9_lvl_10"), 1);
    EXPECT_EQ(server.kept().size(), journalIds(g).size());
}

TEST(AnalyticsUpload, TheSimulatorSendsItsRunToTheCollectorItIsGiven) {
    TempDir tmp;
    Collector server(fs::path(tmp.str()) / "server", freePort());
    server.start();
    const std::string args =
        "--data-dir " + dataDir(tmp) + " --level 1 2 --frames 5 --collector-url " + server.url();
    SimRun r = runSim(args);
    ASSERT_EQ(r.status, 0) << r.output;
    // The log is read as soon as the simulator has exited, with no waiting, so it has to deliver
    // its events before it ends. The names ending in "_chapter" are user properties, sent between
    // the events.
    EXPECT_EQ(server.keptNames(), (std::vector<std::string>{"last_chapter_1_level_2", "last_level_chapter",
                                                            "max_chapter_1_level_2", "max_level_chapter",
                                                            "af_chapter1_reached"}));
    ASSERT_EQ(runSim(args).status, 0);
    // The same folder is used again, so the chapter milestone is not repeated: 5 + 4 = 9. Distinct
    // ids are counted, so the second run must also have gone on with new numbers.
    EXPECT_EQ(server.kept().size(), 9u) << "the second run adds its own four";
}

}  // namespace
}  // namespace velmora::test
