// Chapter and pack downloads through the game, against a real velmora-server on 127.0.0.1 that
// serves bundles the real packer made: what is requested, what is registered where, the disk
// cache across restarts, the progress lights, the failure panel and its retries, and every
// fault the server can inject.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "downloads/bundle_downloads.h"
#include "flow/level_screen.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "server_fixture.h"
#include "state/catalogue.h"
#include "ui/ui_manager.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

// Bundles for a chapter (chapter2: chapter index 6) and the Christmas and animals packs.
struct Tree {
    Tree() { packBundles(dir.str(), {"chapter2", "chapter6", "chapter8"}); }
    TempDir dir;
};
Tree& tree() {
    static Tree t;
    return t;
}

constexpr int kChapterIndex6 = 7;  // chapter number of chapter index 6 ("chapter2")

TEST(ChapterDownload, ALevelOfAChapterIndexSixIsFetchedOnceRegisteredUnderItsNumberAndPlayed) {
    ContentServer server(tree().dir.str());
    TempDir data;
    DownloadGame g(data.str(), server.httpBase());

    g.open(kChapterIndex6, 3);
    EXPECT_EQ(server.requests("chapter2"), 1);
    ASSERT_EQ(g.d().assetbundleList.size(), 1u);
    EXPECT_EQ(g.d().assetbundleList[0].c, kChapterIndex6);
    EXPECT_EQ(g.level(), std::pair(kChapterIndex6, 3));
    // The bundle's own images draw the level: its atlases point into the cache.
    AssetBundle* b = g.d().ChapterBundle(kChapterIndex6);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->atlases().count("c1_lv1"));
    const std::string image = b->atlases().at("c1_lv1").at("cupBody")->imagePath;
    EXPECT_EQ(image.rfind(g.d().cache().dir(), 0), 0u) << image;
    EXPECT_TRUE(fs::exists(image));

    // Level 4 is in the same bundle: no request.
    g.open(kChapterIndex6, 4);
    EXPECT_EQ(server.requests("chapter2"), 1);
    EXPECT_EQ(g.level(), std::pair(kChapterIndex6, 4));
    g.seconds(0.5);
    EXPECT_FALSE(g.failedPanelShown());
    EXPECT_FALSE(g.shown("Canvas/PanelProgress"));
}

TEST(ChapterDownload, ASecondStartPlaysTheChapterFromTheDiskWithoutATransfer) {
    ContentServer server(tree().dir.str());
    TempDir data;
    {
        DownloadGame g(data.str(), server.httpBase());
        g.open(kChapterIndex6, 1);
        EXPECT_EQ(g.level(), std::pair(kChapterIndex6, 1));
    }
    ASSERT_EQ(server.requests("chapter2"), 1);
    DownloadGame again(data.str(), server.httpBase());
    again.open(kChapterIndex6, 1);
    EXPECT_EQ(again.level(), std::pair(kChapterIndex6, 1));
    EXPECT_EQ(server.requests("chapter2"), 1);
    EXPECT_EQ(again.d().cache().transfers(), 0);
}

TEST(ChapterDownload, ACacheEntryDamagedOnDiskIsRefusedRemovedAndFetchedAnew) {
    ContentServer server(tree().dir.str());
    TempDir data;
    std::string entry;
    {
        DownloadGame g(data.str(), server.httpBase());
        g.open(kChapterIndex6, 1);
        entry = g.d().cache().entryPath(server.httpBase() + "velmora/main/chapter2", 1);
    }
    const std::string full = readText(entry);
    std::ofstream(entry, std::ios::binary | std::ios::trunc).write(full.data(), 4096);

    DownloadGame again(data.str(), server.httpBase());
    again.open(kChapterIndex6, 1);
    EXPECT_EQ(again.level(), std::pair(0, 0));
    ASSERT_TRUE(again.until([&] { return again.failedPanelShown(); }));
    EXPECT_NE(again.errorText().find("damaged"), std::string::npos) << again.errorText();
    EXPECT_FALSE(fs::exists(entry));
    // The retry fetches it whole.
    again.d().DownloadAgain();
    ASSERT_TRUE(again.until([&] { return again.d().ChapterBundle(kChapterIndex6) != nullptr; }));
    EXPECT_EQ(server.requests("chapter2"), 2);
    EXPECT_EQ(readText(entry), full);
}

TEST(PackDownload, ChristmasThenAnimalsReplacesAndUnloadsTheFirstPack) {
    ContentServer server(tree().dir.str());
    TempDir data;
    DownloadGame g(data.str(), server.httpBase());
    // A pack button with a tween that shows what comes next.
    GameObject* btn = g.e().scene().findPath("Main/Canvas/Title");
    ASSERT_TRUE(btn && btn->activeInHierarchy());
    auto* tween = btn->addComponent<TweenAnimation>();
    tween->id = "open";
    tween->kind = TweenAnimation::Kind::Scale;
    tween->endValue = {1.2f, 1.2f, 1, 0};
    tween->duration = 5;
    tween->autoPlay = false;
    tween->kill();
    ASSERT_FALSE(tween->isPlaying());

    g.d().LoadPack(0, btn);
    ASSERT_TRUE(g.until([&] { return g.d().assetBundleExtentChapter != nullptr; }));
    EXPECT_EQ(server.requests("chapter6"), 1);
    std::shared_ptr<AssetBundle> christmas = g.d().assetBundleExtentChapter;
    EXPECT_EQ(christmas->name(), "chapter6");
    EXPECT_NE(christmas->LoadAsset("lv4"), nullptr);
    EXPECT_TRUE(tween->isPlaying());

    // The lookup of a Christmas level takes "lv" + level from the pack and never fetches.
    const int christmasChapter = g.g->pm().cs->CHRISMAS + 1;
    g.open(christmasChapter, 4);
    EXPECT_EQ(g.level(), std::pair(christmasChapter, 4));
    EXPECT_TRUE(g.d().assetbundleList.empty());

    g.d().LoadPack(1, btn);
    ASSERT_TRUE(g.until([&] { return g.d().assetBundleExtentChapter != christmas; }));
    EXPECT_EQ(server.requests("chapter8"), 1);
    EXPECT_EQ(g.d().assetBundleExtentChapter->name(), "chapter8");
    EXPECT_EQ(christmas->size(), 0u);
    EXPECT_TRUE(christmas->atlases().empty());
}

TEST(ProgressLights, FilledLightsFollowTheProgressAndOneLightRunsAhead) {
    TempDir data;
    DownloadGame g(data.str(), "http://127.0.0.1:9/");
    BundleDownloads& d = g.d();
    ASSERT_EQ(d.imgProgressBar.size(), 6u);
    auto lit = [&] {
        std::string s;
        for (auto& l : d.imgProgressBar) s += l->gameObject()->activeSelf() ? '#' : '.';
        return s;
    };
    auto off = [&] {
        for (auto& l : d.imgProgressBar) l->gameObject()->setActive(false);
    };
    // 40 %: 0.40 / 0.1666 = 2.4, so lights 0 and 1 are filled (opaque white) and 2 runs.
    off();
    d.imgProgressBar[1]->setColor(Color{1, 1, 1, 0.2f});
    d.ProgressTick(0.40f);
    EXPECT_EQ(lit(), "###...");
    EXPECT_FLOAT_EQ(d.imgProgressBar[1]->color().a, 1.0f);
    // The runner moves one segment a tick, then starts over from the filled part.
    d.ProgressTick(0.40f);
    EXPECT_EQ(lit(), "####..");
    d.ProgressTick(0.40f);
    d.ProgressTick(0.40f);
    EXPECT_EQ(lit(), "######");
    d.ProgressTick(0.40f);
    EXPECT_EQ(lit(), "##....");
    d.ProgressTick(0.40f);
    EXPECT_EQ(lit(), "###...");
    // At the start nothing is filled and light 0 runs; all the way, all six.
    off();
    d.ProgressTick(0.0f);
    EXPECT_EQ(lit(), "#.....");
    off();
    d.ProgressTick(1.0f);
    EXPECT_EQ(lit(), "######");
}

TEST(ProgressLights, TheProgressPanelShowsAndItsLightsRunWhileATransferTrickles) {
    ContentServer server(tree().dir.str(), {"--fault", "/velmora/main/chapter2=trickle"});
    TempDir data;
    DownloadGame g(data.str(), server.httpBase());
    g.flow().LoadLv(kChapterIndex6, 1);
    ASSERT_TRUE(g.until([&] { return g.d().isWaiting; }));
    EXPECT_TRUE(g.shown("Canvas/PanelProgress"));
    // The body is under way (a loaded machine may not have sent the request yet), and the
    // fault stays on: lifted, a request still to come would be served whole.
    ASSERT_TRUE(g.until([&] { return g.bodyArriving(); }));
    auto lit = [&] {
        std::string s;
        for (auto& l : g.d().imgProgressBar) s += l->gameObject()->activeSelf() ? '#' : '.';
        return s;
    };
    // Nothing is filled yet, so the runner moves (or starts over) on every tick.
    std::string before = lit();
    for (int step = 0; step < 3; ++step) {
        g.seconds(0.7);  // a tick of 0.65 s, now and then two
        EXPECT_NE(lit(), before) << step;
        before = lit();
    }
    server.stop();  // ends the slow body: a cut transfer
    ASSERT_TRUE(g.until([&] { return g.failedPanelShown(); }));
    EXPECT_FALSE(g.shown("Canvas/PanelProgress"));
}

TEST(FailurePanel, AFailedPackIsRetriedTwiceMoreAndAFailedChapterOnceMore) {
    ContentServer server(tree().dir.str());
    server.fault("chapter6", "500");
    server.fault("chapter2", "404");
    TempDir data;
    DownloadGame g(data.str(), server.httpBase());

    g.d().LoadPack(0, nullptr);
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_TRUE(g.until([&] { return g.failedPanelShown(); })) << attempt;
        EXPECT_NE(g.errorText().find("500"), std::string::npos) << g.errorText();
        g.d().DownloadAgain();
        g.seconds(0.5);  // the panel closes; the pack's retry waits 0.41 s
    }
    ASSERT_TRUE(g.until([&] { return g.failedPanelShown(); }));
    EXPECT_EQ(server.requests("chapter6"), 3);  // twice more: each pack retry arms the next

    g.d().StopDownload();
    g.seconds(0.5);
    EXPECT_FALSE(g.failedPanelShown());
    g.open(kChapterIndex6, 3);
    ASSERT_TRUE(g.until([&] { return g.failedPanelShown(); }));
    EXPECT_NE(g.errorText().find("404"), std::string::npos) << g.errorText();
    for (int press = 0; press < 2; ++press) {
        g.d().DownloadAgain();
        g.seconds(0.5);
        g.until([&] { return !g.d().isWaiting; });
        g.seconds(0.5);
    }
    EXPECT_EQ(server.requests("chapter2"), 2);  // the first, and one retry only

    // Once the fault is lifted, the next opening fetches and plays it.
    server.clearFaults();
    g.d().StopDownload();
    g.open(kChapterIndex6, 3);
    EXPECT_EQ(g.level(), std::pair(kChapterIndex6, 3));
    EXPECT_EQ(server.requests("chapter2"), 3);
}

TEST(FailurePanel, ItsButtonsPressedByAFingerRetryAndClose) {
    ContentServer server(tree().dir.str());
    server.fault("chapter8", "500");
    TempDir data;
    DownloadGame g(data.str(), server.httpBase());
    auto press = [&](const std::string& path) {
        GameObject* o = g.e().scene().findPath("Main/" + path);
        ASSERT_NE(o, nullptr) << path;
        const Vec2 c = g.e().ui().screenRect(*o).center();
        g.e().input().touchDown(5, c);
        g.g->frames(1);
        g.e().input().touchUp(5, c);
        g.g->frames(1);
    };
    g.d().LoadPack(1, nullptr);
    ASSERT_TRUE(g.until([&] { return g.failedPanelShown(); }));
    g.seconds(0.4);  // the panel's opening tween
    press("Canvas/PanelDownloadFailed/Card/BtnRetry");
    g.seconds(0.5);
    ASSERT_TRUE(g.until([&] { return g.failedPanelShown(); }));
    EXPECT_EQ(server.requests("chapter8"), 2);
    g.seconds(0.4);
    press("Canvas/PanelDownloadFailed/Card/BtnClose");
    g.seconds(0.5);
    EXPECT_FALSE(g.failedPanelShown());
    EXPECT_EQ(server.requests("chapter8"), 2);
}

TEST(FailurePanel, AChapterThatCannotBeFetchedLeavesThePlayerOnTheSelectionScreen) {
    ContentServer server(tree().dir.str());
    server.fault("chapter2", "500");
    TempDir data;
    DownloadGame g(data.str(), server.httpBase());
    LevelFlow& flow = g.flow();
    GameObject* select = flow.lvPanelCanvas.get();
    ASSERT_NE(select, nullptr);
    select->setActive(true);
    flow.levelScreen->CreateLv(kChapterIndex6 - 1);
    StartCoroutine(&flow, flow.WaitForLoadGamePLay(0.0f, select, 3));
    ASSERT_TRUE(g.until([&] { return g.failedPanelShown(); }));
    EXPECT_TRUE(select->activeInHierarchy());
    EXPECT_FALSE(g.shown("Canvas/PlayUI"));
    EXPECT_FALSE(flow.isChangingLevel);
    // Closing the panel leaves the selection screen as it was.
    g.d().StopDownload();
    g.seconds(0.5);
    EXPECT_FALSE(g.failedPanelShown());
    EXPECT_TRUE(select->activeInHierarchy());
}

TEST(FailurePanel, EveryInjectedFaultEndsInThePanelWithNothingCachedAndARetrySucceedsOnceLifted) {
    ContentServer server(tree().dir.str());
    TempDir data;
    DownloadGame g(data.str(), server.httpBase());
    const std::string url = server.httpBase() + "velmora/main/chapter6";
    struct Case {
        const char* fault;
        const char* text;  // part of the error text the panel shows
    };
    for (const Case& c : {Case{"404", "404"}, Case{"500", "500"}, Case{"cut", "transfer closed"},
                          Case{"garbage", "damaged"}, Case{"stall", "Operation too slow"}}) {
        SCOPED_TRACE(c.fault);
        server.fault("chapter6", c.fault);
        g.d().LoadPack(0, nullptr);
        ASSERT_TRUE(g.until([&] { return g.failedPanelShown(); }));
        EXPECT_NE(g.errorText().find(c.text), std::string::npos) << g.errorText();
        EXPECT_FALSE(g.d().cache().has(url, 1));
        EXPECT_TRUE(g.cacheFiles().empty()) << g.cacheFiles().front();
        EXPECT_EQ(g.d().assetBundleExtentChapter, nullptr);
        server.clearFaults();
        g.d().DownloadAgain();
        ASSERT_TRUE(g.until([&] { return g.d().assetBundleExtentChapter != nullptr; }));
        EXPECT_TRUE(g.d().cache().has(url, 1));
        // Next round from an empty cache.
        g.d().assetBundleExtentChapter = nullptr;
        g.d().cache().remove(url, 1);
    }
}

TEST(FailurePanel, AServerThatStopsMidTransferIsAFailureAndLeavesNoEntry) {
    ContentServer server(tree().dir.str(), {"--fault", "/velmora/main/chapter2=trickle"});
    TempDir data;
    DownloadGame g(data.str(), server.httpBase());
    g.flow().LoadLv(kChapterIndex6, 2);
    ASSERT_TRUE(g.until([&] { return g.bodyArriving(); }));
    server.kill();
    ASSERT_TRUE(g.until([&] { return g.failedPanelShown(); }));
    EXPECT_FALSE(g.errorText().empty());
    EXPECT_TRUE(g.cacheFiles().empty());
    EXPECT_EQ(g.level(), std::pair(0, 0));
}

// A throw-away CA and a server certificate it signed, made with openssl for this run.
struct TestCa {
    TestCa() {
        const std::string d = dir.str();
        ca = d + "/ca.pem";
        cert = d + "/server.pem";
        key = d + "/server.key";
        otherCert = d + "/other.pem";
        const std::string caKey = d + "/ca.key", csr = d + "/server.csr", ext = d + "/ext.cnf";
        std::ofstream(ext) << "subjectAltName=IP:127.0.0.1\n";
        std::ofstream(d + "/other.cnf") << "subjectAltName=DNS:elsewhere.example\n";
        ok = runProgram({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                         "ec_paramgen_curve:P-256", "-nodes", "-keyout", caKey, "-out", ca, "-days", "1",
                         "-subj", "/CN=velmora test CA"}) == 0 &&
             runProgram({"/usr/bin/openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                         "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1"}) == 0 &&
             runProgram({"/usr/bin/openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", caKey,
                         "-CAcreateserial", "-out", cert, "-days", "1", "-extfile", ext}) == 0 &&
             runProgram({"/usr/bin/openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", caKey,
                         "-CAcreateserial", "-out", otherCert, "-days", "1", "-extfile", d + "/other.cnf"}) ==
                 0;
    }
    TempDir dir;
    std::string ca, cert, key;
    std::string otherCert;  // the same key, signed for another host name
    bool ok = false;
};

TEST(SecureDownload, HttpsWithATrustedCaFetchesAndAnUntrustedServerIsAClearFailure) {
    TestCa ca;
    ASSERT_TRUE(ca.ok);
    ContentServer server(tree().dir.str(), {"--cert", ca.cert, "--key", ca.key});
    {
        TempDir data;
        DownloadGame g(data.str(), server.httpsBase(), ca.ca);
        g.open(kChapterIndex6, 1);
        EXPECT_EQ(g.level(), std::pair(kChapterIndex6, 1));
    }
    TempDir data;
    DownloadGame g(data.str(), server.httpsBase());  // the system's CAs only
    g.open(kChapterIndex6, 1);
    ASSERT_TRUE(g.until([&] { return g.failedPanelShown(); }));
    EXPECT_NE(g.errorText().find("certificate"), std::string::npos) << g.errorText();
    EXPECT_TRUE(g.cacheFiles().empty());
}

TEST(SecureDownload, ATrustedCertificateForAnotherHostIsRefused) {
    TestCa ca;
    ASSERT_TRUE(ca.ok);
    ContentServer server(tree().dir.str(), {"--cert", ca.otherCert, "--key", ca.key});
    TempDir data;
    DownloadGame g(data.str(), server.httpsBase(), ca.ca);
    g.open(kChapterIndex6, 1);
    ASSERT_TRUE(g.until([&] { return g.failedPanelShown(); }));
    EXPECT_NE(g.errorText().find("127.0.0.1"), std::string::npos) << g.errorText();
    EXPECT_EQ(server.requests("chapter2"), 0);
}

TEST(SecureDownload, TheServersOwnSelfSignedCertificateServesWhenTrusted) {
    ContentServer server(tree().dir.str());
    TempDir data;
    DownloadGame g(data.str(), server.httpsBase(), server.selfSignedCert());
    g.open(kChapterIndex6, 1);
    EXPECT_EQ(g.level(), std::pair(kChapterIndex6, 1));
}

TEST(ChapterDownload, WithoutAContentServerSettingTheFetchFailsClearly) {
    TempDir data;
    DownloadGame g(data.str(), "");
    g.open(kChapterIndex6, 1);
    ASSERT_TRUE(g.until([&] { return g.failedPanelShown(); }));
    EXPECT_NE(g.errorText().find("no content server"), std::string::npos) << g.errorText();
}

}  // namespace
}  // namespace velmora::test
