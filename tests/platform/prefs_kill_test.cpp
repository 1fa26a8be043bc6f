// A process killed at any moment keeps every frame it finished and never tears one.
#include "platform/prefs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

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

}  // namespace
}  // namespace velmora
