// Runs a binary of this build under a watchdog, without a shell, keeping its standard output and
// standard error apart. A child still running at the limit is killed and reported as hung, so a
// hang fails one test instead of stalling the whole run.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test {

struct AppRun {
    int status = -1;  // exit status; -1 when it did not exit normally
    bool hung = false;
    std::string out, err;
};

inline AppRun runApp(const std::string& binary, const std::vector<std::string>& args,
                     const std::vector<std::string>& unsetEnv = {},
                     std::chrono::seconds limit = std::chrono::seconds(20)) {
    AppRun r;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0) return r;
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return r;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        for (const std::string& name : unsetEnv) unsetenv(name.c_str());
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return r;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int openPipes = 2;
    while (openPipes > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            r.hung = true;
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --openPipes;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    // A child that closed its output may still be running: the watchdog holds until it exits.
    int st = 0;
    while (!r.hung && waitpid(pid, &st, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            r.hung = true;
            kill(pid, SIGKILL);
            break;
        }
        usleep(10000);
    }
    if (r.hung) {
        waitpid(pid, &st, 0);
        return r;
    }
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// A binary of this build started in the background, for tests that act on it while it runs
// (send it a signal once it says it is up). Its standard output is dropped; standard error is
// kept. Destroying it kills a child still running.
class RunningApp {
public:
    RunningApp(const std::string& binary, const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, std::string>>& setEnv = {}) {
        int errPipe[2];
        if (pipe(errPipe) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(errPipe[1], STDERR_FILENO);
            int devNull = open("/dev/null", O_WRONLY);
            if (devNull >= 0) dup2(devNull, STDOUT_FILENO);
            close(errPipe[0]);
            close(errPipe[1]);
            for (const auto& [name, value] : setEnv) setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(binary.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
        close(errPipe[1]);
        if (pid_ < 0) {
            close(errPipe[0]);
            return;
        }
        err_ = errPipe[0];
    }
    ~RunningApp() {
        if (err_ >= 0) close(err_);
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    RunningApp(const RunningApp&) = delete;
    RunningApp& operator=(const RunningApp&) = delete;

    // Reads standard error until it holds `text`; false at the limit or when the child closed it.
    bool waitForErr(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (err.find(text) == std::string::npos) {
            if (!readSome(deadline)) return false;
        }
        return true;
    }
    // Reads what standard error has next; false at the limit or when the child closed it.
    bool readMore(std::chrono::seconds limit = std::chrono::seconds(10)) {
        const std::size_t had = err.size();
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (err.size() == had)
            if (!readSome(deadline)) return false;
        return true;
    }
    void signal(int sig) {
        if (pid_ > 0 && !reaped_) kill(pid_, sig);
    }
    // Waits for the exit (killing the child at the limit: hung) and collects what is left.
    AppRun finish(std::chrono::seconds limit = std::chrono::seconds(20)) {
        AppRun r;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (readSome(deadline)) {
        }
        int st = 0;
        while (pid_ > 0 && !reaped_) {
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                reaped_ = true;
                r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                r.hung = true;
                kill(pid_, SIGKILL);
                waitpid(pid_, &st, 0);
                reaped_ = true;
                break;
            }
            usleep(10000);
        }
        r.err = err;
        return r;
    }
    std::string err;

private:
    // One read from standard error; false when it is closed or the deadline passed.
    bool readSome(std::chrono::steady_clock::time_point deadline) {
        if (err_ < 0) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd f{err_, POLLIN, 0};
        if (poll(&f, 1, static_cast<int>(left.count())) <= 0) return true;  // try again until the limit
        char buf[4096];
        ssize_t n = read(err_, buf, sizeof buf);
        if (n <= 0) {
            close(err_);
            err_ = -1;
            return false;
        }
        err.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    pid_t pid_ = -1;
    int err_ = -1;
    bool reaped_ = false;
};

}  // namespace velmora::test
