#include "platform/prefs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A fresh directory per test, removed afterwards.
class PrefsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmora-prefs-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        path_ = (dir_ / "prefs.db").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    std::string path_;
};

// Bitwise, so -0.0 and NaN are compared for what they are.
bool sameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

void expectSameContents(const PrefStore& expected, const PrefStore& actual) {
    ASSERT_EQ(expected.all().size(), actual.all().size());
    for (const auto& [key, value] : expected.all()) {
        auto got = actual.get(key);
        ASSERT_TRUE(got.has_value()) << key;
        ASSERT_EQ(value.index(), got->index()) << key;
        if (const float* f = std::get_if<float>(&value)) {
            EXPECT_TRUE(sameBits(*f, std::get<float>(*got)))
                << key << ": " << *f << " vs " << std::get<float>(*got);
        } else {
            EXPECT_EQ(value, *got) << key;
        }
    }
}

TEST_F(PrefsTest, ValuesRoundTripThroughFileExactly) {
    const std::vector<float> floats = {0.1f,
                                       -0.0f,
                                       1.0f / 3.0f,
                                       std::numeric_limits<float>::max(),
                                       std::numeric_limits<float>::lowest(),
                                       std::numeric_limits<float>::denorm_min(),
                                       std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::infinity(),
                                       std::numeric_limits<float>::quiet_NaN(),
                                       16777217.0f,
                                       3.0f};
    {
        PrefStore store(path_);
        ASSERT_TRUE(store.isPersistent());
        store.setInt("HEART_AMOUNT", 5);
        store.setInt("min", std::numeric_limits<std::int32_t>::min());
        store.setInt("max", std::numeric_limits<std::int32_t>::max());
        store.setInt("zero", 0);
        for (std::size_t i = 0; i < floats.size(); ++i) store.setFloat("f" + std::to_string(i), floats[i]);
        store.setString("text", "chapter1/lv2");
        store.setString("empty", "");
        store.setString("nul", std::string("a\0b", 3));
        store.setString("unicode", "h\xC3\xA9llo \xE2\x9C\x93");
        store.save();

        PrefStore reopened(path_);
        expectSameContents(store, reopened);
    }
    PrefStore reopened(path_);
    EXPECT_EQ(reopened.getInt("HEART_AMOUNT"), 5);
    EXPECT_TRUE(std::isnan(reopened.getFloat("f8")));
    EXPECT_TRUE(std::signbit(reopened.getFloat("f1")));
    EXPECT_EQ(reopened.getString("nul"), std::string("a\0b", 3));
}

TEST_F(PrefsTest, EachFormReadsOnlyItsOwnKind) {
    PrefStore store(path_);
    store.setInt("i", 7);
    store.setFloat("f", 2.5f);
    store.setString("s", "x");
    store.save();
    PrefStore reopened(path_);
    for (const PrefStore* s : {&store, &reopened}) {
        EXPECT_EQ(s->getInt("i", -1), 7);
        EXPECT_EQ(s->getFloat("i", -1.5f), -1.5f);
        EXPECT_EQ(s->getString("i", "d"), "d");
        EXPECT_EQ(s->getInt("f", -1), -1);
        EXPECT_EQ(s->getFloat("f", -1.5f), 2.5f);
        EXPECT_EQ(s->getString("f", "d"), "d");
        EXPECT_EQ(s->getInt("s", -1), -1);
        EXPECT_EQ(s->getFloat("s", -1.5f), -1.5f);
        EXPECT_EQ(s->getString("s", "d"), "x");
        for (const char* key : {"i", "f", "s"}) EXPECT_TRUE(s->hasKey(key)) << key;
        // Absent keys: the given default, else 0 and "".
        EXPECT_FALSE(s->hasKey("absent"));
        EXPECT_EQ(s->getInt("absent"), 0);
        EXPECT_EQ(s->getFloat("absent"), 0.0f);
        EXPECT_EQ(s->getString("absent"), "");
        EXPECT_EQ(s->getInt("absent", 3), 3);
        EXPECT_FALSE(s->get("absent").has_value());
    }
}

TEST_F(PrefsTest, RewritingAKeyInAnotherFormReplacesIt) {
    {
        PrefStore store(path_);
        store.setInt("k", 1);
        store.flushFrame();
        store.setString("k", "one");
        store.flushFrame();
    }
    PrefStore reopened(path_);
    EXPECT_EQ(reopened.getString("k"), "one");
    EXPECT_EQ(reopened.getInt("k", -1), -1);
}

TEST_F(PrefsTest, DeletesPersist) {
    {
        PrefStore store(path_);
        store.setInt("a", 1);
        store.setInt("b", 2);
        store.setString("c", "3");
        store.flushFrame();
        store.deleteKey("a");
        store.deleteKey("never-set");
        store.flushFrame();
    }
    {
        PrefStore store(path_);
        EXPECT_FALSE(store.hasKey("a"));
        EXPECT_EQ(store.getInt("b"), 2);
        // A key set after deleteAll in the same frame survives it; one set before does not.
        store.setInt("before", 1);
        store.deleteAll();
        EXPECT_FALSE(store.hasKey("b"));
        store.setInt("after", 9);
        store.flushFrame();
    }
    PrefStore store(path_);
    ASSERT_EQ(store.all().size(), 1u);
    EXPECT_EQ(store.getInt("after"), 9);
}

TEST_F(PrefsTest, WritesReachTheFileOnlyWhenFlushed) {
    PrefStore writer(path_);
    writer.setInt("k", 1);
    writer.save();

    writer.setInt("k", 2);
    writer.setString("t", "new");
    EXPECT_EQ(writer.getInt("k"), 2);  // visible in memory at once
    {
        PrefStore reader(path_);
        EXPECT_EQ(reader.getInt("k"), 1);
        EXPECT_FALSE(reader.hasKey("t"));
    }
    writer.flushFrame();
    {
        PrefStore reader(path_);
        EXPECT_EQ(reader.getInt("k"), 2);
        EXPECT_EQ(reader.getString("t"), "new");
    }
    writer.deleteKey("t");
    EXPECT_TRUE(PrefStore(path_).hasKey("t"));
    writer.save();
    EXPECT_FALSE(PrefStore(path_).hasKey("t"));
}

TEST_F(PrefsTest, DestructorCommitsPendingWrites) {
    { PrefStore(path_).setString("k", "v"); }
    EXPECT_EQ(PrefStore(path_).getString("k"), "v");
}

TEST_F(PrefsTest, OddKeysAreStoredVerbatim) {
    const std::vector<std::string> keys = {"",
                                           "'",
                                           "\"",
                                           "it's",
                                           "x'); DROP TABLE prefs; --",
                                           "?1",
                                           "%_*",
                                           " spaced ",
                                           "line\nbreak",
                                           std::string("nul\0inside", 10),
                                           std::string("nul\0other", 9),
                                           "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                                           "\xF0\x9F\xA7\xA9 emoji",
                                           std::string(5000, 'k')};
    {
        PrefStore store(path_);
        for (std::size_t i = 0; i < keys.size(); ++i)
            store.setInt(keys[i], static_cast<std::int32_t>(i) + 100);
        store.save();
    }
    PrefStore store(path_);
    EXPECT_EQ(store.all().size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(store.getInt(keys[i], -1), static_cast<std::int32_t>(i) + 100) << "key #" << i;
    }
}

// The WAL grows with every commit, so an unchanged size means no transaction was written.
TEST_F(PrefsTest, FrameWithoutChangesWritesNothing) {
    PrefStore store(path_);
    store.setInt("k", 1);
    store.setFloat("f", -0.0f);
    store.save();
    const std::string wal = path_ + "-wal";
    const auto size = fs::file_size(wal);
    ASSERT_GT(size, 0u);

    store.flushFrame();
    store.save();
    store.setInt("k", 1);  // same value: nothing to write
    store.deleteKey("absent");
    store.flushFrame();
    EXPECT_EQ(fs::file_size(wal), size);

    store.setFloat("f", 0.0f);  // +0 is another value than -0
    store.flushFrame();
    EXPECT_GT(fs::file_size(wal), size);
}

// A commit that cannot take the write lock is retried with the same writes the next frame.
TEST_F(PrefsTest, FailedCommitStaysPending) {
    PrefStore store(path_);
    store.setInt("k", 1);
    store.save();

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    store.setInt("k", 2);
    store.deleteAll();
    store.setString("t", "x");
    store.flushFrame();  // busy: fails after the timeout
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_TRUE(PrefStore(path_).hasKey("k"));

    store.flushFrame();
    PrefStore reopened(path_);
    EXPECT_FALSE(reopened.hasKey("k"));
    EXPECT_EQ(reopened.getString("t"), "x");
}

TEST_F(PrefsTest, UnusableFileFallsBackToMemoryAndIsLeftAlone) {
    const std::string garbage(8192, 'G');
    const std::string corrupt = (dir_ / "corrupt.db").string();
    std::ofstream(corrupt, std::ios::binary) << garbage;
    fs::create_directory(dir_ / "adir");

    for (const std::string& path :
         {corrupt, (dir_ / "adir").string(), (dir_ / "missing" / "prefs.db").string()}) {
        SCOPED_TRACE(path);
        {
            PrefStore store(path);
            EXPECT_FALSE(store.isPersistent());
            EXPECT_TRUE(store.all().empty());
            store.setInt("k", 4);
            store.flushFrame();
            EXPECT_EQ(store.getInt("k"), 4);
            store.deleteAll();
            store.save();
            EXPECT_FALSE(store.hasKey("k"));
        }
        EXPECT_FALSE(fs::exists(dir_ / "missing"));
    }
    std::ifstream in(corrupt, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, garbage);
}

TEST(PrefsMemoryTest, EmptyPathKeepsEverythingInMemory) {
    PrefStore store;
    EXPECT_FALSE(store.isPersistent());
    store.setInt("a", 1);
    store.setFloat("b", 1.5f);
    store.flushFrame();
    store.deleteKey("a");
    store.save();
    EXPECT_FALSE(store.hasKey("a"));
    EXPECT_EQ(store.getFloat("b"), 1.5f);
}

}  // namespace
}  // namespace velmora
