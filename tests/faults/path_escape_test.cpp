// Every place a name from outside the game becomes a file path, given names that try to leave
// their folder: the level templates' resource names, the language code kept in the preference
// store, the bundle cache's entries for an address, the creative ids an ad server sends, the
// data folder taken from the environment, and the paths velmora-server is asked for. (Bundle
// entry names and the atlas images a bundle names: tests/downloads.)

#include <cstdlib>
#include <future>

#include <gtest/gtest.h>

#include "desktop/desktop_options.h"
#include "downloads/bundle_cache.h"
#include "downloads/server_fixture.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "services/house_ad_network.h"
#include "state/global_var_define.h"

namespace velmora::test {
namespace {

// A name that climbs out of any folder to `target` (an absolute path): enough ".." to reach the
// root from any depth, then the target.
std::string climbTo(const fs::path& target) {
    // On POSIX the parent of the root is the root itself, so the surplus "../" do no harm: a
    // folder 5 deep reaches the root after 5 steps and stays there for the other 35. The limit is
    // a starting folder 40 levels deep.
    std::string up;
    for (int i = 0; i < 40; ++i) up += "../";
    // Dropping the leading slash keeps the joined name relative: "/tmp/x/evil" becomes forty "../"
    // followed by "tmp/x/evil". The target has to be absolute, since the first character is cut
    // unseen.
    return up + target.string().substr(1);
}

// Compares whole path components, not text, so "/tmp/ab" does not count as inside "/tmp/a". The
// folder itself does count as inside.
bool inside(const fs::path& file, const fs::path& dir) {
    // The weak form resolves links and dots as far as the path exists and accepts a missing tail,
    // which matters because a cache entry need not be on disk.
    const fs::path f = fs::weakly_canonical(file), d = fs::weakly_canonical(dir);
    auto [a, b] = std::mismatch(d.begin(), d.end(), f.begin(), f.end());
    // Reaching the end of the folder's components means that all of them matched the start of the
    // file's.
    return a == d.end();
}

TEST(PathsFromOutside, ATemplateNameCannotReachPastTheContentFolder) {
    TempDir root;
    const fs::path content = fs::path(root.str()) / "content", outside = fs::path(root.str()) / "outside";
    fs::create_directories(content / "Prefabs");
    fs::create_directories(outside);
    const std::string tmpl = R"({"name": "evil", "components": []})";
    // The target is a real, well-formed template, so a null result below cannot be put down to a
    // missing or broken file. The temporary stream closes at the end of the statement, which puts
    // the text on disk before anything reads it.
    std::ofstream(outside / "evil.json") << tmpl;
    std::ofstream(content / "Prefabs" / "good.json") << R"({"name": "good", "components": []})";
    // The link's own name is harmless and stays inside the folder; only following it shows that it
    // leads out.
    fs::create_symlink(outside / "evil.json", content / "Prefabs" / "link.json");
    Resources res(content.string());
    ASSERT_NE(res.loadTemplate("Prefabs/good"), nullptr) << "the fixture's own template loads";
    // In turn: a plain climb, a climb through a folder that exists, an absolute path, a climb past
    // the root, and the link.
    for (const std::string& name :
         {std::string("../outside/evil"), std::string("Prefabs/../../outside/evil"),
          (outside / "evil").string(), climbTo(outside / "evil"), std::string("Prefabs/link")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(res.loadTemplate(name), nullptr);
        // A null template alone could also mean "not found"; the filled reason shows that the path
        // was turned down.
        EXPECT_FALSE(res.resolve(name + ".json").refused.empty());
    }
}

TEST(PathsFromOutside, AStoredLanguageCodeThatClimbsOutIsRefusedAndTheGameStaysInEnglish) {
    TempDir outside, data;
    // A table that would put its word on every text of the game.
    {
        // Each line is cut at its first comma and given a new value, so "key,Some text" becomes
        // "key,EVIL". Lines without a comma are left out. The block closes the file before the
        // game starts.
        std::istringstream en(readText(fs::path(VELMORA_CONTENT_DIR) / "Language" / "en.txt"));
        std::ofstream evil(fs::path(outside.str()) / "evil.txt");
        for (std::string line; std::getline(en, line);)
            if (auto comma = line.find(','); comma != std::string::npos)
                evil << line.substr(0, comma) << ",EVIL\n";
    }
    const std::string code = climbTo(fs::path(outside.str()) / "evil");
    {
        // The store is saved and destroyed before the game is created on the same data folder, so
        // the game starts with the code already in the file.
        PrefStore store(data.str() + "/prefs.sqlite");
        store.setString(GlobalVarDefine::CURRENT_LANGUAGE, code);
        store.save();
    }
    GameOptions o;
    o.dataDir = data.str();
    Game g(o);
    g.frames(2);
    bool refused = false;
    // The log has to show that the stored code was tried and turned down. Without this the text
    // check below would also pass if the preference were never read.
    for (const std::string& l : log::lines())
        refused |= l.rfind("content: Language/", 0) == 0 && l.find("evil") != std::string::npos;
    EXPECT_TRUE(refused) << "no refusal in the log";
    g.e().scene().forEach([&](GameObject& obj) {
        if (auto* t = obj.getComponent<Text>()) {
            EXPECT_EQ(t->text.find("EVIL"), std::string::npos) << obj.path();
        }
    });
}

TEST(PathsFromOutside, CacheEntriesOfAnyAddressStayInTheCacheFolder) {
    TempDir dir;
    BundleCache cache(dir.str());
    // The dots come plain and percent-encoded, then as a bare relative path, an absolute path and
    // an empty address.
    for (const char* url :
         {"http://127.0.0.1/velmora/main/../../../../../../etc/passwd",
          "http://127.0.0.1/velmora/main/%2e%2e%2f%2e%2e%2fevil", "../../evil", "/etc/passwd", ""}) {
        SCOPED_TRACE(url);
        EXPECT_TRUE(inside(cache.entryPath(url, 1), dir.str())) << cache.entryPath(url, 1);
        // parent_path works on the text and resolves nothing, so this is stricter than the check
        // above: the entry must be a single name directly in the cache folder, with no subfolder.
        EXPECT_EQ(fs::path(cache.entryPath(url, 1)).parent_path(), fs::path(dir.str()));
        EXPECT_EQ(fs::path(cache.filesDir(url, 1)).parent_path(), fs::path(dir.str()));
    }
}

TEST(PathsFromOutside, ACreativeIdFromTheAdServerNamesAFileInTheAdCacheOnly) {
    TempDir ads, cache, root, outside;
    // A shipped image is used so that the load can succeed and the id is the only odd thing in the
    // reply.
    fs::copy_file(fs::path(VELMORA_CONTENT_DIR) / "house_ads" / "velmora_daily.png",
                  fs::path(ads.str()) / "a.png");
    const std::string id = climbTo(fs::path(outside.str()) / "evil");
    std::ofstream(fs::path(ads.str()) / "ads.json")
        << nlohmann::json::array({{{"id", id}, {"image", "a.png"}, {"link", ""}, {"seconds", 5}}}).dump();
    ContentServer server(root.str(), {"--house-ads", ads.str()});
    AdSettings s{server.httpBase(), "", "app", "backup", cache.str()};
    // Declared outside the block because the callback holds it by reference and has to find it
    // alive until the network object is gone.
    std::promise<AdLoad> done;
    {
        HouseAdNetwork net("primary", "app", s);
        net.load("unit", [&](AdLoad r) { done.set_value(std::move(r)); });
    }
    const AdLoad r = done.get_future().get();
    // The ad must still be delivered despite its id; a failed load would leave no file name worth
    // checking.
    ASSERT_EQ(r.status, AdLoadStatus::Filled) << r.error;
    EXPECT_EQ(fs::path(r.creative.imageFile).parent_path(), fs::path(cache.str())) << r.creative.imageFile;
    EXPECT_TRUE(fs::is_empty(outside.str()));
}

TEST(PathsFromOutside, ARelativeDataHomeFromTheEnvironmentIsNotUsed) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string want;
    };
    // setenv may invalidate the text behind these pointers, so the values are copied before the
    // loop. Afterwards the pointers serve only to tell whether the variable was set.
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string xdg = savedXdg ? savedXdg : "", home = savedHome ? savedHome : "";
    // An absolute data home wins, a relative one gives way to the home folder, and when both are
    // relative the result is a folder in the working directory.
    for (const Case& c : {Case{"/data", "/home/p", "/data/velmora"},
                          Case{"../../elsewhere", "/home/p", "/home/p/.local/share/velmora"},
                          Case{"rel", "also/rel", ".velmora"}}) {
        SCOPED_TRACE(c.xdg);
        setenv("XDG_DATA_HOME", c.xdg, 1);
        setenv("HOME", c.home, 1);
        desktop::Options opt;
        std::vector<std::string> args = {"velmora", "--help"};
        std::vector<char*> argv;
        // The pointers lead into the strings of args, which must neither change nor go away before
        // the call.
        for (auto& a : args) argv.push_back(a.data());
        // The help text goes to standard output; capturing it keeps it out of the test's own
        // report.
        testing::internal::CaptureStdout();
        desktop::readCommandLine(static_cast<int>(argv.size()), argv.data(), opt);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(opt.dataDir, c.want);
    }
    // A variable that was absent is removed again, since set-but-empty is a different state for
    // later tests in this process.
    savedXdg ? setenv("XDG_DATA_HOME", xdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

TEST(PathsFromOutside, TheServerServesNothingOutsideItsFolders) {
    TempDir base;
    const fs::path root = fs::path(base.str()) / "root";
    fs::create_directories(root / "velmora" / "main");
    std::ofstream(root / "velmora" / "main" / "chapter2") << "bundle";
    std::ofstream(fs::path(base.str()) / "secret") << "SECRET";
    // This one lies within the root but outside the served subfolders, so it tests more than
    // climbing out.
    std::ofstream(root / "secret") << "SECRET";
    fs::create_symlink(fs::path(base.str()) / "secret", root / "velmora" / "main" / "linked");
    ContentServer server(root.string(), {"--house-ads", std::string(VELMORA_CONTENT_DIR) + "/house_ads"});
    auto get = [&](const std::string& path) {
        CURL* c = curl_easy_init();
        const std::string url = server.httpBase() + path;
        std::string body;
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);  // the dots go to the server as written
        // The unary plus turns the lambda into a plain function pointer, which the variadic
        // curl_easy_setopt needs. Returning s * n reports every byte as taken; a smaller number
        // would abort the transfer.
        curl_easy_setopt(
            c, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* out) {
                static_cast<std::string*>(out)->append(p, s * n);
                return s * n;
            });
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
        curl_easy_perform(c);
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(c);
        return std::pair{status, body};
    };
    // One good path first, so the refusals below cannot come from a server that answers nothing
    // properly.
    EXPECT_EQ(get("velmora/main/chapter2"), std::pair(200L, std::string("bundle")));
    for (const char* p : {"velmora/main/../../secret", "velmora/main/..%2f..%2fsecret", "velmora/main/%2e%2e",
                          "velmora/main/linked", "velmora/main/..", "ads/creative/..%2f..%2fsecret",
                          "ads/creative/../ads.json", "secret"}) {
        SCOPED_TRACE(p);
        auto [status, body] = get(p);
        EXPECT_NE(status, 200);
        // The body is searched as well, so an error status that still carried the file's text
        // would fail.
        EXPECT_EQ(body.find("SECRET"), std::string::npos);
    }
}

}  // namespace
}  // namespace velmora::test
