/*
 * Shows local notifications on a Linux desktop by handing each one to the user's systemd as a
 * transient timer that runs a notifier program. The calling thread builds the command lines and
 * queues them as a job; one worker thread runs them in order, so slow commands don't hold up the
 * caller. The queue and the availability state are shared under one mutex. Once the service is
 * found absent, jobs are dropped and the reason is logged a single time.
 */
#include "platform/desktop_notifications.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "platform/engine.h"
#include "platform/log.h"

extern char** environ;

namespace velmora {

// Blocks until the child has ended and returns its exit status. An empty command, a failed spawn
// or wait, and a child ended by a signal all give -1.
int SpawnRunner::run(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers borrow argv's strings, which outlive the spawn; the null pushed after them ends
    // the list as posix_spawnp requires.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The service manager's chatter ("Running timer as unit ...") is not the game's output.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal may interrupt the wait while the child still runs, so that case waits again.
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {
const char* fromEnvironment(const std::function<const char*(const char*)>& get, const char* name) {
    const char* v = get ? get(name) : std::getenv(name);
    // A variable set to empty text counts as unset.
    return v && *v ? v : nullptr;
}

// Importance as Android numbers it (0..5) to the desktop's three urgencies.
const char* urgencyOf(int importance) {
    // Leaves 3 and 4 as normal; 3 is also what scheduleCommands() assumes for an unregistered
    // channel.
    if (importance >= 5) return "critical";
    if (importance <= 2) return "low";
    return "normal";
}

bool unitSafe(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}
}  // namespace

// Derives the prefix from the data directory, so games with different directories keep apart units
// that carry the same notification id. The id is appended after the final dash.
std::string unitPrefixForDataDir(const std::string& dataDir) {
    // FNV-1a: stable across runs and builds, unlike std::hash.
    std::uint32_t h = 2166136261u;
    // Unsigned, so bytes above 127 are not sign-extended before the xor.
    for (unsigned char c : dataDir) {
        h ^= c;
        h *= 16777619u;
    }
    return fmt::format("velmora-notify-{:08x}-", h);
}

std::vector<std::string> notificationEnvironment(const std::function<const char*(const char*)>& get) {
    std::vector<std::string> env;
    // Variables that are unset are left out instead of being passed on empty.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"})
        if (const char* v = fromEnvironment(get, name)) env.push_back(std::string(name) + "=" + v);
    return env;
}

bool userServiceManagerPresent(std::string* why, const std::function<const char*(const char*)>& get) {
    auto fail = [why](std::string reason) {
        // The caller may pass null when the reason doesn't matter.
        if (why) *why = std::move(reason);
        return false;
    };
    const char* runtime = fromEnvironment(get, "XDG_RUNTIME_DIR");
    if (!runtime) return fail("no XDG_RUNTIME_DIR, so no per-user service manager");
    std::error_code ec;
    // With the error code overload, a path that can't be examined counts as absent instead of
    // throwing.
    if (!std::filesystem::exists(std::filesystem::path(runtime) / "systemd" / "private", ec))
        return fail("no per-user service manager (systemd --user) in this session");
    // Either an explicit bus address or the bus socket in the runtime directory is enough.
    if (!fromEnvironment(get, "DBUS_SESSION_BUS_ADDRESS") &&
        !std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec))
        return fail("no session bus for the notification service");
    return true;
}

DesktopNotifications::DesktopNotifications(DesktopNotifierSettings settings,
                                           std::unique_ptr<CommandRunner> runner,
                                           std::function<LocalDateTime()> now)
    : settings_(std::move(settings)), runner_(std::move(runner)), now_(std::move(now)) {
    std::string prefix;
    // Characters outside the accepted set become underscores: "my game/" turns into "my_game_".
    for (char c : settings_.unitPrefix) prefix += unitSafe(c) ? c : '_';
    settings_.unitPrefix = prefix;
    // Started last, once the prefix is final and every member is constructed.
    worker_ = std::thread([this] { work(); });
}

// Jobs already queued are still worked through before the join, because work() returns only when
// the queue is empty. Destruction can therefore take as long as their commands do.
DesktopNotifications::~DesktopNotifications() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

std::string DesktopNotifications::unitName(int id) const {
    return settings_.unitPrefix + std::to_string(id);
}

void DesktopNotifications::registerChannel(const NotificationChannel& channel) {
    // Not covered by mutex_: scheduleCommands() reads the map on its caller's thread, so register
    // channels and schedule from the same thread. A repeated id replaces the channel for
    // notifications scheduled afterwards.
    channels_[channel.id] = channel;
}

std::vector<std::vector<std::string>> DesktopNotifications::cancelCommands(int id) const {
    const std::string unit = unitName(id);
    // Stopping a transient timer unloads it; its service is stopped too in case it is showing.
    return {{"systemctl", "--user", "--quiet", "stop", unit + ".timer", unit + ".service"}};
}

std::vector<std::vector<std::string>> DesktopNotifications::scheduleCommands(
    const LocalNotification& n) const {
    // Stopping the old units first lets a notification with the same id replace the earlier one.
    // It also fixes the order schedule() relies on: stop at index 0, systemd-run at index 1.
    auto commands = cancelCommands(n.id);
    const std::string unit = unitName(n.id);
    std::vector<std::string> run{
        "systemd-run",
        "--user",
        "--quiet",
        "--collect",
        "--unit=" + unit,
        "--description=" + settings_.appName + " notification " + std::to_string(n.id),
        "--timer-property=AccuracySec=1s",
        "--timer-property=RemainAfterElapse=no"};
    // A time not ahead shows at once, as a phone does with a past fire time.
    const LocalDateTime now = now_ ? now_() : LocalDateTime{};
    // Strictly later, so a fire time equal to now takes the one-second branch.
    if (toEpochSeconds(n.fireTime) > toEpochSeconds(now))
        run.push_back("--on-calendar=" + formatLocalDateTime(n.fireTime));
    else
        run.push_back("--on-active=1s");
    for (const auto& e : settings_.environment) run.push_back("--setenv=" + e);

    // The large icon wins over the small one. If a PNG of that name exists in the icon directory
    // its full path is passed, otherwise the bare name.
    std::string icon = n.largeIcon.empty() ? n.smallIcon : n.largeIcon;
    if (!icon.empty() && !settings_.iconDir.empty()) {
        std::error_code ec;
        auto file = std::filesystem::path(settings_.iconDir) / (icon + ".png");
        if (std::filesystem::is_regular_file(file, ec)) icon = file.string();
    }
    int importance = 3;
    if (auto c = channels_.find(n.channelId); c != channels_.end()) importance = c->second.importance;
    // The "--" ends systemd-run's own options; what follows is the notifier's command line.
    run.insert(run.end(), {"--", settings_.notifyProgram, "--app-name", settings_.appName, "--title", n.title,
                           "--body", n.body, "--urgency", urgencyOf(importance)});
    if (!icon.empty()) run.insert(run.end(), {"--icon", icon});
    if (!n.channelId.empty()) run.insert(run.end(), {"--category", "x-velmora." + n.channelId});
    commands.push_back(std::move(run));
    return commands;
}

void DesktopNotifications::schedule(const LocalNotification& n) {
    // Index 1, the systemd-run command, is the essential one. The stop before it may fail simply
    // because no such unit exists, and that must not count.
    post({scheduleCommands(n), 1});
}

void DesktopNotifications::cancel(int id) {
    // No index equals -1, so a failed stop never turns notifications off.
    post({cancelCommands(id), -1});
}

// Affects later posts and also queued jobs the worker has not yet taken; nothing is logged until a
// post is refused.
void DesktopNotifications::setUnavailable(std::string why) {
    std::lock_guard lock(mutex_);
    available_ = false;
    absentWhy_ = std::move(why);
}

bool DesktopNotifications::available() const {
    std::lock_guard lock(mutex_);
    return available_;
}

void DesktopNotifications::reportAbsentOnce(const std::string& why) {
    // Called with the lock held.
    if (reported_) return;
    reported_ = true;
    log::info("Notifications: " + why + "; scheduled notifications are off");
}

void DesktopNotifications::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (!available_) {
            reportAbsentOnce(absentWhy_);
            return;
        }
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
}

void DesktopNotifications::waitIdle() {
    std::unique_lock lock(mutex_);
    // An empty queue isn't enough: the worker removes a job before running it, and busy_ covers
    // that time.
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void DesktopNotifications::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, nothing left
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // Set under the same lock as the removal, so waitIdle() can't see an empty queue with the
        // job still to run.
        busy_ = true;
        // A job posted before the service was found absent is dropped too.
        const bool run = available_;
        // Released while commands run, so post() and available() don't wait for a child process.
        lock.unlock();
        int failedEssential = 0;
        for (std::size_t i = 0; run && i < job.commands.size(); ++i) {
            const int status = runner_->run(job.commands[i]);
            if (static_cast<int>(i) == job.essential && status != 0)
                failedEssential = status == -1 ? -1 : status;
        }
        lock.lock();
        // Checked again because setUnavailable() may have run while the lock was free; its reason
        // is then kept.
        if (failedEssential != 0 && available_) {
            available_ = false;
            absentWhy_ =
                failedEssential == -1
                    ? std::string("systemd-run could not be started")
                    : fmt::format("systemd-run --user failed (exit status {}), no per-user service manager",
                                  failedEssential);
            reportAbsentOnce(absentWhy_);
        }
        busy_ = false;
        if (jobs_.empty()) idle_.notify_all();
    }
}

// The clock callback holds a reference to the engine, so the engine must outlive the returned
// object while it is used for scheduling. An object is returned even when the service or the
// notifier program is absent; it then drops what is posted.
std::unique_ptr<DesktopNotifications> makeDesktopNotifications(Engine& e, const std::string& programDir) {
    namespace fs = std::filesystem;
    DesktopNotifierSettings settings;
    settings.notifyProgram = (fs::absolute(programDir) / "velmora-notify").string();
    settings.iconDir = (fs::path(e.config().contentDir) / "art" / "ui").string();
    std::error_code ec;
    // Made absolute before hashing, so the same relative directory under two working directories
    // gives two prefixes.
    const fs::path data = e.config().dataDir.empty() ? fs::path() : fs::absolute(e.config().dataDir, ec);
    settings.unitPrefix = unitPrefixForDataDir(data.string());
    settings.environment = notificationEnvironment();
    auto n = std::make_unique<DesktopNotifications>(std::move(settings), std::make_unique<SpawnRunner>(),
                                                    [&e] { return e.clock().now(); });
    std::string why;
    if (!userServiceManagerPresent(&why))
        n->setUnavailable(why);
    else if (!fs::is_regular_file(fs::absolute(programDir) / "velmora-notify", ec))
        n->setUnavailable("velmora-notify is not beside the game in " + programDir);
    return n;
}

}  // namespace velmora
