// The bundle tree served by a plain web server with the shipped deploy/nginx.conf: the game's
// download path fetches, caches and plays a chapter from it as it does from velmora-server.
// And a game killed with SIGKILL in the middle of a transfer leaves nothing that loads: the
// next start fetches the chapter anew and plays it.
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "downloads/bundle_downloads.h"
#include "server_fixture.h"
#include "support/run_sim.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

constexpr int kChapterIndex6 = 7;  // chapter number of chapter index 6 ("chapter2")

std::string standInTree() {
    static TempDir dir;
    static bool packed = false;
    if (!packed) {
        packBundles(dir.str(), {"chapter2"});
        packed = true;
    }
    return dir.str();
}

int freePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

bool accepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// nginx (Debian's nginx-light, from scripts/setup-debian.sh) under a prefix of its own, with the
// shipped configuration; only its listen line is moved to a free loopback port.
class Nginx {
public:
    explicit Nginx(const std::string& tree) {
        const fs::path prefix = dir_.str();
        fs::create_directories(prefix / "logs");
        fs::create_directory_symlink(tree, prefix / "bundles");
        port_ = freePort();
        const std::string shipped = readText(fs::path(VELMORA_SOURCE_DIR) / "deploy/nginx.conf");
        const std::string conf = std::regex_replace(shipped, std::regex(R"(listen 8080;)"),
                                                    "listen 127.0.0.1:" + std::to_string(port_) + ";");
        EXPECT_NE(conf, shipped) << "deploy/nginx.conf has no 'listen 8080;' line";
        std::ofstream((prefix / "nginx.conf").string()) << conf;
        const char* argv[] = {"/usr/sbin/nginx", "-p", nullptr, "-c", nullptr, "-g", "daemon off;", nullptr};
        const std::string p = prefix.string(), c = (prefix / "nginx.conf").string();
        argv[2] = p.c_str();
        argv[4] = c.c_str();
        if (!fs::exists(argv[0])) {
            ADD_FAILURE() << "no " << argv[0] << ": scripts/setup-debian.sh installs nginx-light";
            return;
        }
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
            pid_ = 0;
        for (int i = 0; i < 1000 && pid_ && !accepts(port_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!accepts(port_)) ADD_FAILURE() << "nginx did not start: " << readText(prefix / "logs/error.log");
    }
    ~Nginx() {
        if (!pid_) return;
        ::kill(pid_, SIGQUIT);  // graceful: the workers end with the master
        waitpid(pid_, nullptr, 0);
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    // GET requests for a bundle folder in the access log.
    int requests(const std::string& folder) const {
        std::istringstream lines(readText(fs::path(dir_.str()) / "logs/access.log"));
        std::string line;
        int n = 0;
        while (std::getline(lines, line))
            n += line.find("\"GET /velmora/main/" + folder + " ") != std::string::npos;
        return n;
    }

private:
    TempDir dir_;
    pid_t pid_ = 0;
    int port_ = 0;
};

TEST(StaticHosting, NginxWithTheShippedConfigServesAChapterThatIsFetchedOnceCachedAndPlayed) {
    Nginx nginx(standInTree());
    TempDir data;
    {
        DownloadGame g(data.str(), nginx.base());
        g.open(kChapterIndex6, 1);
        EXPECT_EQ(g.level(), std::pair(kChapterIndex6, 1));
        EXPECT_FALSE(g.failedPanelShown()) << g.errorText();
    }
    EXPECT_EQ(nginx.requests("chapter2"), 1);
    DownloadGame again(data.str(), nginx.base());
    again.open(kChapterIndex6, 2);
    EXPECT_EQ(again.level(), std::pair(kChapterIndex6, 2));
    EXPECT_EQ(again.d().cache().transfers(), 0);
    EXPECT_EQ(nginx.requests("chapter2"), 1) << "the second start reads the disk";
}

TEST(StaticHosting, NginxAnswersAMissingBundleWith404AndTheFailurePanelShows) {
    Nginx nginx(standInTree());
    TempDir data;
    DownloadGame g(data.str(), nginx.base());
    g.flow().LoadLv(kChapterIndex6 + 1, 1);  // chapter index 7's "chapter3", not in this tree
    ASSERT_TRUE(g.until([&] { return g.failedPanelShown(); }));
    EXPECT_NE(g.errorText().find("404"), std::string::npos) << g.errorText();
    EXPECT_TRUE(g.cacheFiles().empty());
}

// Bundle files of a cache folder that are complete entries (not a transfer's leftover).
std::vector<std::string> entries(const fs::path& cacheDir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(cacheDir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() > 7 && name.ends_with(".bundle")) out.push_back(name);
    }
    return out;
}

TEST(KilledMidTransfer, TheGameKilledWhileAChapterArrivesLeavesNoEntryAndTheNextStartFetchesAndWins) {
    TempDir data;
    const fs::path cacheDir = fs::path(data.str()) / "bundles";
    {
        ContentServer slow(standInTree(), {"--fault", "/velmora/main/chapter2=trickle"});
        const std::vector<std::string> args = {VELMORA_SIM_PATH, "--data-dir", data.str(), "--content-server",
                                               slow.httpBase(),  "--solve",    "7",        "1"};
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        // Killed once part of the body is on the disk.
        bool arriving = false;
        for (int i = 0; i < 4000 && !arriving; ++i) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(cacheDir, ec)) {
                std::error_code sizeEc;
                arriving |= e.path().filename().string().find(".part-") != std::string::npos &&
                            fs::file_size(e.path(), sizeEc) > 0 && !sizeEc;
            }
            if (!arriving) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(arriving) << "the transfer never reached the disk";
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    EXPECT_TRUE(entries(cacheDir).empty()) << "a cut transfer became an entry";

    ContentServer server(standInTree());
    SimRun run =
        runSim("--data-dir " + data.str() + " --content-server " + server.httpBase() + " --solve 7 1");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(server.requests("chapter2"), 1) << "fetched anew";
    EXPECT_EQ(entries(cacheDir).size(), 1u);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(cacheDir, ec))
        EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos)
            << "a leftover stays behind";
}

}  // namespace
}  // namespace velmora::test
