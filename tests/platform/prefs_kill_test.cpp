// A process killed at any moment keeps every frame it finished and never tears one.
#include "platform/prefs.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/prefs_frames.h"

extern char** environ;

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr int kIntKeys = 20;
constexpr std::int32_t kMaxFrames = 1'000'000;  // the child stops by itself should the kill never come

std::string intKey(int i) {
    return "k" + std::to_string(i);
}

// The child: frame n sets every key to n, commits, then reports n on the pipe.
[[noreturn]] void runFrames(const std::string& path, int reportFd) {
    try {
        PrefStore store(path);
        if (!store.isPersistent()) _exit(2);
        for (std::int32_t n = 1; n <= kMaxFrames; ++n) {
            for (int i = 0; i < kIntKeys; ++i) store.setInt(intKey(i), n);
            store.setString("text", std::to_string(n));
            store.flushFrame();
            if (write(reportFd, &n, sizeof n) != sizeof n) _exit(3);
        }
    } catch (...) {
        _exit(4);
    }
    _exit(0);
}

// Reads every whole report waiting on the (non-blocking) pipe; keeps the highest.
void drainReports(int fd, std::int32_t& lastReported) {
    std::int32_t buf[1024];
    ssize_t got;
    while ((got = read(fd, buf, sizeof buf)) > 0) {
        // Reports are 4-byte writes to a pipe, hence atomic: a read never splits one.
        ASSERT_EQ(got % static_cast<ssize_t>(sizeof buf[0]), 0);
        lastReported = buf[got / static_cast<ssize_t>(sizeof buf[0]) - 1];
    }
}

std::string integrityCheck(const std::string& path) {
    sqlite3* db = nullptr;
    std::string result = "open failed";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
            result = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        } else {
            result = sqlite3_errmsg(db);
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return result;
}

TEST(PrefsKillTest, KilledWriterKeepsWholeFlushedFrames) {
    std::string pattern = (fs::temp_directory_path() / "velmora-prefs-kill-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;

    std::mt19937 rng(20240601);
    std::uniform_int_distribution<int> delayUs(0, 30'000);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string path = (dir / ("prefs" + std::to_string(round) + ".db")).string();
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            runFrames(path, fds[1]);
        }
        close(fds[1]);
        ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);

        std::int32_t lastReported = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(delayUs(rng));
        while (std::chrono::steady_clock::now() < deadline) {
            drainReports(fds[0], lastReported);  // keeps the pipe from filling and stalling the child
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Whatever reached the pipe was reported after its commit returned.
        drainReports(fds[0], lastReported);
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;

        if (fs::exists(path)) {
            EXPECT_EQ(integrityCheck(path), "ok");
        }
        PrefStore store(path);
        ASSERT_TRUE(store.isPersistent());
        const std::int32_t n = store.getInt(intKey(0));
        for (int i = 1; i < kIntKeys; ++i) ASSERT_EQ(store.getInt(intKey(i)), n) << intKey(i);
        EXPECT_EQ(store.getString("text"), n == 0 ? "" : std::to_string(n));
        // The frame committed but not yet reported may be there as well, nothing later.
        EXPECT_GE(n, lastReported);
        EXPECT_LE(n, lastReported + 1);
    }
    fs::remove_all(dir);
}

// A binary of this build started with its standard output on a non-blocking pipe (its reports)
// and its standard error into `errFile`.
struct Child {
    pid_t pid = -1;
    int reports = -1;
};

Child spawn(const std::string& binary, const std::vector<std::string>& args, const std::string& errFile) {
    Child c;
    int fds[2];
    if (pipe(fds) != 0) return c;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&c.pid, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    c.reports = fds[0];
    fcntl(c.reports, F_SETFL, O_NONBLOCK);
    return c;
}

// Lets the child run for `us` microseconds, kills it with SIGKILL and returns its wait status.
// Its standard output is read all along (a full pipe would stall it): as frame reports when
// `lastReported` is given (also what it wrote before it died), otherwise thrown away.
// Kills the child `us` microseconds after it has reported frame `afterFrame` (at once when it
// already has; 0: from the start). Waiting for a report, not only for time, keeps the kills among
// the commits on a slow or busy machine.
int killAfter(Child& c, int us, std::int32_t* lastReported, std::int32_t afterFrame = 0) {
    if (lastReported && afterFrame > 0) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (*lastReported < afterFrame && std::chrono::steady_clock::now() < giveUp) {
            drainReports(c.reports, *lastReported);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    auto drain = [&] {
        if (lastReported) {
            drainReports(c.reports, *lastReported);
            return;
        }
        char buf[4096];
        while (read(c.reports, buf, sizeof buf) > 0) {
        }
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
    while (std::chrono::steady_clock::now() < deadline) {
        drain();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(c.pid, SIGKILL);
    int status = 0;
    waitpid(c.pid, &status, 0);
    drain();
    close(c.reports);
    return status;
}

std::string readText(const std::string& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The writer is a process of its own (velmora-prefs-writer), killed at varied moments: early
// (while it opens the store and rolls a killed predecessor's log back or forward), in the middle
// of commits of a few bytes or of many pages, and during checkpoints. Every round carries on the
// same file. After each kill the file passes SQLite's integrity check, opens as our store, and
// holds exactly the state after the last frame committed: every frame whole, none half there.
TEST(PrefsKillTest, KilledWriterProcessLeavesExactlyItsCommittedFrames) {
    std::string pattern = (fs::temp_directory_path() / "velmora-prefs-writer-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const std::string path = (dir / "prefs.sqlite").string();
    const std::string errFile = (dir / "stderr.txt").string();
    namespace frames = test::prefs_frames;

    std::map<std::string, PrefStore::Value> expected;  // the state after frame `at`
    std::int32_t at = 0;
    std::mt19937 rng(20261225);
    int killedMidRun = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + ", after frame " + std::to_string(at));
        // Mostly within a run of commits (after some frames of this run, then a moment more); one
        // round in six right at the start, while the store opens.
        const bool early = round % 6 == 0;
        const int us = early ? static_cast<int>(rng() % 3000) : static_cast<int>(rng() % 5000);
        const std::int32_t afterFrame = early ? 0 : at + 1 + static_cast<std::int32_t>(rng() % 60);
        Child c = spawn(VELMORA_PREFS_WRITER_PATH, {path}, errFile);
        ASSERT_GT(c.pid, 0);
        std::int32_t lastReported = at;
        const int status = killAfter(c, us, &lastReported, afterFrame);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "writer status " << status << ": " << readText(errFile);
        if (lastReported > at) ++killedMidRun;

        if (fs::exists(path)) ASSERT_EQ(integrityCheck(path), "ok");
        PrefStore store(path);
        ASSERT_TRUE(store.isPersistent()) << store.saveError();
        ASSERT_EQ(store.recoveredFrom(), "") << "a killed writer left a damaged store";
        const std::int32_t n = store.getInt(frames::kFrameKey);
        // Reported frames had committed; the frame committed but not yet reported may be there too.
        ASSERT_GE(n, lastReported);
        ASSERT_LE(n, lastReported + 1);
        for (std::int32_t f = at + 1; f <= n; ++f) frames::apply(frames::frame(f), expected);
        at = n;
        ASSERT_TRUE(store.all() == expected) << "the store is not the state after frame " << n;
    }
    // Kills in the middle of a run, not only before the first commit.
    EXPECT_GE(killedMidRun, 30);
    EXPECT_GT(at, 1000) << "too few frames committed to say much";
    fs::remove_all(dir);
}

// The game itself, killed while it plays and saves (a script that wins the levels of chapter 1,
// about one every 20 ms, each win committed): whenever the kill comes, the next start finds an intact store
// of its own, never one it moves aside as damaged, and plays on it.
TEST(PrefsKillTest, KilledSimLeavesAStoreTheNextRunOpens) {
    std::string pattern = (fs::temp_directory_path() / "velmora-prefs-sim-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const std::string data = (dir / "data").string();
    const std::string path = data + "/prefs.sqlite";
    const std::string errFile = (dir / "stderr.txt").string();
    const std::string script = (dir / "wins.txt").string();
    {
        std::ofstream out(script);
        for (int lv = 1; lv <= 22; ++lv) out << "level 1 " << lv << "\nsolve\n";
    }
    const std::vector<std::string> args{"--data-dir", data, "--script", script};
    // One whole run first, to learn how long one takes in this build: the kills fall within it.
    const auto start = std::chrono::steady_clock::now();
    {
        Child c = spawn(VELMORA_SIM_PATH, args, errFile);
        ASSERT_GT(c.pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(c.pid, &status, 0), c.pid);
        close(c.reports);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readText(errFile);
    }
    auto runUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::mt19937 rng(1225);
    int killed = 0;
    std::set<std::string> leftBehind;  // the stores fresh runs left: kills at many moments
    // Kills until fifteen have landed. A busy machine makes runs vary in length: a run that ends
    // before its kill narrows the window to what that run took.
    for (int round = 0; round < 60 && killed < 15; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Every other run starts with no store, so it writes all its progress anew; the others
        // carry on from what a killed run left.
        const bool fresh = round % 2 == 0;
        if (fresh) fs::remove_all(data);
        const auto began = std::chrono::steady_clock::now();
        Child c = spawn(VELMORA_SIM_PATH, args, errFile);
        ASSERT_GT(c.pid, 0);
        // Within the first four fifths: a run may go faster than the first one did.
        const int status =
            killAfter(c, static_cast<int>(rng() % static_cast<unsigned>(runUs.count() * 4 / 5 + 1)), nullptr);
        if (WIFSIGNALED(status)) {
            ++killed;
        } else {
            // Done before the kill came: a whole run, which must have gone well.
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readText(errFile);
            runUs = std::min(runUs, std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - began));
        }
        ASSERT_FALSE((readText(errFile).find("damaged") != std::string::npos)) << readText(errFile);
        if (!fs::exists(path)) continue;
        ASSERT_EQ(integrityCheck(path), "ok");
        PrefStore store(path);
        ASSERT_TRUE(store.isPersistent()) << store.saveError();
        ASSERT_EQ(store.recoveredFrom(), "");
        if (fresh) {
            std::string all;
            for (const auto& [key, value] : store.all())
                all +=
                    key + "=" + std::visit([](const auto& v) { return fmt::format("{}", v); }, value) + ";";
            leftBehind.insert(all);
        }
    }
    EXPECT_GE(killed, 15);
    EXPECT_GE(leftBehind.size(), 4u) << "the kills did not land among the run's writes";
    // A whole run on what the kills left goes well and finds nothing damaged.
    Child c = spawn(VELMORA_SIM_PATH, {"--data-dir", data, "--solve", "1", "1"}, errFile);
    ASSERT_GT(c.pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(c.pid, &status, 0), c.pid);
    close(c.reports);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readText(errFile);
    EXPECT_FALSE((readText(errFile).find("damaged") != std::string::npos)) << readText(errFile);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace velmora
