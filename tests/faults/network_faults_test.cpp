// The network fault matrix: every client of the game that talks to a server, against every way a
// network fails, through the game's own paths and a real velmora-server. For each pair the
// client takes its failure path with a clear log line and keeps no partial file, and succeeds
// once the fault is lifted. A new client is one more adapter in clients().

#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "faults/fault_server.h"
#include "platform/log.h"
#include "services/bridge.h"
#include "services/collector.h"
#include "services/house_ad_network.h"
#include "services/show_ads.h"

namespace velmora::test {
namespace {

using nlohmann::json;

struct Outcome {
    bool ok = false;
    std::string error;  // what the client reports, when not ok
};

// One client of the game, as the matrix drives it: a fresh game per row.
class Client {
public:
    virtual ~Client() = default;
    // The first request, made under the fault; returns once the client has settled.
    virtual Outcome first() = 0;
    // The client's own way of trying again, once the fault is lifted.
    virtual Outcome again() = 0;
    // Under a slow trickle: true once the client has kept receiving past its stall limit
    // without giving up (a client whose answers are small enough simply completes).
    virtual Outcome slow() { return first(); }
    // Files of the client's folders that hold part of an answer.
    virtual std::vector<std::string> partialFiles() = 0;
    // Empty, or what was lost or kept twice once everything went through.
    virtual std::string lostOrDoubled() { return {}; }
};

struct ClientKind {
    const char* name;
    const char* prefix;    // the server path its requests go to
    const char* logStart;  // its failure's log line starts so (and holds the error)
    std::function<std::unique_ptr<Client>(const std::string& base, const std::string& ca)> make;
};

template <class F>
bool waitUntil(F done, double seconds, const std::function<void()>& step) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file()) out.push_back(e.path().filename().string());
    return out;
}

// The Christmas pack's bundle, as the chapter screen loads it for its owner.
class BundleClient : public Client {
public:
    BundleClient(const std::string& base, const std::string& ca) : g(data.str(), base, ca) {}
    Outcome first() override {
        g.d().LoadPack(0, nullptr);
        return settle();
    }
    Outcome again() override {
        g.d().DownloadAgain();
        g.until([&] { return !g.failedPanelShown(); }, 5);
        return settle();
    }
    // A pack of megabytes at a trickle takes minutes: what counts is that the transfer is still
    // under way, and not failed, well past its one-second stall limit.
    Outcome slow() override {
        g.d().LoadPack(0, nullptr);
        if (!g.until([&] { return g.bodyArriving(); }, 10)) return {false, "no body arrived"};
        g.until([&] { return g.failedPanelShown(); }, 3);
        if (g.failedPanelShown()) return {false, g.errorText()};
        return {g.d().isWaiting, "the transfer ended"};
    }
    bool underWay() { return g.d().isWaiting; }
    std::vector<std::string> partialFiles() override {
        std::vector<std::string> out;
        for (const std::string& f : g.cacheFiles())
            if (f.find(".part") != std::string::npos) out.push_back(f);
        return out;
    }

private:
    Outcome settle() {
        const bool ended = g.until(
            [&] { return g.failedPanelShown() || (!g.d().isWaiting && g.d().assetBundleExtentChapter); }, 30);
        if (!ended) return {false, "no end within 30 s"};
        if (g.failedPanelShown()) {
            // A failure keeps nothing: not even a finished entry.
            EXPECT_TRUE(g.cacheFiles().empty()) << g.cacheFiles().front();
            return {false, g.errorText()};
        }
        return {true, {}};
    }
    TempDir data;
    DownloadGame g;
};

// The interstitial the ads component asks the primary network for at start, and asks again
// for after its reload wait.
class AdClient : public Client {
public:
    AdClient(const std::string& base, const std::string& ca) {
        AdSettings s{base, ca, "test-app", "test-backup", cache.str()};
        s.connectSeconds = 2;
        s.stallSeconds = 1;
        adSettings() = s;
        GlobalVariable::interstitialunit = "test-interstitial";
        GlobalVariable::rewardedvideo = "test-rewarded";
        g = std::make_unique<Game>();
    }
    ~AdClient() override {
        g.reset();
        adSettings() = AdSettings{};
    }
    Outcome first() override { return settle(); }
    Outcome again() override {
        // The component's own reload (5 s after the first failure, longer after more).
        ShowAds& ads = *ShowAds::instance;
        for (int i = 0; i < 40 && !ads.loading() && !loaded(); ++i) g->seconds(1);
        return settle();
    }
    std::vector<std::string> partialFiles() override {
        std::vector<std::string> out;
        for (const std::string& f : filesIn(cache.str()))
            if (!f.ends_with(".png")) out.push_back(f);
        return out;
    }

private:
    bool loaded() {
        auto& i = ShowAds::instance->interstitial;
        return i && i->IsLoaded();
    }
    Outcome settle() {
        ShowAds& ads = *ShowAds::instance;
        g->frames(1);
        if (!waitUntil([&] { return !ads.loading(); }, 30, [&] { g->frames(1); }))
            return {false, "no answer within 30 s"};
        g->frames(1);
        if (loaded()) return {true, {}};
        // The component keeps no error of its own; its log line carries it.
        const std::string start = "interstitial test-interstitial: ";
        for (const std::string& l : log::lines())
            if (l.rfind(start, 0) == 0) return {false, l.substr(start.size())};
        return {false, "?"};
    }
    TempDir cache;
    std::unique_ptr<Game> g;
};

// The analytics journal's upload to the collector.
class CollectClient : public Client {
public:
    CollectClient(const std::string& base, const std::string& ca, std::string collectLog)
        : saved(collectorSettings()), collectLog_(std::move(collectLog)) {
        CollectorSettings& s = collectorSettings();
        s.url = base + "collect";
        s.caFile = ca;
        s.connectSeconds = 2;
        s.stallSeconds = 1;
        s.timeoutSeconds = 10;
        s.upload.batchEvents = 4;
        s.upload.firstRetrySeconds = 0.05;
        s.upload.maxRetrySeconds = 0.2;
        fs::create_directories(fs::path(data.str()) / "d");
        GameOptions o;
        o.dataDir = (fs::path(data.str()) / "d").string();
        g = std::make_unique<Game>(o);
    }
    ~CollectClient() override {
        g.reset();
        collectorSettings() = saved;
    }
    Outcome first() override {
        for (int i = 0; i < 6; ++i) Bridge::instance->HintDisplayed(9, i);
        g->frames(1);
        AnalyticsService& a = g->e().analytics();
        waitUntil([&] { return a.uploadState().failures > 0 || !a.uploadState().pending(); }, 30,
                  [&] { g->frames(1); });
        const UploadState st = a.uploadState();
        if (st.failures > 0) return {false, st.lastError};
        return {!st.pending(), st.pending() ? "still pending" : ""};
    }
    Outcome again() override {
        AnalyticsService& a = g->e().analytics();
        if (a.waitUntilSent(20)) return {true, {}};
        return {false, a.uploadState().lastError};
    }
    std::vector<std::string> partialFiles() override { return {}; }
    // Every event of the journal kept by the collector exactly once.
    std::string lostOrDoubled() override {
        std::map<std::string, int> kept;
        std::istringstream lines(readText(collectLog_));
        for (std::string line; std::getline(lines, line);) {
            json j = json::parse(line, nullptr, false);
            if (j.is_object()) ++kept[j.value("id", "")];
        }
        std::istringstream journal(readText(g->e().analytics().journalPath()));
        int events = 0;
        for (std::string line; std::getline(journal, line);) {
            const std::string id = json::parse(line).value("id", "");
            ++events;
            if (kept[id] != 1) return id + " kept " + std::to_string(kept[id]) + " times";
        }
        return events > 0 ? "" : "no events in the journal";
    }

private:
    TempDir data;
    CollectorSettings saved;
    std::string collectLog_;
    std::unique_ptr<Game> g;
};

// The bundle tree the server serves: the Christmas pack the real packer made.
const std::string& bundleTree() {
    static TempDir dir;
    static const std::string path = [] {
        packBundles(dir.str(), {"chapter6"});
        return dir.str();
    }();
    return path;
}

struct Fault {
    const char* name;
    const char* kind;  // the server's fault kind; empty for the two made by the server's state
    bool fails;        // a slow trickle still serves: only a stall is given up on
    const char* says;  // part of the error the client reports
};

TEST(NetworkFaults, EveryClientTakesItsFailurePathOnEveryFaultAndSucceedsOnceItIsLifted) {
    TestCa ca;
    ASSERT_TRUE(ca.ok) << "openssl could not make the test certificates";
    FaultServer server(bundleTree(), ca);
    server.start();

    const std::vector<ClientKind> clients = {
        {"bundle download", "/velmora/main", "download: ",
         [](const std::string& b, const std::string& c) { return std::make_unique<BundleClient>(b, c); }},
        {"ads", "/ads", "interstitial test-interstitial: ",
         [](const std::string& b, const std::string& c) { return std::make_unique<AdClient>(b, c); }},
        {"analytics upload", "/collect", "analytics: batch not delivered (",
         [&server](const std::string& b, const std::string& c) {
             return std::make_unique<CollectClient>(b, c, server.collectLog());
         }},
    };
    const std::vector<Fault> faults = {
        {"refused", "", true, "onnect"},
        {"404", "404", true, "404"},
        {"500", "500", true, "500"},
        {"cut mid-body", "cut", true, ""},
        {"garbage", "garbage", true, ""},
        {"slow trickle", "trickle", false, ""},
        {"stall past the time-out", "stall", true, "too slow"},
        {"certificate not trusted", "", true, "certificate"},
    };

    for (const ClientKind& client : clients) {
        for (const Fault& fault : faults) {
            SCOPED_TRACE(std::string(client.name) + " / " + fault.name);
            const std::string name = fault.name;
            if (name == "refused") server.stop();
            if (name == "certificate not trusted") server.start(false);
            if (*fault.kind) server.fault(client.prefix, fault.kind);

            auto c = client.make(server.base(), ca.ca);
            const bool trickle = std::string(fault.kind) == "trickle";
            const Outcome first = trickle ? c->slow() : c->first();
            if (trickle) {
                EXPECT_TRUE(first.ok) << first.error;
                continue;  // a transfer still under way keeps its part file until it ends
            }
            EXPECT_EQ(first.ok, !fault.fails) << first.error;
            if (fault.fails) {
                EXPECT_FALSE(first.error.empty());
                EXPECT_NE(first.error.find(fault.says), std::string::npos) << first.error;
                bool logged = false;
                for (const std::string& l : log::lines())
                    logged |= l.rfind(client.logStart, 0) == 0 && l.find(first.error) != std::string::npos;
                EXPECT_TRUE(logged) << "no log line \"" << client.logStart << "..." << first.error << "\"";
            }
            EXPECT_EQ(c->partialFiles(), std::vector<std::string>{});

            // Lifted: the server is back, trusted again, or answers as it should.
            if (name == "refused" || name == "certificate not trusted") server.start(true);
            server.clear();
            if (fault.fails) {
                const Outcome second = c->again();
                EXPECT_TRUE(second.ok) << second.error;
            }
            EXPECT_EQ(c->partialFiles(), std::vector<std::string>{});
            EXPECT_EQ(c->lostOrDoubled(), "");
        }
    }
}

// The fault control itself: a prefix covers whole path segments, the longest one decides, and
// a fault can be lifted alone.
TEST(NetworkFaults, AFaultCoversItsPrefixByWholeSegmentsAndTheLongestPrefixDecides) {
    TestCa ca;
    ASSERT_TRUE(ca.ok);
    FaultServer server(bundleTree(), ca);
    server.start();
    server.fault("/velmora", "500");
    server.fault("/velmora/main/chapter6", "404");
    server.fault("/velmora/main/chapter", "cut");
    EXPECT_EQ(
        json::parse(server.faults()),
        json({{"/velmora", "500"}, {"/velmora/main/chapter", "cut"}, {"/velmora/main/chapter6", "404"}}));
    auto status = [&](const std::string& path) {
        CURL* c = curl_easy_init();
        const std::string url = server.base() + path.substr(1);
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.ca.c_str());
        curl_easy_setopt(
            c, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
        const CURLcode rc = curl_easy_perform(c);
        long code = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
        curl_easy_cleanup(c);
        return rc == CURLE_OK ? std::to_string(code) : std::string("curl ") + curl_easy_strerror(rc);
    };
    EXPECT_EQ(status("/velmora/main/chapter6"), "404");   // the longest prefix
    EXPECT_EQ(status("/velmora/main/chapter60"), "500");  // neither longer prefix ends at a segment
    server.lift("/velmora/main/chapter6");
    EXPECT_EQ(status("/velmora/main/chapter6"), "500");
    server.clear();
    EXPECT_EQ(status("/velmora/main/chapter6"), "200");
}

}  // namespace
}  // namespace velmora::test
