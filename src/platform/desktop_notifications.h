// Local notifications on a Linux desktop: each one is a per-user systemd timer (systemd-run
// --user) that runs our small libnotify program (velmora-notify) at the fire time, so it shows
// through the desktop's notification service whether or not the game still runs.
//
// The timer's unit name is derived from the notification id, so scheduling an id again stops the
// old timer first and a cancel stops it. Commands are started with posix_spawn (no shell) on a
// worker thread in the order asked, so a slow service manager never holds up a frame. Without a
// per-user service manager or a session bus the game says so once in the log and goes on.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/notifications.h"

namespace velmora {

class Engine;

// Runs a program (looked up on PATH when the name has no "/") with arguments, no shell, and
// answers its exit status; -1 when it could not be started or did not exit normally.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    virtual int run(const std::vector<std::string>& argv) = 0;
};

// posix_spawnp with standard input and output on /dev/null; waits for the program.
class SpawnRunner final : public CommandRunner {
public:
    int run(const std::vector<std::string>& argv) override;
};

struct DesktopNotifierSettings {
    // The program the timer runs (velmora-notify): an absolute path.
    std::string notifyProgram;
    std::string appName = "Velmora";
    // Where icon resource names are looked up as NAME.png; a name not found there goes to the
    // notification service as an icon name.
    std::string iconDir;
    // Prefix of the timer unit names: one per data folder, so two installations of the game for
    // one user do not replace each other's notifications. Letters, digits, "-", "_" and "." only.
    std::string unitPrefix = "velmora-notify-";
    // Extra environment the shown notification needs (DISPLAY, DBUS_SESSION_BUS_ADDRESS):
    // name=value entries passed to the timer's service.
    std::vector<std::string> environment;
};

// A unit-prefix for a data folder: "velmora-notify-" and eight hex digits of the path.
std::string unitPrefixForDataDir(const std::string& dataDir);
// The environment variables of this process the shown notification needs, as name=value.
std::vector<std::string> notificationEnvironment(
    const std::function<const char*(const char*)>& get = nullptr);
// Whether this session has a per-user service manager and a session bus to reach it through;
// the reason in `why` when not.
bool userServiceManagerPresent(std::string* why,
                               const std::function<const char*(const char*)>& get = nullptr);

class DesktopNotifications final : public LocalNotifications {
public:
    // `now` gives the local time (the engine's clock); a fire time not after it shows at once.
    DesktopNotifications(DesktopNotifierSettings settings, std::unique_ptr<CommandRunner> runner,
                         std::function<LocalDateTime()> now);
    // Finishes the commands already asked for, then stops the worker.
    ~DesktopNotifications() override;

    void registerChannel(const NotificationChannel& channel) override;
    void schedule(const LocalNotification& n) override;
    void cancel(int id) override;

    // Marks the service absent (no per-user service manager): nothing is started and the log
    // hears `why` once, at the first notification asked for.
    void setUnavailable(std::string why);
    // Waits until every command asked for so far has run (tests).
    void waitIdle();
    bool available() const;

    std::string unitName(int id) const;
    // The command lines of a schedule and a cancel (what the worker runs).
    std::vector<std::vector<std::string>> scheduleCommands(const LocalNotification& n) const;
    std::vector<std::vector<std::string>> cancelCommands(int id) const;

private:
    struct Job {
        std::vector<std::vector<std::string>> commands;
        // The index of the command whose failure means there is no service (-1: none).
        int essential = -1;
    };
    void post(Job job);
    void work();
    void reportAbsentOnce(const std::string& why);

    DesktopNotifierSettings settings_;
    std::unique_ptr<CommandRunner> runner_;
    std::function<LocalDateTime()> now_;
    std::map<std::string, NotificationChannel> channels_;

    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> jobs_;
    bool busy_ = false, stopping_ = false;
    bool available_ = true, reported_ = false;
    std::string absentWhy_;
    std::thread worker_;
};

// The desktop's notifications for engine `e` (its clock, data folder and content icons), showing
// through the velmora-notify found in `programDir`. Marked absent, with the reason, when this
// session has no per-user service manager or the program is not there.
std::unique_ptr<DesktopNotifications> makeDesktopNotifications(Engine& e, const std::string& programDir);

}  // namespace velmora
