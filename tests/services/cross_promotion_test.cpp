// The cross-promotion video against a real velmora-server serving the promotion tool's videos:
// download once, cache, replace, stream while downloading, and the error paths.
#include <algorithm>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "downloads/server_fixture.h"
#include "platform/network.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "platform/video.h"
#include "services/ads_infor.h"
#include "services/controller_video.h"
#include "services/cross_promotion.h"
#include "services/service_control.h"
#include "state/global_var_define.h"
#include "support/game_fixture.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

// Compares whole lines, so a longer line that merely contains the text does not count. The local
// keeps one list for both iterators.
bool logged(const std::string& line) {
    const auto lines = log::lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
int loggedCount(const std::string& line) {
    const auto lines = log::lines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// The folder is declared before the server because the server is built from its path; destruction
// runs the other way, so the server goes before its folder.
struct PromoServer {
    TempDir root;
    ContentServer server;
    explicit PromoServer(std::vector<std::string> extra = {}) : server(root.str(), with(std::move(extra))) {}
    static std::vector<std::string> with(std::vector<std::string> extra) {
        // The videos option goes in front of the extra ones, so a test can add options of its own,
        // such as a rate, without repeating it.
        extra.insert(extra.begin(), {"--videos", VELMORA_PROMO_DIR});
        return extra;
    }
    std::string video(int n) const { return server.httpBase() + "videos/promo" + std::to_string(n) + ".mp4"; }
    // The id and the file number are separate: entry(4, 1) is cached as cache4.mp4 but holds
    // promo1.mp4, so a mix-up of the two shows in the paths.
    AdsInfor entry(int id, int file) const {
        return AdsInfor(id, video(file), "https://store.example.test/game" + std::to_string(id),
                        "Game " + std::to_string(id));
    }
    int requests(int file) const {
        // The pause lets a late request reach the server's count; without it an unwanted second
        // download could be missed.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return server.requestsTo("/videos/promo" + std::to_string(file) + ".mp4");
    }
};

// The game with its data folder, a network the test can cut, and the promotion panel.
struct PromoGame {
    std::unique_ptr<Game> g;
    explicit PromoGame(const std::string& dataDir) {
        GameOptions o;
        o.dataDir = dataDir;
        // The network is swapped before the engine starts, so that whatever starts with the game
        // already meets the recording one. The cast in net() depends on this.
        o.beforeStart = [](Engine& e) { e.setNetwork(std::make_unique<RecordingNetwork>()); };
        g = std::make_unique<Game>(o);
        g->frames(2);
    }
    ServiceControl& sc() { return *ServiceControl::mInstance; }
    RecordingNetwork& net() { return static_cast<RecordingNetwork&>(g->e().network()); }
    GameObject* panel() { return g->e().scene().findPath("Main/Canvas/CrossPromotion/PanelPromotion"); }
    GameObject* tv() { return sc().tv.get(); }
    VideoPlayer& player() { return *sc().videoPlayer.get(); }
    std::string cache(int id) const {
        return g->e().config().dataDir + "/cache" + std::to_string(id) + ".mp4";
    }
    // The remote entries arrive (as the remote configuration hands them over).
    void entries(std::vector<AdsInfor> list) {
        // The list has to be stored first, since initcrossinstall takes no argument and finds the
        // entries there.
        sc().liinputinfor = std::move(list);
        sc().initcrossinstall();
        g->frames(1);
    }
    void waitDownload() {
        // Downloads advance as frames run, with a millisecond of sleep between them; 20000 rounds
        // give at least 20 seconds before the assertion reports a stuck download.
        for (int i = 0; i < 20000 && sc().downloading(); ++i) {
            g->frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(sc().downloading());
        g->frames(1);
    }
    // Frames until the player has shown a picture (its stream decodes on another thread).
    bool waitPicture() {
        for (int i = 0; i < 5000; ++i) {
            if (player().framesShown() > 0) return true;
            g->frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Returns the raw stored text, so the tests compare the exact JSON and not just the fields
    // read back from it. It goes through g, so it needs a living game.
    std::string stored() { return g->prefs().getString(kAdsInforKey); }
};

TEST(CrossPromotion, DownloadedOncePlayedFromTheCacheAndAgainAfterARestart) {
    PromoServer s;
    TempDir data;
    {
        // This block is the first run; its game is destroyed at the end, before the second one
        // opens the same data folder.
        PromoGame p(data.str());
        p.entries({s.entry(4, 1)});
        p.waitDownload();
        ASSERT_TRUE(fs::exists(p.cache(4)));
        EXPECT_EQ(fs::file_size(p.cache(4)), fs::file_size(std::string(VELMORA_PROMO_DIR) + "/promo1.mp4"));
        EXPECT_EQ(p.stored(), adsInforToJson(s.entry(4, 1)));
        EXPECT_TRUE(logged("File Saved!"));

        // Cleared so that the line checked next can only come from opening the panel.
        log::clear();
        p.panel()->setActive(true);
        EXPECT_TRUE(logged("play from cache"));
        EXPECT_EQ(p.player().url, p.cache(4));
        EXPECT_TRUE(p.tv()->activeSelf());
        ASSERT_TRUE(p.waitPicture()) << p.player().error();
        auto* frame = p.tv()->getComponent<VideoFrame>();
        ASSERT_TRUE(frame->picture());
        EXPECT_EQ(frame->picture()->width, 320);
        EXPECT_EQ(frame->picture()->height, 180);
        EXPECT_EQ(p.sc().txtShowName->text, "Game 4");

        // Hiding picks again; the same entry is not fetched again.
        p.panel()->setActive(false);
        // These frames give a wrongly repeated download the chance to start; the request count
        // after the block would then be 2.
        p.g->frames(3);
        EXPECT_FALSE(p.tv()->activeSelf());
        EXPECT_FALSE(p.player().isPlaying());
    }
    EXPECT_EQ(s.requests(1), 1);
    // Next start: no remote entries yet, the stored one shows from the cache.
    PromoGame p(data.str());
    log::clear();
    // The panel opens before any entries are handed over, so what it plays can only come from the
    // stored record and the file of the first run.
    p.panel()->setActive(true);
    EXPECT_TRUE(logged("play from cache"));
    EXPECT_EQ(p.sc().input, s.entry(4, 1));
    ASSERT_TRUE(p.waitPicture());
    // The same entry now arrives remotely as well. The count stays at 1 over both runs because the
    // stored record already matches it.
    p.entries({s.entry(4, 1)});
    p.g->frames(5);
    EXPECT_EQ(s.requests(1), 1);
}

TEST(CrossPromotion, AnotherPickReplacesTheCacheAndStreamsWhileItDownloads) {
    // Slow enough that the second video is still on its way while the panel plays it.
    PromoServer s({"--video-rate", "15000"});
    TempDir data;
    PromoGame p(data.str());
    AdsInfor first = s.entry(1, 1);
    // Cached in an earlier run.
    fs::copy_file(std::string(VELMORA_PROMO_DIR) + "/promo1.mp4", p.cache(1));
    // The record is written by hand to agree with the file just copied, which is the state a
    // finished download of entry 1 leaves behind.
    p.g->prefs().setString(kAdsInforKey, adsInforToJson(first));

    p.entries({s.entry(2, 2)});
    EXPECT_FALSE(fs::exists(p.cache(1))) << "the old video goes at once";
    ASSERT_TRUE(p.sc().downloading());
    log::clear();
    p.panel()->setActive(true);
    EXPECT_TRUE(logged("play from online"));
    EXPECT_EQ(p.player().url, s.video(2));
    ASSERT_TRUE(p.waitPicture()) << p.player().error();
    EXPECT_TRUE(p.sc().downloading()) << "streamed before the download ended";
    // The cache name appears only when the whole file has arrived, so until then the player has
    // nothing but the online address to play from.
    EXPECT_FALSE(fs::exists(p.cache(2)));
    EXPECT_EQ(p.stored(), adsInforToJson(first)) << "the record follows the file";

    p.waitDownload();
    EXPECT_TRUE(fs::exists(p.cache(2)));
    EXPECT_FALSE(fs::exists(p.cache(1)));
    EXPECT_EQ(p.stored(), adsInforToJson(s.entry(2, 2)));
    std::vector<std::string> cached;
    for (auto& f : fs::directory_iterator(data.str()))
        if (f.path().extension() == ".mp4") cached.push_back(f.path().filename().string());
    // Lists what the folder holds under .mp4 whatever its id, so a leftover of another entry would
    // show too. A partial file ends in .part and is not counted here.
    EXPECT_EQ(cached, std::vector<std::string>{"cache2.mp4"}) << "one video at a time";
}

TEST(CrossPromotion, AFailedDownloadLeavesNoFileAndTheRecordAsItWas) {
    PromoServer s;
    TempDir data;
    PromoGame p(data.str());
    const AdsInfor cached = s.entry(1, 1);
    // Only the record is set, with no video beside it: the test watches whether a failed download
    // rewrites it.
    p.g->prefs().setString(kAdsInforKey, adsInforToJson(cached));
    AdsInfor missing(7, s.server.httpBase() + "videos/missing.mp4", "https://store.example.test/7", "Seven");
    log::clear();
    p.entries({missing});
    p.waitDownload();
    EXPECT_FALSE(fs::exists(p.cache(7)));
    EXPECT_FALSE(fs::exists(p.cache(7) + ".part"));
    EXPECT_EQ(p.stored(), adsInforToJson(cached));
    EXPECT_FALSE(logged("File Saved!"));
    const auto lines = log::lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        // The line has to begin with the error text and name the status somewhere after it, which
        // leaves the rest of its wording free.
        return l.rfind("download error", 0) == 0 && l.find("404") != std::string::npos;
    }));

    // A server that is gone is a network error: the same, nothing written.
    s.server.kill();
    p.entries({s.entry(8, 2)});
    p.waitDownload();
    EXPECT_FALSE(fs::exists(p.cache(8)));
    EXPECT_EQ(p.stored(), adsInforToJson(cached));
}

TEST(CrossPromotion, EntriesWithoutAnIdAndTheOfflinePanelShowNothing) {
    PromoServer s;
    TempDir data;
    PromoGame p(data.str());
    // Nothing stored, no entries: the panel plays nothing.
    EXPECT_TRUE(logged("cant load Ads infor"));
    p.panel()->setActive(true);
    EXPECT_FALSE(p.tv()->activeSelf());
    EXPECT_FALSE(p.player().isPlaying());
    p.panel()->setActive(false);

    // An id of 0 counts as no id. The video address itself is good, so the absent request can only
    // be due to the id.
    p.entries({s.entry(0, 1)});
    p.g->frames(3);
    EXPECT_FALSE(p.sc().downloading());
    p.panel()->setActive(true);
    EXPECT_FALSE(p.tv()->activeSelf());
    p.panel()->setActive(false);
    EXPECT_EQ(s.requests(1), 0);
    EXPECT_TRUE(p.net().requested().empty());

    // Cached, but offline: nothing shows, and the button asks for a connection.
    p.entries({s.entry(5, 1)});
    p.waitDownload();
    ASSERT_TRUE(fs::exists(p.cache(5)));
    // The network goes only once the file is in the cache, so the empty panel that follows is due
    // to the connection and not to a missing video.
    p.net().setReachable(false);
    p.panel()->setActive(true);
    EXPECT_FALSE(p.tv()->activeSelf());
    EXPECT_FALSE(p.player().isPlaying());
    p.sc().LoadLinkGame();
    EXPECT_EQ(p.sc().txtShowName->text, "Connect Internet!");
    EXPECT_TRUE(p.g->e().links().opened().empty());

    // Online, the button opens the store page and hides the video.
    p.net().setReachable(true);
    // Closing and reopening makes the panel decide again with the network back; it was opened
    // while offline and showed nothing.
    p.panel()->setActive(false);
    p.g->frames(2);
    p.panel()->setActive(true);
    ASSERT_TRUE(p.tv()->activeSelf());
    p.sc().LoadLinkGame();
    // The list holds exactly one link, so the earlier press without a connection added none.
    EXPECT_EQ(p.g->e().links().opened(), std::vector<std::string>{"https://store.example.test/game5"});
    EXPECT_FALSE(p.tv()->activeSelf());
}

TEST(CrossPromotion, ClearCacheRemovesOnlyThePromotion) {
    TempDir data;
    PromoGame p(data.str());
    fs::copy_file(std::string(VELMORA_PROMO_DIR) + "/promo1.mp4", p.cache(3));
    // This file and the heart amount below stand for the player's own data, which must outlive the
    // clearing; the record names id 3, the same as the cached video.
    std::ofstream(data.str() + "/notes.txt") << "kept";
    p.g->prefs().setString(kAdsInforKey, adsInforToJson(AdsInfor(3, "v", "g", "n")));
    p.g->prefs().setInt("HEART_AMOUNT", 7);
    p.sc().ClearCache();
    EXPECT_FALSE(fs::exists(p.cache(3)));
    EXPECT_TRUE(fs::exists(data.str() + "/notes.txt"));
    EXPECT_FALSE(p.g->prefs().hasKey(kAdsInforKey));
    EXPECT_EQ(p.g->prefs().getInt("HEART_AMOUNT"), 7);
}

TEST(CrossPromotion, ControllerVideoNeverCachesAnErrorAnswer) {
    PromoServer s;
    TempDir data;
    PromoGame p(data.str());
    GameObject* o = p.g->e().scene().create("Variant");
    GameObject* tv = p.g->e().scene().create("TV", o);
    tv->addComponent<VideoFrame>();
    o->addComponent<VideoPlayer>()->targetFrame = Ref<VideoFrame>(tv->getComponent<VideoFrame>());
    auto* cv = o->addComponent<ControllerVideo>();
    cv->tv = Ref<GameObject>(tv);
    p.g->frames(1);
    cv->input =
        AdsInfor(9, s.server.httpBase() + "videos/missing.mp4", "https://store.example.test/9", "Nine");
    cv->ShowAds();
    // Waits until the request has reached the server; the 30 frames afterwards let its answer be
    // handled, since a check made at once would find no file either way.
    for (int i = 0; i < 3000 && s.server.requestsTo("/videos/missing.mp4") == 0; ++i) {
        p.g->frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    p.g->frames(30);
    EXPECT_FALSE(fs::exists(p.cache(9)));
    EXPECT_FALSE(p.g->prefs().hasKey(kAdsInforKey)) << "no record for a video that is not there";

    cv->input = s.entry(10, 3);
    // The same component is used again, so this also shows that a failed video does not block the
    // next one. Being the second call, it brings idShow back to 0.
    cv->ShowAds();
    for (int i = 0; i < 5000 && !fs::exists(p.cache(10)); ++i) {
        p.g->frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The file can be seen before the record is written, so a few frames pass before both are
    // checked.
    p.g->frames(2);
    EXPECT_TRUE(fs::exists(p.cache(10)));
    EXPECT_EQ(p.stored(), adsInforToJson(s.entry(10, 3)));
    // The entrance alternates between the two animations.
    EXPECT_EQ(cv->idShow, 0);
}

// The stored order is ID, GameUrl, videoUrl, NameGame, while the constructor takes the video
// before the game address. Swapping the two would still compile, as both are strings.
TEST(AdsInforRecord, StoredFormAndWhatItRefuses) {
    EXPECT_EQ(
        adsInforToJson(AdsInfor(3, "https://v.test/3.mp4", "https://g.test/3", "Paper \"Sky\"")),
        R"({"ID":3,"GameUrl":"https://g.test/3","videoUrl":"https://v.test/3.mp4","NameGame":"Paper \"Sky\""})");
    const AdsInfor a(-12, "v", "g", "n\xc3\xa9");
    EXPECT_EQ(adsInforFromJson(adsInforToJson(a)), a);
    // Absent fields are read as empty text, unlike fields of the wrong type, which refuse the
    // whole record.
    EXPECT_EQ(adsInforFromJson(R"({"ID":2})"), AdsInfor(2, "", "", ""));
    // The ids include the first values outside a signed 32-bit integer on both sides. The largest
    // 64-bit one would turn into -1 if it were merely cut down, so the range has to be checked
    // before the conversion.
    for (const char* bad : {"", "null", "[]", "{", R"({"ID":"3"})", R"({"ID":2147483648})",
                            R"({"ID":-2147483649})", R"({"ID":1.5})", R"({"ID":1,"videoUrl":7})",
                            R"({"NameGame":null})", R"({"ID":18446744073709551615})"})
        EXPECT_FALSE(adsInforFromJson(bad)) << bad;
}

TEST(RandomSocialBtnTest, ThePromotionButtonOnlyForPlayersWithAds) {
    Game g;
    GameObject* root = g.e().scene().create("Social");
    // Kept inactive while it is wired, because the button picks when its object becomes active and
    // objSocial is still empty here.
    root->setActive(false);
    auto* b = root->addComponent<RandomSocialBtn>();
    for (int i = 0; i < 3; ++i)
        b->objSocial[i] = Ref<GameObject>(g.e().scene().create("S" + std::to_string(i), root));
    struct Case {
        const char* name;
        std::function<void(PrefStore&)> set;
        bool showsThird;
    };
    // The two keys are read differently: a subscription counts as soon as its key exists, even at
    // 0, whereas removed ads at 0 still shows the third button.
    const Case cases[] = {
        {"fresh player", [](PrefStore&) {}, true},
        {"removed ads", [](PrefStore& p) { p.setInt(GlobalVarDefine::IS_REMOVEADS_PRESSED, 1); }, false},
        {"subscribed", [](PrefStore& p) { p.setInt(GlobalVarDefine::IS_SUBSCRIPTION, 0); }, false},
        {"removed-ads key at 0", [](PrefStore& p) { p.setInt(GlobalVarDefine::IS_REMOVEADS_PRESSED, 0); },
         true},
    };
    for (const Case& c : cases) {
        // Both keys are removed before each case, since all cases share one game and a key left
        // from the last one would decide the next.
        g.prefs().deleteKey(GlobalVarDefine::IS_REMOVEADS_PRESSED);
        g.prefs().deleteKey(GlobalVarDefine::IS_SUBSCRIPTION);
        c.set(g.prefs());
        int shown[3] = {0, 0, 0};
        // Each activation makes a new pick. With the third button in about half of 400, some 200
        // are expected against a bound of 140, which leaves wide room for chance.
        for (int i = 0; i < 400; ++i) {
            root->setActive(true);
            int active = 0;
            for (int k = 0; k < 3; ++k)
                if (b->objSocial[k]->activeSelf()) {
                    ++shown[k];
                    ++active;
                }
            EXPECT_EQ(active, 1) << c.name;
            root->setActive(false);
        }
        EXPECT_GT(shown[0], 40) << c.name;
        EXPECT_GT(shown[1], 40) << c.name;
        if (c.showsThird)
            EXPECT_GT(shown[2], 140) << c.name;  // about half of the time
        else
            EXPECT_EQ(shown[2], 0) << c.name;
    }
}

}  // namespace
}  // namespace velmora::test
