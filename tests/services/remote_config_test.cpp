// The remote configuration and the push messages against a real velmora-server on 127.0.0.1:
// the values of the server's file reach the game at the next start, a bad value stops the
// application at its key, a start without the server plays on the last good values, a throttled
// fetch applies nothing; a message sent with the server's command arrives once with exactly the
// lines it should, even after the server restarts, and only from a sender with the key.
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
#include <regex>
#include <sstream>
#include <thread>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/push.h"
#include "platform/remote_config.h"
#include "services/bridge.h"
#include "services/service_control.h"
#include "services/show_ads.h"
#include "state/catalogue.h"
#include "support/game_fixture.h"

extern char** environ;

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The zeroed address asks for port 0, so the system picks a free one; getsockname reads which it
// was, and closing the socket lets the server bind it.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
}

// Binary mode keeps the bytes as they are, and a file that cannot be opened reads as empty text.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText(const fs::path& p, const std::string& text) {
    // Through a rename, as an editor saves: the server never reads half a file.
    std::ofstream(p.string() + ".tmp", std::ios::binary) << text;
    // The temporary stream above is destroyed at the end of its statement, so the text is flushed
    // and closed before the file gets its real name.
    fs::rename(p.string() + ".tmp", p);
}

// The condition is tried before the clock is looked at, so it runs at least once even with no time
// left. It may do work of its own, and some callers run frames inside it.
template <class F>
bool waitFor(F done, double seconds = 15) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Runs a program to its end and returns its exit status, or -1 when it could not be started or was
// ended by a signal.
int run(std::vector<std::string> args, const fs::path& out) {
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must not change or go away until the
    // program has been spawned. The closing null marks the end of the list.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Both output streams go to one file: descriptor 1 is opened on it, then 2 becomes a copy of
    // 1, so the order of the two actions matters. Appending keeps the output of earlier runs.
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) return -1;
    posix_spawn_file_actions_destroy(&fa);
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// velmora-server with the configuration file and push messages, on fixed ports so that it can
// be stopped and started again at the same address.
class Server {
public:
    // The ports are chosen once here and not in start(), so a restarted server is found where the
    // game last saw it. The key file is written now because start() and send() both pass its path.
    explicit Server(const fs::path& dir) : dir_(dir), port_(freePort()), control_(freePort()) {
        fs::create_directories(dir_ / "root");
        writeText(keyFile(), "a-sender-key-made-for-this-test\n");
    }
    ~Server() { stop(); }

    fs::path configFile() const { return dir_ / "remote-config.json"; }
    fs::path keyFile() const { return dir_ / "send.key"; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    std::string control() const { return "127.0.0.1:" + std::to_string(control_); }

    void start() {
        const std::string portFile = (dir_ / "ports.json").string();
        // The port file is the sign that the server is up. One left by an earlier start would end
        // the wait below before the new process listens.
        fs::remove(portFile);
        std::vector<std::string> args = {VELMORA_SERVER_PATH,
                                         "--root",
                                         (dir_ / "root").string(),
                                         "--http",
                                         "127.0.0.1:" + std::to_string(port_),
                                         "--control",
                                         control(),
                                         "--remote-config",
                                         configFile().string(),
                                         "--push",
                                         "--push-send-key",
                                         keyFile().string(),
                                         "--push-ping",
                                         "0.2",
                                         "--log",
                                         (dir_ / "requests.log").string(),
                                         "--port-file",
                                         portFile};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        const std::string out = (dir_ / "server.out").string();
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        // The process id is kept for stop(). The assertions only leave this function, so a test
        // goes on after a failed start and fails again where it needs the server.
        ASSERT_EQ(posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        ASSERT_TRUE(waitFor([&] { return fs::exists(portFile); }, 5)) << readText(out);
    }
    void stop() {
        // Zero means no running process, so a stop in the test followed by the one in the
        // destructor signals the server once.
        if (!pid_) return;
        ::kill(pid_, SIGTERM);
        // Waiting for the process to end makes sure its ports are given up before start() asks for
        // the same ones again.
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    // `velmora-server send` with these arguments after the control address and key; its status.
    int send(std::vector<std::string> more, const fs::path& keyFile = {}) const {
        // The parameter hides the method of the same name, hence this->. An empty path selects the
        // server's own key, and a test passes another file to try a wrong one.
        std::vector<std::string> args = {
            VELMORA_SERVER_PATH, "send",       "--control",
            control(),           "--key-file", (keyFile.empty() ? this->keyFile() : keyFile).string()};
        args.insert(args.end(), more.begin(), more.end());
        return run(args, dir_ / "send.out");
    }
    std::string sendOutput() const { return readText(dir_ / "send.out"); }
    // A POST to the control listener; true on 200.
    bool post(const std::string& pathAndQuery) const {
        CURL* c = curl_easy_init();
        const std::string url = "http://" + control() + pathAndQuery;
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        // Setting the fields, even to empty text, is what makes libcurl send a POST instead of a
        // GET.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
        // Reports all bytes as taken, since a smaller number would make libcurl fail the transfer;
        // without a callback the body would go to standard output. The plus turns the lambda into
        // a plain function pointer, which a variadic call needs.
        curl_easy_setopt(
            c, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t n, void*) { return size * n; });
        long status = 0;
        // The status is read only after the transfer succeeded, so a refused connection gives
        // false with status still 0.
        const bool ok = curl_easy_perform(c) == CURLE_OK &&
                        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
        curl_easy_cleanup(c);
        return ok;
    }

private:
    fs::path dir_;
    int port_, control_;
    pid_t pid_ = 0;
};

// The cloud settings of one test: this server (or none), quick retries; put back afterwards.
struct CloudSet {
    // The copy in saved is taken in the initializer, before the body changes anything. An empty
    // base leaves the address empty, and the push server stays empty unless a test asks for it.
    explicit CloudSet(const std::string& base, bool push = false) : saved(cloudSettings()) {
        CloudSettings& s = cloudSettings();
        s.remoteConfig.url = base.empty() ? "" : base + "remote-config";
        s.remoteConfig.connectSeconds = 1;
        s.remoteConfig.timeoutSeconds = 3;
        s.push.server = push ? base : "";
        s.push.connectSeconds = 1;
        s.push.firstRetrySeconds = 0.05;
        s.push.maxRetrySeconds = 0.2;
        s.push.silentSeconds = 2;
        s.topic = "velmora-test";
        // The interval is a global that outlives a game, so it is set to 30 on both sides of a
        // test; otherwise a value applied in one test would pass for the starting value of the
        // next.
        GlobalVariable::timerad = 30;
    }
    ~CloudSet() {
        cloudSettings() = saved;
        GlobalVariable::timerad = 30;
    }
    CloudSettings saved;
};

GameOptions at(const std::string& dataDir) {
    GameOptions o;
    o.dataDir = dataDir;
    return o;
}

std::string dataDir(const TempDir& tmp) {
    // A folder of its own beside the server's, so that a search of the game's data never meets the
    // files of the server.
    const fs::path d = fs::path(tmp.str()) / "data";
    fs::create_directories(d);
    return d.string();
}

// Runs frames (a millisecond of wall time each) until the start's fetch has been handled, then
// one more for what it queued on the bridge.
bool settled(Game& g) {
    // Gives up after 10000 rounds, at least ten seconds. A failed fetch settles too, so true says
    // only that the outcome has been handled, and the caller checks which one it was.
    for (int i = 0; i < 10000; ++i) {
        g.frames(1);
        if (ServiceControl::Instance() && ServiceControl::Instance()->fetchSettled()) {
            g.frames(2);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool logged(const std::string& line) {
    for (const auto& l : log::lines())
        if (l == line) return true;
    return false;
}

// The index follows the packs' keys: 0 for christmaspack, 1 for animalpack, 2 for vehiclepack. The
// reference points into the current bridge's data, so it must not be kept beyond its game.
const ChapterScript::PackPrice& pack(int type) {
    return Bridge::instance->cs.get()->packPrice[static_cast<std::size_t>(type)];
}

// --------------------------------------------------------------------- remote configuration

TEST(RemoteConfig, TheServersFileReachesTheGameAtTheNextStart) {
    // Declared first so that it is destroyed last: the server is stopped before its folder is
    // removed.
    TempDir tmp;
    Server server(fs::path(tmp.str()) / "server");
    writeText(server.configFile(),
              R"({"adduration": "60", "christmaspack": "3.99:1.99", "animalpack": "4.5:2",
        "vehiclepack": "5.99:0.99", "use_heart": "300", "is_gift": "1", "unknown_key": "x"})");
    server.start();
    CloudSet set(server.base());
    const std::string data = dataDir(tmp);
    {
        Game g(at(data));
        int gifts = 0;
        // Set before the first frames of settled(), which may already bring the fetched values to
        // the bridge.
        Bridge::instance->onGiftComebackReward = [&] { ++gifts; };
        ASSERT_TRUE(settled(g));
        EXPECT_TRUE(logged("Fetching data..."));
        EXPECT_TRUE(logged("Fetch completed successfully!"));
        EXPECT_EQ(GlobalVariable::timerad, 60);
        EXPECT_TRUE(pack(0).set);
        EXPECT_FLOAT_EQ(pack(0).oldPrice, 3.99f);
        EXPECT_FLOAT_EQ(pack(0).newPrice, 1.99f);
        EXPECT_FLOAT_EQ(pack(1).oldPrice, 4.5f);
        EXPECT_FLOAT_EQ(pack(2).newPrice, 0.99f);
        EXPECT_TRUE(Bridge::instance->isUseHeart);
        EXPECT_FALSE(Bridge::instance->isRemoveSpin);
        // One key carries two things: 300 switches the hearts on and is also their countdown.
        EXPECT_EQ(Bridge::instance->timeCDHeart, 300);
        // Further frames would let a second reward run, if one had been queued, before the count
        // is checked.
        g.frames(5);
        EXPECT_EQ(gifts, 1) << "the comeback reward runs once per start";
    }
    // The maker edits the file; the server reads it again and the next start follows it.
    writeText(server.configFile(), R"({"adduration": "45", "use_heart": "0", "is_gift": "true"})");
    // Put back by hand because the first game left 60 in the global; the 45 checked below must
    // come from the second fetch.
    GlobalVariable::timerad = 30;
    Game g(at(data));
    int gifts = 0;
    Bridge::instance->onGiftComebackReward = [&] { ++gifts; };
    ASSERT_TRUE(settled(g));
    g.frames(5);
    EXPECT_EQ(GlobalVariable::timerad, 45);
    EXPECT_FALSE(Bridge::instance->isUseHeart) << "0 changes nothing";
    // This is the countdown a bridge has when the key changes nothing. The 300 of the first run is
    // gone with its game.
    EXPECT_EQ(Bridge::instance->timeCDHeart, 299);
    EXPECT_FALSE(pack(0).set) << "prices live for the run only";
    EXPECT_EQ(gifts, 0) << "only \"1\" gives the gift";
}

TEST(RemoteConfig, ABadValueStopsTheApplicationAtItsKey) {
    TempDir tmp;
    Server server(fs::path(tmp.str()) / "server");
    // In the document's order: the interval is applied, the hearts value is not an integer, so
    // neither it nor the price after it is applied.
    writeText(server.configFile(), R"({"adduration": "45", "use_heart": "3OO", "christmaspack": "1:2"})");
    server.start();
    CloudSet set(server.base());
    Game g(at(dataDir(tmp)));
    ASSERT_TRUE(settled(g));
    EXPECT_EQ(GlobalVariable::timerad, 45);
    // The value is a 3 and two letters O. The pack price 1:2 is well formed, but it stands after
    // the bad value and so stays unset.
    EXPECT_FALSE(Bridge::instance->isUseHeart);
    EXPECT_FALSE(pack(0).set);
}

TEST(RemoteConfig, WithoutAnIntervalFromTheServerItsEmptyDefaultEndsTheList) {
    TempDir tmp;
    Server server(fs::path(tmp.str()) / "server");
    writeText(server.configFile(), R"({"use_heart": "120"})");
    server.start();
    CloudSet set(server.base());
    Game g(at(dataDir(tmp)));
    ASSERT_TRUE(settled(g));
    // The default for the interval is empty text, which is no integer and would stop the list. It
    // comes after the server's keys, so 120 has been applied by then, and the interval keeps its
    // 30.
    EXPECT_EQ(Bridge::instance->timeCDHeart, 120) << "the server's keys come before the defaults";
    EXPECT_EQ(GlobalVariable::timerad, 30);
}

TEST(RemoteConfig, AStartWithoutTheServerPlaysOnTheLastGoodValues) {
    TempDir tmp;
    Server server(fs::path(tmp.str()) / "server");
    writeText(server.configFile(), R"({"adduration": "75", "use_heart": "200"})");
    server.start();
    CloudSet set(server.base());
    const std::string data = dataDir(tmp);
    {
        // This run is there only to leave the fetched values in the data folder for the next
        // start.
        Game g(at(data));
        ASSERT_TRUE(settled(g));
    }
    server.stop();
    // With the server stopped and the global back at 30, the 75 below can only come from what the
    // first run stored.
    GlobalVariable::timerad = 30;
    {
        Game g(at(data));
        ASSERT_TRUE(settled(g));
        EXPECT_EQ(GlobalVariable::timerad, 75);
        EXPECT_EQ(Bridge::instance->timeCDHeart, 200);
    }
    // A fresh installation has no last good values: the built-in ones stand.
    GlobalVariable::timerad = 30;
    // The same server is down, but this folder has never seen a fetch, so the failure lines and
    // the untouched 30 belong to a first start.
    TempDir other;
    Game g(at(dataDir(other)));
    ASSERT_TRUE(settled(g));
    EXPECT_TRUE(logged("Fetch encountered an error."));
    EXPECT_TRUE(logged("Fetch failed for unknown reason"));
    EXPECT_EQ(GlobalVariable::timerad, 30);
    EXPECT_FALSE(Bridge::instance->isUseHeart);
}

TEST(RemoteConfig, ABrokenEditIsRefusedByTheServerAndAThrottledFetchAppliesNothing) {
    TempDir tmp;
    Server server(fs::path(tmp.str()) / "server");
    writeText(server.configFile(), R"({"adduration": "50"})");
    server.start();
    CloudSet set(server.base());
    // The edit comes after the server has read the good file, so it has something to fall back on;
    // refusing it only at start would be another case.
    writeText(server.configFile(), R"({"adduration": 50, "use_heart": ["not", "a text"]})");
    {
        Game g(at(dataDir(tmp)));
        ASSERT_TRUE(settled(g));
        EXPECT_EQ(GlobalVariable::timerad, 50) << "the last good file is still served";
    }
    // Two minutes are longer than the test needs, so the limit cannot run out before the next
    // fetch.
    ASSERT_TRUE(server.post("/remote-config/throttle?seconds=120"));
    GlobalVariable::timerad = 30;
    // A new folder keeps the 50 stored by the first game out of the way, so any change of the
    // interval would have to come from the throttled answer.
    TempDir other;
    Game g(at(dataDir(other)));
    ASSERT_TRUE(settled(g));
    bool throttled = false;
    for (const auto& l : log::lines())
        throttled |= std::regex_match(
            l, std::regex("Fetch throttled until \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"));
    EXPECT_TRUE(throttled);
    EXPECT_EQ(GlobalVariable::timerad, 30);
}

TEST(RemoteConfig, ValueForms) {
    struct Price {
        const char* text;
        bool ok;
    };
    // A price needs exactly one colon between two plain, finite numbers that are not negative.
    // Zero is allowed, while spaces, a decimal comma and inf are refused.
    for (auto [text, ok] :
         {Price{"3.99:1.99", true}, Price{"4:0", true}, Price{"3.99", false}, Price{"a:1", false},
          Price{"1:2:3", false}, Price{"-1:2", false}, Price{"1,5:2", false}, Price{":", false},
          Price{"", false}, Price{"1 :2", false}, Price{"inf:1", false}})
        EXPECT_EQ(ServiceControl::ParsePackPrice(text).has_value(), ok) << text;
    // A minus is accepted but a plus is not, and the text must be digits to its end. 99999999999
    // is refused because it does not fit 32 bits.
    for (auto [text, ok] : {Price{"60", true}, Price{"-5", true}, Price{"", false}, Price{"6 0", false},
                            Price{"1e3", false}, Price{"99999999999", false}, Price{"+5", false}})
        EXPECT_EQ(ServiceControl::ParseInteger(text).has_value(), ok) << text;

    // Semicolons part the entries and dashes part the id, video, game address and name. The
    // closing semicolon adds no empty third entry.
    auto two = ServiceControl::ParseCrossInstalls(
        "1-http://v/a.mp4-http://g/a-Game A;22-http://v/b.mp4-http://g/b-B;");
    ASSERT_TRUE(two);
    ASSERT_EQ(two->size(), 2u);
    EXPECT_EQ((*two)[1].ID, 22);
    EXPECT_EQ((*two)[1].videoUrl, "http://v/b.mp4");
    EXPECT_EQ((*two)[1].GameUrl, "http://g/b");
    EXPECT_EQ((*two)[1].NameGame, "B");
    // One bad entry refuses the whole list: in the last text the first entry is complete, but the
    // second has only two parts.
    for (const char* bad : {"1-a-b", "x-a-b-c", "1-a-b-c;2-a"})
        EXPECT_FALSE(ServiceControl::ParseCrossInstalls(bad)) << bad;
}

TEST(RemoteConfig, DocumentForms) {
    // The keys are deliberately out of alphabetical order, since a sorted container would change
    // which values are applied before a bad one. The number 2 is taken as the text 2.
    auto doc = parseRemoteConfigDocument(R"({"b": "1", "a": 2, "c": "x"})");
    ASSERT_TRUE(doc);
    EXPECT_EQ(*doc, (ConfigDocument{{"b", "1"}, {"a", "2"}, {"c", "x"}})) << "in the document's order";
    EXPECT_EQ(parseRemoteConfigDocument(writeRemoteConfigDocument(*doc)), doc);
    // A repeated key is refused rather than resolved to one of its values, as are null, true and
    // nested objects; only text and numbers can be values.
    for (const char* bad : {"", "[]", "\"x\"", R"({"a": null})", R"({"a": true})", R"({"a": {"b": "c"}})",
                            R"({"a": "1", "a": "2"})", R"({"a": "1")"})
        EXPECT_FALSE(parseRemoteConfigDocument(bad)) << bad;
}

// --------------------------------------------------------------------- the exact log lines, by recorder

struct Recorders {
    // Shared with the game that receives them, so a test can answer requests and read the recorded
    // calls, even after the service object has been destroyed.
    std::shared_ptr<RecordingDependencyCheck> deps = std::make_shared<RecordingDependencyCheck>();
    std::shared_ptr<RecordingRemoteConfig> config = std::make_shared<RecordingRemoteConfig>();
    std::shared_ptr<RecordingPush> push = std::make_shared<RecordingPush>();
    Recorders() {
        // The lambda captures this object, so the factory has to be cleared before it goes, as the
        // destructor does. A test must create its recorders before its game, which calls the
        // factory when it starts.
        cloudServicesFactory() = [this](const std::string&) { return CloudServices{deps, config, push}; };
    }
    ~Recorders() { cloudServicesFactory() = nullptr; }
};

// The `n` lines from the first one equal to `first`.
std::vector<std::string> linesAfter(const std::string& first, std::size_t n) {
    // Returns fewer lines when the log ends early and none when the first is missing, so a
    // comparison with the expected list fails in both cases.
    auto all = log::lines();
    auto it = std::find(all.begin(), all.end(), first);
    std::vector<std::string> out;
    for (; it != all.end() && out.size() < n; ++it) out.push_back(*it);
    return out;
}

TEST(ServiceControlStart, TheFetchAndTheMessagingSetUpGoInTheirOrder) {
    CloudSet set("");
    Recorders r;
    Game g;
    g.frames(1);
    EXPECT_EQ(r.config->fetches(), 1) << "the fetch does not wait for the check";
    EXPECT_EQ(r.config->lastCacheExpiry(), 0);
    EXPECT_EQ(r.config->defaults(), (ConfigDocument{{"adduration", ""}}));
    // The dependency check has not been answered yet, and until then nothing may touch messaging.
    EXPECT_TRUE(r.push->calls().empty());
    ASSERT_TRUE(r.deps->answer(DependencyStatus::Available));
    g.frames(1);
    // The listeners go on before the subscription, so that a token or message that follows it
    // finds someone listening.
    EXPECT_EQ(r.push->calls(), (std::vector<std::string>{"autoinit 0", "listeners on",
                                                         "subscribe velmora-test", "permission"}));
    EXPECT_TRUE(logged("Messaging initialized"));
    // The outer error has neither code nor message and only wraps two others, so it writes no
    // line. An inner error with a code is written with it, one without gives its message alone.
    ServiceError inner{"InvalidTopic", "topic refused", {}};
    ASSERT_TRUE(
        r.push->settleSubscribe({false, true, false, {{"", "", {inner, {"", "plain failure", {}}}}}}));
    EXPECT_EQ(linesAfter("SubscribeAsync encounted an error.", 3),
              (std::vector<std::string>{"SubscribeAsync encounted an error.",
                                        "Error.InvalidTopic: topic refused", "plain failure"}));
    ASSERT_TRUE(r.push->settlePermission(ServiceTask::done()));
    EXPECT_TRUE(logged("RequestPermissionAsync completed"));

    // The token is a secret: one line says it came, nothing holds its value.
    ASSERT_TRUE(r.push->giveToken("tok3n-value-that-must-not-leak"));
    EXPECT_TRUE(logged("Received Registration Token"));
    for (const auto& l : log::lines()) EXPECT_EQ(l.find("tok3n-value"), std::string::npos) << l;

    // Destroying the object has to take the listeners off, or a later message would reach a
    // service that is gone. The delivery then returns false because nobody takes it.
    g.engine->scene().destroy(ServiceControl::Instance()->gameObject());
    g.frames(1);
    EXPECT_EQ(r.push->calls().back(), "listeners off");
    EXPECT_FALSE(r.push->deliver({"1", "velmora-test", PushNotification{"t", "b"}, "", "", {}}));
}

TEST(ServiceControlStart, AFailedCheckLeavesMessagingOffAndTheFetchOutcomesWriteTheirLines) {
    CloudSet set("");
    struct Case {
        ServiceTask task;
        ConfigInfo info;
        std::vector<std::string> lines;
    };
    // Each row gives the task's own line first and then the line for the fetch status. The Invalid
    // failure has no second line, so its list ends after one.
    const Case cases[] = {
        {ServiceTask::canceled(),
         {LastFetchStatus::Pending, {}, {}},
         {"Fetch canceled.", "Latest Fetch call still pending."}},
        {ServiceTask::fault({}),
         {LastFetchStatus::Failure, FetchFailureReason::Invalid, {}},
         {"Fetch encountered an error."}},
        {ServiceTask::fault({}),
         {LastFetchStatus::Failure, FetchFailureReason::Throttled, "2026-03-10 10:00:00"},
         {"Fetch encountered an error.", "Fetch throttled until 2026-03-10 10:00:00"}},
        {ServiceTask::done(),
         {LastFetchStatus::NoFetchYet, {}, {}},
         {"Fetch completed successfully!", "default roi"}},
    };
    for (const Case& c : cases) {
        Recorders r;
        Game g;
        g.frames(1);
        ASSERT_TRUE(r.deps->answer(DependencyStatus::UnavailableMissing));
        // Each row also offers an interval of 90, so the 30 checked at the end shows that the
        // values were left alone and not merely absent. The failed dependency check does not hold
        // back these lines.
        ASSERT_TRUE(r.config->answer(c.task, c.info, ConfigDocument{{"adduration", "90"}}));
        g.frames(2);
        EXPECT_TRUE(r.push->calls().empty());
        EXPECT_TRUE(logged("Could not resolve all service dependencies: UnavailableMissing"));
        EXPECT_EQ(linesAfter(c.lines.front(), c.lines.size()), c.lines) << c.lines.back();
        // Checks both ways: a status line has to appear when the row lists it and must be missing
        // when it does not.
        for (const char* other :
             {"Latest Fetch call still pending.", "Fetch failed for unknown reason", "default roi"})
            EXPECT_EQ(logged(other), std::find(c.lines.begin(), c.lines.end(), other) != c.lines.end())
                << other << " after " << c.lines.back();
        EXPECT_EQ(GlobalVariable::timerad, 30) << "nothing applied without a successful fetch";
    }
}

TEST(ServiceControlStart, CrossPromotionEntriesAreHandedOnOnce) {
    CloudSet set("");
    Recorders r;
    Game g;
    g.frames(1);
    std::vector<ServiceControl::CrossInstall> got;
    int calls = 0;
    // Needs the frame above, after which the service exists, and has to be set before the answer
    // that hands the entries on.
    ServiceControl::Instance()->onCrossInstalls = [&](const auto& e) {
        got = e;
        ++calls;
    };
    ASSERT_TRUE(
        r.config->answer(ServiceTask::done(), {LastFetchStatus::Success, {}, {}},
                         ConfigDocument{{"ad_crossinstalls",
                                         "7-http://127.0.0.1:9/7.mp4-http://127.0.0.1:9/g7-Seven;8-http://"
                                         "127.0.0.1:9/8.mp4-http://127.0.0.1:9/g8-Eight"},
                                        {"adduration", "20"}}));
    // Several frames, so that a second call of the handler would be counted as well.
    g.frames(3);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].ID, 7);
    EXPECT_EQ(got[1].NameGame, "Eight");
    EXPECT_EQ(GlobalVariable::timerad, 20);
    // The promotion panel takes one of them.
    ServiceControl& sc = *ServiceControl::Instance();
    ASSERT_EQ(sc.liinputinfor.size(), 2u);
    EXPECT_EQ(sc.liinputinfor[1].videoUrl, "http://127.0.0.1:9/8.mp4");
    EXPECT_EQ(sc.liinputinfor[1].GameUrl, "http://127.0.0.1:9/g8");
    // Either entry may be picked, so both ids are accepted; any other would mean that the pick did
    // not come from this list.
    EXPECT_TRUE(sc.input.ID == 7 || sc.input.ID == 8) << sc.input.ID;
}

// --------------------------------------------------------------------- push messages

std::vector<std::string> messageLines() {
    std::vector<std::string> out;
    bool in = false;
    for (const auto& l : log::lines()) {
        // Nothing is kept before the first message, as other log lines may be indented too. The
        // flag stays on, so the lines of later messages follow in the same list.
        if (l == "Received a new message") in = true;
        if (in &&
            (l == "Received a new message" || l.rfind("title: ", 0) == 0 || l.rfind("body: ", 0) == 0 ||
             l.rfind("from: ", 0) == 0 || l.rfind("link: ", 0) == 0 || l == "data:" || l.rfind("  ", 0) == 0))
            out.push_back(l);
    }
    return out;
}

// Waits for at least n messages, so an extra one does not fail here; the tests run more frames and
// then compare the exact count.
bool messages(Game& g, int n) {
    for (int i = 0; i < 10000; ++i) {
        g.frames(1);
        if (ServiceControl::Instance()->messagesReceived() >= n) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(PushMessages, AMessageSentToTheTopicArrivesOnceAndTheStreamComesBackAfterARestart) {
    TempDir tmp;
    Server server(fs::path(tmp.str()) / "server");
    writeText(server.configFile(), "{}");
    server.start();
    CloudSet set(server.base(), true);
    Game g(at(dataDir(tmp)));
    // Called at once, so that the pointer is set from a wait that runs frames. After a timeout it
    // may be null or have no connection, which is why the assertion checks both.
    auto* push = [&] {
        HttpPush* p = nullptr;
        waitFor([&] {
            g.frames(1);
            p = dynamic_cast<HttpPush*>(ServiceControl::Instance()->push());
            return p && p->connections() > 0;
        });
        return p;
    }();
    ASSERT_TRUE(push && push->connections() > 0);
    EXPECT_TRUE(logged("SubscribeAsync completed"));
    EXPECT_TRUE(logged("Received Registration Token"));

    ASSERT_EQ(server.send({"--topic", "velmora-test", "--title", "Hello", "--body", "New levels", "--sender",
                           "the maker", "--link", "https://example.org/new", "--data", "chapter=3", "--data",
                           "mood=calm"}),
              0)
        << server.sendOutput();
    ASSERT_TRUE(messages(g, 1));
    // Sent after the good message and accepted by the server, so only the topic keeps it away. The
    // 30 frames give it time to arrive by mistake.
    ASSERT_EQ(server.send({"--topic", "another-topic", "--title", "not for us"}), 0);
    g.frames(30);
    EXPECT_EQ(messageLines(),
              (std::vector<std::string>{"Received a new message", "title: Hello", "body: New levels",
                                        "from: the maker", "link: https://example.org/new",
                                        "data:", "  chapter: 3", "  mood: calm"}));
    EXPECT_EQ(ServiceControl::Instance()->messagesReceived(), 1) << "once, and only for our topic";

    // A sender without the key is refused and nothing arrives.
    writeText(fs::path(tmp.str()) / "wrong.key", "not-the-key-of-this-server\n");
    // A refusal shows as an exit status other than 0. That nothing was delivered is checked later
    // by the count of 2 and the missing title.
    EXPECT_NE(
        server.send({"--topic", "velmora-test", "--title", "forged"}, fs::path(tmp.str()) / "wrong.key"), 0);

    server.stop();
    server.start();
    const int before = push->connections();
    ASSERT_TRUE(waitFor([&] {
        // Frames keep running while the game reconnects. A count above the one noted before means
        // that a new stream has been opened, so the next message has somewhere to go.
        g.frames(1);
        return push->connections() > before;
    }));
    ASSERT_EQ(server.send({"--topic", "velmora-test", "--body", "after the restart"}), 0);
    ASSERT_TRUE(messages(g, 2));
    g.frames(30);
    // Two in all: the first message is not delivered again over the new stream, and the one to
    // another topic and the forged one are not among them.
    EXPECT_EQ(ServiceControl::Instance()->messagesReceived(), 2);
    EXPECT_TRUE(logged("body: after the restart"));
    EXPECT_FALSE(logged("title: forged"));

    // The registration token is written nowhere: not in the log, not in the data folder.
    const std::regex token("[0-9a-f]{48}");
    for (const auto& l : log::lines()) EXPECT_FALSE(std::regex_search(l, token)) << l;
    // Only the game's folder is searched; the server's lies beside it. The pattern is 48
    // hexadecimal digits in a row, so no file may hold such a run.
    for (const auto& f : fs::recursive_directory_iterator(fs::path(tmp.str()) / "data"))
        if (f.is_regular_file()) {
            EXPECT_FALSE(std::regex_search(readText(f.path()), token)) << f.path();
        }
}

TEST(PushMessages, TheDependencyCheckWantsAServerOfASchemeItSpeaks) {
    using S = DependencyStatus;
    const std::pair<std::vector<std::string>, S> cases[] = {{{"http://127.0.0.1:1/"}, S::Available},
                                                            {{"https://example.org/"}, S::Available},
                                                            {{"ftp://example.org/"}, S::UnavailableInvalid},
                                                            {{"xhttp://example.org/"}, S::UnavailableInvalid},
                                                            {{""}, S::UnavailableDisabled},
                                                            {{}, S::UnavailableDisabled}};
    for (const auto& [urls, want] : cases)
        EXPECT_EQ(CurlDependencyCheck::check(urls), want) << (urls.empty() ? "none" : urls[0]);
}

TEST(PushMessages, StreamDecoderAndMessageForms) {
    PushStreamDecoder d;
    std::vector<PushStreamDecoder::Event> out;
    // The piece ends inside the word data, as a network read may, so the decoder has to keep the
    // rest for the next call. The comment line before the first blank line makes no event.
    ASSERT_TRUE(d.feed(": connected\n\nid: e-1\nevent: message\nda", out));
    EXPECT_TRUE(out.empty());
    // Completes the cut field. The two data lines are joined by a newline, the carriage return is
    // dropped, and the ping is a comment, so exactly one event comes out.
    ASSERT_TRUE(d.feed("ta: {\"a\":\r\ndata: 1}\n\n: ping\n\n", out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].data, "{\"a\":\n1}");
    EXPECT_EQ(d.lastId(), "e-1");
    // The limit holds for text without a line end too; otherwise a stream that never sends one
    // would make the buffer grow without bound.
    EXPECT_FALSE(d.feed(std::string(PushStreamDecoder::kMaxEvent + 1, 'x'), out))
        << "a line without end is cut off";

    PushMessage m{"id-1", "t", PushNotification{"T", "B"}, "me", "https://x/", {{"k", "v"}}};
    auto back = decodePushMessage(encodePushMessage(m));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->notification->title, "T");
    EXPECT_EQ(back->data, m.data);
    // The id and the topic are both required and must be text. Data values must be text as well,
    // and a notification must be an object; one wrong part refuses the whole message.
    for (const char* bad : {"", "[]", R"({"topic": "t"})", R"({"id": "1"})", R"({"id": 1, "topic": "t"})",
                            R"({"id": "1", "topic": "t", "data": {"k": 1}})",
                            R"({"id": "1", "topic": "t", "notification": "x"})"})
        EXPECT_FALSE(decodePushMessage(bad)) << bad;
}

}  // namespace
}  // namespace velmora::test
