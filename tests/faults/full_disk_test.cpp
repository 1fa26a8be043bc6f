// A full disk under the preference store and the bundle cache: each says so clearly, keeps what
// it had already saved, and carries on once there is room again. The disk is a tiny tmpfs
// mounted for the test, which needs root (CI runs as root); elsewhere the tests skip, saying why.

#include <sqlite3.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "downloads/server_fixture.h"
#include "platform/prefs.h"

namespace velmora::test {
namespace {

class TinyDisk {
public:
    explicit TinyDisk(const char* size) {
        if (::mount("tmpfs", dir_.str().c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0)
            mounted_ = true;
        else
            why_ = std::string("cannot mount a small tmpfs (") + std::strerror(errno) + "); needs root";
    }
    ~TinyDisk() {
        if (mounted_) ::umount2(dir_.str().c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    std::string path(const std::string& name) const { return dir_.str() + "/" + name; }

    // Fills what is left with one file; free() gives the room back.
    void fill() {
        std::FILE* f = std::fopen(path("filler").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::setvbuf(f, nullptr, _IONBF, 0);
        const std::string block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
        }
        // The last partial block too: nothing is left.
        while (std::fwrite(block.data(), 1, 1, f) == 1) {
        }
        std::fclose(f);
    }
    void free() { fs::remove(path("filler")); }

private:
    TempDir dir_;
    bool mounted_ = false;
    std::string why_;
};

std::string integrityOf(const std::string& file) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
    } else {
        out = sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    return out;
}

TEST(FullDisk, ThePreferenceStoreSaysItCannotSaveKeepsWhatItSavedAndSavesItAllOnceThereIsRoom) {
    TinyDisk disk("1m");
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    const std::string file = disk.path("prefs.sqlite");
    const std::string page(2000, 'p');
    std::vector<std::string> reasons;
    {
        PrefStore store(file);
        ASSERT_TRUE(store.isPersistent());
        store.onSaveFailure([&](const std::string& why) { reasons.push_back(why); });
        for (int i = 0; i < 20; ++i) store.setString("saved" + std::to_string(i), page);
        store.setInt("level", 7);
        store.save();
        ASSERT_FALSE(store.cannotSave()) << store.saveError();

        disk.fill();
        for (int i = 0; i < 50; ++i) store.setString("later" + std::to_string(i), page);
        store.setInt("level", 8);
        store.save();
        store.flushFrame();  // a second failure of the same streak is not told again
        EXPECT_TRUE(store.cannotSave());
        EXPECT_TRUE(store.hasUnsavedChanges());
        EXPECT_NE(store.saveError().find("full"), std::string::npos) << store.saveError();
        ASSERT_EQ(reasons.size(), 1u);
        EXPECT_EQ(reasons[0], store.saveError());
        // The game still reads what it wrote.
        EXPECT_EQ(store.getInt("level"), 8);

        // Meanwhile the file holds the last good save, whole.
        EXPECT_EQ(integrityOf(file), "ok");
        {
            PrefStore reader(file);
            EXPECT_EQ(reader.getInt("level"), 7);
            EXPECT_EQ(reader.getString("saved19"), page);
            EXPECT_FALSE(reader.hasKey("later0"));
        }

        disk.free();
        store.save();
        EXPECT_FALSE(store.cannotSave()) << store.saveError();
        EXPECT_FALSE(store.hasUnsavedChanges());
    }
    EXPECT_EQ(integrityOf(file), "ok");
    PrefStore again(file);
    EXPECT_EQ(again.getInt("level"), 8);
    EXPECT_EQ(again.getString("saved0"), page);
    EXPECT_EQ(again.getString("later49"), page);
}

TEST(FullDisk, ABundleThatDoesNotFitFailsClearlyLeavesNoPartAndTheCachedOnesStillOpen) {
    TinyDisk disk("24m");
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    TempDir tree;
    packBundles(tree.str(), {"chapter6", "chapter8"});
    ContentServer server(tree.str());
    const std::string data = disk.path("data");
    fs::create_directories(data);
    DownloadGame g(data, server.httpBase());
    auto settle = [&] {
        return g.until(
            [&] { return g.failedPanelShown() || (!g.d().isWaiting && g.d().assetBundleExtentChapter); });
    };

    g.d().LoadPack(0, nullptr);  // the Christmas pack, while there is room
    ASSERT_TRUE(settle());
    ASSERT_FALSE(g.failedPanelShown()) << g.errorText();
    const std::vector<std::string> cached = g.cacheFiles();

    disk.fill();
    g.d().assetBundleExtentChapter = nullptr;
    g.d().LoadPack(1, nullptr);  // the animals pack: no room for it
    ASSERT_TRUE(settle());
    ASSERT_TRUE(g.failedPanelShown());
    EXPECT_NE(g.errorText().find("No space left on device"), std::string::npos) << g.errorText();
    EXPECT_EQ(g.cacheFiles(), cached) << "a part of the body is kept, or the cached pack is gone";

    // The pack already cached still opens from the disk, with no new transfer.
    g.d().StopDownload();  // the panel's close
    g.seconds(1.0);
    ASSERT_FALSE(g.failedPanelShown());
    g.d().assetBundleExtentChapter = nullptr;
    const int before = server.requests("chapter6");
    g.d().LoadPack(0, nullptr);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(g.failedPanelShown()) << g.errorText();
    EXPECT_EQ(server.requests("chapter6"), before);

    // With room again the retry fetches the animals.
    disk.free();
    g.d().assetBundleExtentChapter = nullptr;
    g.d().LoadPack(1, nullptr);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(g.failedPanelShown()) << g.errorText();
    EXPECT_EQ(g.cacheFiles().size(), cached.size() + 1);
}

}  // namespace
}  // namespace velmora::test
