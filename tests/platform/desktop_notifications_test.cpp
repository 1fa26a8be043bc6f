// The desktop notifier: the command lines it starts (recorded), how it takes a missing service
// manager, the real spawning, and a real run through systemd and velmora-notify where the
// session has a per-user service manager.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/desktop_notifications.h"
#include "platform/log.h"

namespace velmora {
namespace {

using Argv = std::vector<std::string>;

// Takes the place of the real spawner: it starts nothing, keeps each command line in order and
// answers a chosen exit status by program name. The mutex is there because the notifier runs
// commands on its worker while the test thread reads the list.
class RecordingRunner final : public CommandRunner {
public:
    explicit RecordingRunner(std::map<std::string, int> statusOf = {}) : statusOf_(std::move(statusOf)) {}
    // The command is recorded before its status is looked up, so a command that fails still counts
    // in the list. A program without an entry answers 0, and an empty command line throws from
    // at(0).
    int run(const Argv& argv) override {
        std::lock_guard lock(mutex_);
        commands.push_back(argv);
        auto it = statusOf_.find(argv.at(0));
        return it == statusOf_.end() ? 0 : it->second;
    }
    // Returns a copy made under the lock and leaves the list as it is, so indices in a test count
    // from the notifier's first command, not from the last call.
    std::vector<Argv> taken() {
        std::lock_guard lock(mutex_);
        return commands;
    }

private:
    std::map<std::string, int> statusOf_;
    std::mutex mutex_;
    std::vector<Argv> commands;
};

// The fixed clock of these tests: whether a fire time counts as ahead is decided against this
// moment, so the results do not depend on the day they run.
constexpr LocalDateTime kNow{2026, 3, 10, 9, 0, 0};

// A notifier wired to a recording runner and the fixed clock. Unit names come out as the prefix
// plus the notification id, so id 1 gives velmora-notify-test-1.
struct Notifier {
    explicit Notifier(std::map<std::string, int> statusOf = {}, std::string iconDir = "") {
        DesktopNotifierSettings s;
        s.notifyProgram = "/opt/velmora/velmora-notify";
        s.iconDir = std::move(iconDir);
        s.unitPrefix = "velmora-notify-test-";
        s.environment = {"DISPLAY=:5"};
        auto r = std::make_unique<RecordingRunner>(std::move(statusOf));
        // The plain pointer has to be taken before the move on the next line, which leaves r
        // empty. The notifier owns the runner from then on, so this pointer must not be used after
        // n is gone.
        runner = r.get();
        n = std::make_unique<DesktopNotifications>(s, std::move(r), [] { return kNow; });
    }
    // Requests are carried out on the worker, so the list is complete only once it is idle.
    // Reading the runner without this wait would race with commands still to come.
    std::vector<Argv> commands() {
        n->waitIdle();
        return runner->taken();
    }
    RecordingRunner* runner;
    std::unique_ptr<DesktopNotifications> n;
};

// Both icons get the same name, so a check of --icon does not depend on which of the two the
// notifier picks. The channel id matches the one the tests register.
LocalNotification note(int id, LocalDateTime at, std::string body = "Go get your special reward! 🎁") {
    LocalNotification x;
    x.id = id;
    x.channelId = "comeback_notification";
    x.title = "Velmora: Paper Puzzle";
    x.body = std::move(body);
    x.smallIcon = x.largeIcon = "icon_0";
    x.fireTime = at;
    return x;
}

// Compares whole arguments, so an option and its value must have arrived as one word, as in
// --on-active=1s.
bool has(const Argv& argv, const std::string& arg) {
    return std::find(argv.begin(), argv.end(), arg) != argv.end();
}
// The value after `flag` in the notify program's part of the command.
std::string after(const Argv& argv, const std::string& flag) {
    auto dash = std::find(argv.begin(), argv.end(), "--");
    auto it = std::find(dash, argv.end(), flag);
    return it == argv.end() || it + 1 == argv.end() ? std::string("<none>") : *(it + 1);
}

TEST(DesktopNotifications, AScheduleStopsTheOldTimerThenStartsAUserTimerRunningTheNotifier) {
    Notifier t;
    NotificationChannel ch;
    ch.id = "comeback_notification";
    ch.importance = 4;
    t.n->registerChannel(ch);
    // Shell metacharacters stay inside their one argument: nothing is run through a shell.
    const std::string body = "3 hints \"free\"; $(rm -rf ~) & 'more' 🎁";
    // Three days ahead of kNow, so the timer gets a calendar time and not a short delay.
    t.n->schedule(note(1, {2026, 3, 13, 9, 0, 0}, body));
    auto cmds = t.commands();
    ASSERT_EQ(cmds.size(), 2u);
    // The stop is sent although nothing with id 1 was scheduled through this notifier. A timer can
    // outlive the process that made it, and the unit name must be free before systemd-run uses it
    // again.
    EXPECT_EQ(cmds[0], (Argv{"systemctl", "--user", "--quiet", "stop", "velmora-notify-test-1.timer",
                             "velmora-notify-test-1.service"}));
    const Argv& run = cmds[1];
    EXPECT_EQ(run.at(0), "systemd-run");
    for (const char* a :
         {"--user", "--collect", "--unit=velmora-notify-test-1", "--on-calendar=2026-03-13 09:00:00",
          "--timer-property=RemainAfterElapse=no", "--setenv=DISPLAY=:5"})
        EXPECT_TRUE(has(run, a)) << a;
    auto dash = std::find(run.begin(), run.end(), "--");
    ASSERT_NE(dash, run.end());
    EXPECT_EQ(*(dash + 1), "/opt/velmora/velmora-notify");
    EXPECT_EQ(after(run, "--title"), "Velmora: Paper Puzzle");
    EXPECT_EQ(after(run, "--body"), body);
    EXPECT_EQ(after(run, "--urgency"), "normal");
    EXPECT_EQ(after(run, "--icon"), "icon_0");  // no icon folder: the name goes to the service
    EXPECT_EQ(after(run, "--category"), "x-velmora.comeback_notification");
}

TEST(DesktopNotifications, TimesImportanceAndIconsMapToTheDesktop) {
    // The process id in the folder name keeps test runs going on at the same time from deleting
    // each other's icons.
    auto dir = std::filesystem::temp_directory_path() / ("velmora-icons-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "icon_0.png") << "png";
    struct Case {
        LocalDateTime at;
        int importance;
        std::string when, urgency;
    };
    // One second ahead is enough for a calendar timer, while a time equal to now already counts as
    // due and fires after one second, like the one from the year before. Importance 5 gives
    // critical, 3 normal and 2 low; the test above covers 4, also normal.
    const Case cases[] = {
        {{2026, 3, 10, 9, 0, 1}, 5, "--on-calendar=2026-03-10 09:00:01", "critical"},
        {kNow, 2, "--on-active=1s", "low"},  // not ahead: at once
        {{2025, 12, 31, 23, 0, 0}, 3, "--on-active=1s", "normal"},
    };
    for (const Case& c : cases) {
        // A new notifier for each case starts with an empty command list, which is what makes the
        // count of two and the index 1 below hold.
        Notifier t({}, dir.string());
        NotificationChannel ch;
        ch.id = "comeback_notification";
        ch.importance = c.importance;
        t.n->registerChannel(ch);
        t.n->schedule(note(2, c.at));
        auto cmds = t.commands();
        ASSERT_EQ(cmds.size(), 2u);
        EXPECT_TRUE(has(cmds[1], c.when)) << c.when;
        EXPECT_EQ(after(cmds[1], "--urgency"), c.urgency);
        // The icon folder has icon_0.png, so the bare name from the notification becomes the full
        // path of that file.
        EXPECT_EQ(after(cmds[1], "--icon"), (dir / "icon_0.png").string());
    }
    std::filesystem::remove_all(dir);
}

TEST(DesktopNotifications, ReplacingAndCancellingAddressTheSameUnitInOrder) {
    Notifier t;
    t.n->schedule(note(1, {2026, 3, 13, 9, 0, 0}));
    t.n->waitIdle();  // a worker gone idle wakes for the next request
    t.n->schedule(note(1, {2026, 3, 14, 9, 0, 0}));
    t.n->cancel(1);
    // Id 7 was never scheduled here, and cancelling it still sends a stop, since the timer may
    // come from an earlier run.
    t.n->cancel(7);
    auto cmds = t.commands();
    // Two schedules give a stop and a start each (0 to 3), and the two cancels give one stop each
    // (4 and 5).
    ASSERT_EQ(cmds.size(), 6u);
    EXPECT_EQ(cmds[2].at(0), "systemctl");
    EXPECT_TRUE(has(cmds[2], "velmora-notify-test-1.timer")) << "the second schedule stops the first";
    EXPECT_TRUE(has(cmds[3], "--on-calendar=2026-03-14 09:00:00"));
    EXPECT_EQ(cmds[4], (Argv{"systemctl", "--user", "--quiet", "stop", "velmora-notify-test-1.timer",
                             "velmora-notify-test-1.service"}));
    EXPECT_TRUE(has(cmds[5], "velmora-notify-test-7.timer"));
}

TEST(DesktopNotifications, NoServiceManagerIsLoggedOnceAndNothingMoreIsStarted) {
    // rfind with position 0 can match only at the start of the line, so this counts the lines that
    // begin with the prefix.
    auto notices = [] {
        int n = 0;
        for (auto& l : log::lines()) n += l.rfind("Notifications: ", 0) == 0;
        return n;
    };
    {
        log::clear();
        // Only systemd-run fails; systemctl has no entry and answers 0, so the first schedule gets
        // as far as its second command.
        Notifier t({{"systemd-run", 1}});
        t.n->schedule(note(1, {2026, 3, 13, 9, 0, 0}));
        t.commands();
        EXPECT_FALSE(t.n->available());
        t.n->schedule(note(2, {2026, 3, 17, 9, 0, 0}));
        t.n->cancel(1);
        // The two are the stop and the failed systemd-run of the first schedule. The later
        // schedule and cancel add none, and the notice is not repeated.
        EXPECT_EQ(t.commands().size(), 2u) << "nothing after the failed systemd-run";
        EXPECT_EQ(notices(), 1);
    }
    {
        log::clear();
        Notifier t;
        // Marked unavailable before the first request, so not even a stop is started. Two
        // schedules still log one notice, and it carries the reason given here.
        t.n->setUnavailable("no per-user service manager (systemd --user) in this session");
        t.n->schedule(note(1, {2026, 3, 13, 9, 0, 0}));
        t.n->schedule(note(2, {2026, 3, 17, 9, 0, 0}));
        EXPECT_TRUE(t.commands().empty());
        ASSERT_EQ(notices(), 1);
        EXPECT_NE(log::lines().back().find("systemd --user"), std::string::npos);
    }
}

TEST(DesktopNotifications, TheServiceManagerIsFoundThroughTheRuntimeFolder) {
    namespace fs = std::filesystem;
    const fs::path runtime = fs::temp_directory_path() / ("velmora-xdg-" + std::to_string(::getpid()));
    fs::create_directories(runtime);
    std::map<std::string, std::string> env;
    // Stands in for getenv, with nullptr for an unset name. It holds env by reference, so
    // variables added below are seen by the next call; the pointer it returns lasts until that
    // entry changes.
    auto get = [&env](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    std::string why;
    // The steps below supply one requirement at a time, and the reason must name the next one that
    // is lacking: the runtime folder variable, then the manager's entry in that folder, then the
    // session bus.
    EXPECT_FALSE(userServiceManagerPresent(&why, get));
    EXPECT_NE(why.find("XDG_RUNTIME_DIR"), std::string::npos);
    env["XDG_RUNTIME_DIR"] = runtime.string();
    EXPECT_FALSE(userServiceManagerPresent(&why, get));
    EXPECT_NE(why.find("systemd --user"), std::string::npos);
    fs::create_directories(runtime / "systemd");
    // An empty ordinary file is enough here: the check passes this step without a manager that
    // answers.
    std::ofstream(runtime / "systemd" / "private") << "";
    EXPECT_FALSE(userServiceManagerPresent(&why, get));
    EXPECT_NE(why.find("session bus"), std::string::npos);
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/run/user/1000/bus";
    EXPECT_TRUE(userServiceManagerPresent(&why, get));
    env["DISPLAY"] = ":0";
    // The comparison includes the order, which is the function's own: the map would give
    // DBUS_SESSION_BUS_ADDRESS before DISPLAY.
    EXPECT_EQ(notificationEnvironment(get),
              (Argv{"DISPLAY=:0", "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus",
                    "XDG_RUNTIME_DIR=" + runtime.string()}));
    fs::remove_all(runtime);

    // Unit names: one prefix per data folder, stable, of unit-name characters only.
    const std::string a = unitPrefixForDataDir("/home/a/.local/share/velmora");
    EXPECT_EQ(a, unitPrefixForDataDir("/home/a/.local/share/velmora"));
    EXPECT_NE(a, unitPrefixForDataDir("/home/b/.local/share/velmora"));
    EXPECT_EQ(a.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos) << a;
}

TEST(SpawnRunner, RunsProgramsWithoutAShellAndAnswersTheirStatus) {
    SpawnRunner r;
    EXPECT_EQ(r.run({"true"}), 0);
    EXPECT_EQ(r.run({"false"}), 1);
    // A program that cannot be started answers -1, apart from the statuses a program returns
    // itself. An empty command line is answered the same way.
    EXPECT_EQ(r.run({"/nonexistent/velmora-program"}), -1);
    EXPECT_EQ(r.run({}), -1);
    // The argument arrives as one word, untouched.
    const std::string word = "a b;$HOME `x` 'q' 🎁";
    // After sh -c and the script, the next word becomes $0, so the extra "sh" fills that place and
    // the two copies arrive as $1 and $2. The second command counts the arguments, which shows
    // that the spaces did not split the word.
    EXPECT_EQ(r.run({"sh", "-c", "test \"$1\" = \"$2\"", "sh", word, word}), 0);
    EXPECT_EQ(r.run({"sh", "-c", "test $# -eq 1", "sh", word}), 0);
}

// The exit status tells the failures apart: 2 for a wrong command line (no title, an unknown
// urgency, an option without its value) and 1 when the bus cannot be reached.
TEST(VelmoraNotify, ChecksItsCommandLineAndNeedsASessionBus) {
    SpawnRunner r;
    EXPECT_EQ(r.run({VELMORA_NOTIFY_PATH, "--help"}), 0);
    EXPECT_EQ(r.run({VELMORA_NOTIFY_PATH, "--body", "no title"}), 2);
    EXPECT_EQ(r.run({VELMORA_NOTIFY_PATH, "--title", "T", "--urgency", "loud"}), 2);
    EXPECT_EQ(r.run({VELMORA_NOTIFY_PATH, "--title"}), 2);
    if (getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        // No bus to the notification service: it says so and fails, it does not hang.
        EXPECT_EQ(r.run({"env", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus", VELMORA_NOTIFY_PATH,
                         "--title", "T"}),
                  1);
    }
}

TEST(DesktopNotifications, ARealTimerShowsTheNotificationWhereASessionHasOne) {
    std::string why;
    if (!userServiceManagerPresent(&why)) GTEST_SKIP() << why;
    DesktopNotifierSettings s;
    s.notifyProgram = VELMORA_NOTIFY_PATH;
    // The process id keeps these real units apart from those of another test run in the same
    // session.
    s.unitPrefix = "velmora-notify-test-" + std::to_string(::getpid()) + "-";
    s.environment = notificationEnvironment();
    // The real local time in the notifier's form. std::tm counts years from 1900 and months from
    // 0, hence the two corrections.
    auto now = [] {
        auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        std::tm tm{};
        localtime_r(&t, &tm);
        return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    };
    DesktopNotifications n(s, std::make_unique<SpawnRunner>(), now);
    // An hour ahead, so the timer is still waiting when it is checked and is cancelled before it
    // fires. Adding in epoch seconds carries over midnight: 23:30 on 31 December becomes 00:30 on
    // 1 January.
    LocalNotification x = note(1, fromEpochSeconds(toEpochSeconds(now()) + 3600), "a real timer");
    n.schedule(x);
    n.waitIdle();
    ASSERT_TRUE(n.available()) << "systemd-run --user failed";
    SpawnRunner r;
    // is-active exits with 0 only for an active unit, so this asks systemd itself whether the
    // timer exists, not the notifier's own record.
    EXPECT_EQ(r.run({"systemctl", "--user", "--quiet", "is-active", n.unitName(1) + ".timer"}), 0);
    n.cancel(1);
    // cancel() only queues the stop; without this wait the check below could still find the timer
    // active.
    n.waitIdle();
    EXPECT_NE(r.run({"systemctl", "--user", "--quiet", "is-active", n.unitName(1) + ".timer"}), 0);
}

}  // namespace
}  // namespace velmora
