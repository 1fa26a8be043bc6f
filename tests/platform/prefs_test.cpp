/*
 * Exercises a key-value store that answers from memory and commits to a SQLite file, with
 * reopening the file as the main proof of what was saved. A typical test changes one PrefStore,
 * commits through flushFrame, save or the destructor, then opens another store on the same path
 * and reads it. The fixture supplies a private directory and an empty log, since log messages are
 * shared state that several tests search. Helpers create trouble from outside the store: foreign
 * or corrupted files, a lock held by another connection, and a file size limit acting as a full
 * disk. Block scopes and declaration order matter here, because they decide when a store closes
 * and whether its last commit runs under that limit.
 */
#include "platform/prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/log.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A fresh directory per test, removed afterwards.
class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Messages from an earlier test would otherwise satisfy logHas or inflate a count of log
        // lines.
        log::clear();
        // mkdtemp replaces the six trailing X characters in place, so it needs a writable buffer,
        // and the string holds the real directory name afterwards.
        std::string pattern = (fs::temp_directory_path() / "velmora-prefs-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        path_ = (dir_ / "prefs.db").string();
    }
    // Stores are locals of the test bodies, so they have closed their files by the time the
    // directory goes.
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    std::string path_;
};

// Bitwise, so -0.0 and NaN are compared for what they are.
bool sameBits(float a, float b) {
    // 0.0f is 0x00000000 and -0.0f is 0x80000000: == calls them equal, the bits do not. A NaN is
    // unequal to itself under == but matches here when its bits survived.
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Equal sizes plus every expected key being found means the two key sets are the same, so one loop
// over the expected side is enough. A failed ASSERT leaves only this helper; the calling test
// carries on.
void expectSameContents(const PrefStore& expected, const PrefStore& actual) {
    ASSERT_EQ(expected.all().size(), actual.all().size());
    for (const auto& [key, value] : expected.all()) {
        auto got = actual.get(key);
        ASSERT_TRUE(got.has_value()) << key;
        // The kinds must agree before the values are read: std::get<float> on a variant holding
        // another kind throws.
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
    // Positions matter: element i is stored under "f" plus i, and the checks below rely on f1
    // being -0.0 and f8 being NaN. 16777217 is 2^24 + 1, which a float cannot hold, so the literal
    // is already 16777216 before it reaches the store.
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
        // The length is spelled out because building the string from the bare literal would stop
        // at the NUL and store just "a".
        store.setString("nul", std::string("a\0b", 3));
        store.setString("unicode", "h\xC3\xA9llo \xE2\x9C\x93");
        store.save();

        // Opened while the first store is still alive, so this reads the committed data through a
        // second connection. The store after the block repeats the reading once both have closed.
        PrefStore reopened(path_);
        expectSameContents(store, reopened);
    }
    PrefStore reopened(path_);
    EXPECT_EQ(reopened.getInt("HEART_AMOUNT"), 5);
    EXPECT_TRUE(std::isnan(reopened.getFloat("f8")));
    EXPECT_TRUE(std::signbit(reopened.getFloat("f1")));
    EXPECT_EQ(reopened.getString("nul"), std::string("a\0b", 3));
}

// A read in the wrong form yields the caller's default and converts nothing: asking for the float
// 2.5 as an int gives -1, not 2. The defaults differ from the stored values, so a hit and a miss
// cannot be confused.
TEST_F(PrefsTest, EachFormReadsOnlyItsOwnKind) {
    PrefStore store(path_);
    store.setInt("i", 7);
    store.setFloat("f", 2.5f);
    store.setString("s", "x");
    store.save();
    PrefStore reopened(path_);
    // The same expectations run against the store that did the writing and the one loaded from the
    // file, so a kind lost in either place shows up.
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
        // Committing here puts the int into the file, so the next flush has to replace an existing
        // row. Without it both writes would fall into one frame and the int might never reach the
        // file.
        store.flushFrame();
        store.setString("k", "one");
        store.flushFrame();
    }
    PrefStore reopened(path_);
    EXPECT_EQ(reopened.getString("k"), "one");
    // The old form must be gone, not merely shadowed by the string.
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
        // Deleting a key that was never set must not disturb the other changes in the same frame.
        store.deleteKey("never-set");
        store.flushFrame();
    }
    {
        PrefStore store(path_);
        EXPECT_FALSE(store.hasKey("a"));
        EXPECT_EQ(store.getInt("b"), 2);
        // A key set after deleteAll in the same frame survives it; one set before does not.
        store.setInt("before", 1);
        // Clears both what was loaded from the file ("b" and "c") and the pending "before". The
        // order of calls within a frame has to survive into the commit, which is why just "after"
        // is left below.
        store.deleteAll();
        EXPECT_FALSE(store.hasKey("b"));
        store.setInt("after", 9);
        store.flushFrame();
    }
    PrefStore store(path_);
    // The size check catches any leftover that the test does not name, such as "c" or "before".
    ASSERT_EQ(store.all().size(), 1u);
    EXPECT_EQ(store.getInt("after"), 9);
}

// A second store on the same path acts as the observer. It loads what has been committed, so it
// shows the gap between the writer's memory and the file.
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
    // The temporary store lives until the end of the statement, so each of these checks opens the
    // file afresh and closes it again.
    EXPECT_TRUE(PrefStore(path_).hasKey("t"));
    writer.save();
    EXPECT_FALSE(PrefStore(path_).hasKey("t"));
}

// The temporary is destroyed at the semicolon with no flush or save, leaving the destructor as the
// only thing that can commit the value.
TEST_F(PrefsTest, DestructorCommitsPendingWrites) {
    { PrefStore(path_).setString("k", "v"); }
    EXPECT_EQ(PrefStore(path_).getString("k"), "v");
}

TEST_F(PrefsTest, OddKeysAreStoredVerbatim) {
    // Keys that break careless handling: SQL quoting, parameter and wildcard characters,
    // whitespace, multi-byte text and great length. The two with a NUL inside share the prefix
    // "nul", so cutting keys at the NUL would merge them; their lengths, 10 and 9, are given
    // explicitly for the same reason.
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
        // Values start at 100, so the 14 keys hold 100 to 113 and none equals the -1 default used
        // when reading back.
        for (std::size_t i = 0; i < keys.size(); ++i)
            store.setInt(keys[i], static_cast<std::int32_t>(i) + 100);
        store.save();
    }
    PrefStore store(path_);
    // Fewer entries than keys would mean that two different keys had been folded into one.
    EXPECT_EQ(store.all().size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(store.getInt(keys[i], -1), static_cast<std::int32_t>(i) + 100) << "key #" << i;
    }
}

// The WAL grows with every commit, so an unchanged size means no transaction was written.
TEST_F(PrefsTest, FrameWithoutChangesWritesNothing) {
    // This store stays open for the whole test: when the last connection closes, SQLite normally
    // folds the WAL into the database and deletes it, leaving nothing to measure.
    PrefStore store(path_);
    store.setInt("k", 1);
    store.setFloat("f", -0.0f);
    store.save();
    const std::string wal = path_ + "-wal";
    const auto size = fs::file_size(wal);
    // A WAL without content would make the comparisons below meaningless, so this has to hold
    // first.
    ASSERT_GT(size, 0u);

    store.flushFrame();
    store.save();
    store.setInt("k", 1);  // same value: nothing to write
    // Removing a key that is not there changes nothing and must not cost a transaction either.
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
    // BEGIN IMMEDIATE takes the write lock at once, before anything is written. The store can
    // still read, but its commit cannot start.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The set, the wipe and the later set form one pending batch. The retry must replay its
    // outcome in the same order: "k" gone, "t" present.
    store.setInt("k", 2);
    store.deleteAll();
    store.setString("t", "x");
    store.flushFrame();  // busy: fails after the timeout
    EXPECT_TRUE(store.cannotSave());
    // Ending the transaction frees the lock. It must happen before the second flush, which would
    // otherwise run into the same busy error.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // The wipe failed with the rest of the batch, so the file still has the row from the first
    // save.
    EXPECT_TRUE(PrefStore(path_).hasKey("k"));

    // No new change is made before this flush, so whatever lands comes from the batch that was
    // kept.
    store.flushFrame();
    EXPECT_FALSE(store.cannotSave());
    PrefStore reopened(path_);
    EXPECT_FALSE(reopened.hasKey("k"));
    EXPECT_EQ(reopened.getString("t"), "x");
}

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened gives an empty
// string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs SQL on a database file of its own making, as another program would have left it. With
// keepWal the WAL is not folded in at close, so the file comes with -wal and -shm companions.
void runSql(const std::string& path, const std::string& sql, bool keepWal = false) {
    sqlite3* db = nullptr;
    // A failed ASSERT returns from this helper alone, and the test that called it continues.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    // SQLite allocates the message, so it is released with sqlite3_free, which accepts the null
    // left by a successful run.
    sqlite3_free(error);
    if (keepWal) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

// Substring search over the lines logged since the last log::clear, so callers clear the log first
// when an earlier message could match.
bool logHas(const std::string& text) {
    for (const std::string& line : log::lines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// A real store of several pages, closed cleanly.
void writeBigStore(const std::string& path) {
    PrefStore store(path);
    // 2000 values of 40 bytes are 80,000 bytes before keys and overhead, enough to spread over
    // many pages. Cutting such a file in half is then sure to lose pages, not just slack.
    for (int i = 0; i < 2000; ++i) store.setString("key" + std::to_string(i), std::string(40, 'v'));
    store.save();
}

// Each case builds a bad file, and the loop below puts all of them through the same demands: the
// original is kept byte for byte under a new name, and an empty working store appears at the old
// path.
TEST_F(PrefsTest, DamagedFileIsMovedAsideAndAFreshStoreTakesItsPlace) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const std::vector<Case> cases = {
        {"garbage bytes",
         [](const std::string& p) { std::ofstream(p, std::ios::binary) << std::string(8192, 'G'); }},
        {"truncated header",
         [](const std::string& p) {
             writeBigStore(p);
             // An SQLite header is 100 bytes long, so 60 leaves the opening signature intact but
             // the header incomplete.
             fs::resize_file(p, 60);
         }},
        {"truncated pages",
         [](const std::string& p) {
             writeBigStore(p);
             fs::resize_file(p, fs::file_size(p) / 2);
         }},
        // SQLite says "unsupported file format" (SQLITE_ERROR), not "not a database".
        {"a damaged schema format number in the header",
         [](const std::string& p) {
             writeBigStore(p);
             std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
             // Offset 44 holds the schema format number as four big-endian bytes. SQLite knows
             // formats 1 to 4; the bytes written here make it 9.
             f.seekp(44);
             f.write("\0\0\0\x09", 4);
         }},
        {"a header followed by garbage",
         [](const std::string& p) {
             // The explicit length of 48 is needed because the literal contains NULs: 24 bytes of
             // plausible header, then 24 of text where the rest of the header belongs.
             std::ofstream(p, std::ios::binary)
                 << std::string("SQLite format 3\0\x10\0\x01\x01\0\x40\x20\x20garbage after the header", 48);
         }},
        // Only the full check sees it; the quick one passes.
        {"keys out of order",
         [](const std::string& p) {
             {
                 // The inner block closes the store, so the rows are in the main file and not in a
                 // WAL when the bytes are read below.
                 PrefStore store(p);
                 for (const char* key : {"apple", "berry", "cherry"}) store.setInt(key, 1);
             }
             std::string bytes = readFile(p);
             const std::size_t at = bytes.find("apple");
             ASSERT_NE(at, std::string::npos);
             // Both words have five letters, so no offset in the page moves. Each row stays
             // readable, but the first key now sorts after "berry" and "cherry", which breaks the
             // order of the table's b-tree.
             bytes.replace(at, 5, "zebra");
             std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
         }},
        {"a foreign table",
         [](const std::string& p) {
             runSql(p, "CREATE TABLE scores(name TEXT); INSERT INTO scores VALUES('x');");
         }},
        {"a foreign table beside ours",
         [](const std::string& p) {
             { PrefStore(p).setInt("k", 1); }
             // The store's own table is intact here; the extra one alone must be enough to treat
             // the file as not ours.
             runSql(p, "CREATE TABLE scores(name TEXT);");
         }},
        {"our table in another shape",
         [](const std::string& p) {
             runSql(p, "CREATE TABLE prefs(key TEXT PRIMARY KEY, value); INSERT INTO prefs VALUES('k', 1);");
         }},
        {"our table with a column more",
         [](const std::string& p) {
             runSql(p,
                    "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, ival INTEGER, "
                    "fval REAL, sval TEXT, extra TEXT) WITHOUT ROWID;");
         }},
        {"a foreign database with its WAL",
         [](const std::string& p) {
             runSql(p,
                    "PRAGMA journal_mode=WAL; CREATE TABLE scores(name TEXT); INSERT INTO scores VALUES('in "
                    "the wal');",
                    /*keepWal=*/true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log::clear();
        // The distance from the start of the vector is the case's index. A directory per case
        // keeps the count of copies below from seeing those of other cases.
        const fs::path dir = dir_ / std::to_string(&c - cases.data());
        fs::create_directory(dir);
        const std::string path = (dir / "prefs.db").string();
        c.make(path);
        // Taken before the store opens, because opening is what moves the file away.
        const std::string before = readFile(path);
        const std::string walBefore = fs::exists(path + "-wal") ? readFile(path + "-wal") : std::string();
        std::string aside;
        {
            PrefStore store(path);
            EXPECT_TRUE(store.isPersistent());
            EXPECT_FALSE(store.cannotSave());
            EXPECT_TRUE(store.all().empty());
            aside = store.recoveredFrom();
            // rfind with position 0 can match just at the start, so this is a prefix test. It is
            // fatal because the reads that follow need a real name.
            ASSERT_EQ(aside.rfind(path + ".damaged-", 0), 0u) << aside;
            EXPECT_EQ(readFile(aside), before) << "the copy is the file as found";
            if (!walBefore.empty()) {
                // The WAL has to travel under the copy's own name, since SQLite looks for it by
                // adding "-wal" to the database path.
                EXPECT_EQ(readFile(aside + "-wal"), walBefore);
            }
            EXPECT_TRUE(logHas("moved it to '" + aside + "'"));
            store.setInt("after", 7);
        }
        // Opening again shows that recovery ends: the replacement must be accepted as it is, not
        // set aside in its turn.
        PrefStore reopened(path);
        EXPECT_TRUE(reopened.recoveredFrom().empty()) << "the fresh store is ours";
        EXPECT_EQ(reopened.getInt("after"), 7);
        EXPECT_EQ(reopened.all().size(), 1u);
        int copies = 0;
        // Counts main copies only, leaving out their -wal and -shm companions. Each match adds 1,
        // so the total of 1 also rules out a second move by the reopened store.
        for (const auto& entry : fs::directory_iterator(dir))
            copies += entry.path().filename().string().find(".damaged-") != std::string::npos &&
                      entry.path().filename().string().find("-wal") == std::string::npos &&
                      entry.path().filename().string().find("-shm") == std::string::npos;
        EXPECT_EQ(copies, 1);
        if (!walBefore.empty()) {
            // SQLite reads the copy together with its WAL: what was in it can still be recovered.
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(aside.c_str(), &db), SQLITE_OK);
            sqlite3_stmt* s = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM scores", -1, &s, nullptr), SQLITE_OK);
            ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
            EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "in the wal");
            sqlite3_finalize(s);
            sqlite3_close(db);
        }
    }
}

// A second damaged file within the same second gets a name of its own.
TEST_F(PrefsTest, DamagedCopiesNeverOverwriteEachOther) {
    std::vector<std::string> copies;
    for (int i = 0; i < 3; ++i) {
        // Replaces the fresh store left by the previous round, so every round starts with a
        // damaged file. The fill letter, a, b or c, marks which round a copy came from.
        std::ofstream(path_, std::ios::binary) << std::string(4096, static_cast<char>('a' + i));
        copies.push_back(PrefStore(path_).recoveredFrom());
    }
    for (int i = 0; i < 3; ++i) {
        // If two rounds had shared a name, the earlier letter would have been overwritten and its
        // comparison would fail.
        EXPECT_EQ(readFile(copies[i]), std::string(4096, static_cast<char>('a' + i))) << copies[i];
    }
}

TEST_F(PrefsTest, UnusablePathIsLeftAloneAndReportedOnce) {
    fs::create_directory(dir_ / "adir");
    // Two ways a path can be unusable: a directory stands where the file should be, or the parent
    // directory does not exist. Neither is a damaged file, so nothing may be moved aside or
    // created.
    for (const std::string& path : {(dir_ / "adir").string(), (dir_ / "missing" / "prefs.db").string()}) {
        SCOPED_TRACE(path);
        log::clear();
        int calls = 0;
        std::string reason;
        {
            PrefStore store(path);
            EXPECT_FALSE(store.isPersistent());
            EXPECT_TRUE(store.cannotSave());
            EXPECT_TRUE(store.recoveredFrom().empty());
            EXPECT_NE(store.saveError().find(path), std::string::npos) << store.saveError();
            // The handler captures locals declared outside the store's block, so they are still
            // valid while the store is destroyed and can be checked afterwards.
            store.onSaveFailure([&](const std::string& r) {
                ++calls;
                reason = r;
            });
            store.flushFrame();
            EXPECT_EQ(calls, 0) << "nothing pending, nothing lost";
            // The first change that cannot be saved triggers the report. The save, the wipe and
            // the last flush belong to the same run of failures and stay silent, so calls remains
            // 1.
            store.setInt("k", 4);
            store.flushFrame();
            store.save();
            store.deleteAll();
            store.flushFrame();
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(reason, store.saveError());
            EXPECT_TRUE(store.hasUnsavedChanges());
            // Memory goes on working without a file: the wipe takes effect at once even though it
            // can never be committed.
            EXPECT_FALSE(store.hasKey("k"));
        }
        EXPECT_EQ(calls, 1) << "the destructor does not call the handler";
        // With the handler silent at destruction, the log is where the final loss is recorded.
        EXPECT_TRUE(logHas("never reached '" + path + "'"));
        EXPECT_TRUE(fs::is_directory(dir_ / "adir"));
        EXPECT_TRUE(fs::is_empty(dir_ / "adir"));
        EXPECT_FALSE(fs::exists(dir_ / "missing"));
    }
}

// While it lives, files of this process cannot grow past `bytes`: a write beyond fails as on a
// full disk (EFBIG instead of ENOSPC; SQLite reports both as a failed write). Applies to root too.
class FileSizeLimit {
public:
    // The limit is process-wide, so while an instance lives it also binds any other file the
    // process writes.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);  // the write fails instead of the process dying
        rlimit limit = saved_;
        // Lowers the soft limit and leaves the hard one alone, so the destructor can raise it
        // again without privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit is lifted before the signal handler returns. In the reverse order, an
        // oversized write in between could kill the process.
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, oldHandler_);
    }
    // A copy would restore the old settings a second time, possibly while another instance still
    // relies on the limit.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    sighandler_t oldHandler_ = SIG_DFL;
};

// The store's files as they are now: the disk is full from here on.
rlim_t fullAt(const std::string& path) {
    // The limit applies to each file separately, so a single number has to cover all three. Taking
    // the largest lets present contents be rewritten, but a smaller file can still grow up to it,
    // which is why the tests write something as big as kBig. Missing companions are skipped.
    std::uintmax_t largest = 0;
    for (const char* suffix : {"", "-wal", "-shm"})
        if (fs::exists(path + suffix)) largest = std::max(largest, fs::file_size(path + suffix));
    return static_cast<rlim_t>(largest);
}

const std::string kBig(256 * 1024, 'b');  // more than the WAL can take once the disk is full

TEST_F(PrefsTest, FailedCommitKeepsEveryChangeUntilARetryLandsIt) {
    PrefStore store(path_);
    store.setInt("k", 1);
    store.setInt("gone", 1);
    store.setInt("other", 5);
    store.save();
    int calls = 0;
    store.onSaveFailure([&](const std::string&) { ++calls; });
    {
        // Confined to this block, so the reader below and the later retry run with room again.
        FileSizeLimit full(fullAt(path_));
        store.setInt("k", 2);
        store.deleteKey("gone");
        // The large value makes the whole commit fail. The small update and the delete beside it
        // must fail too, as the reader checks below.
        store.setString("big", kBig);
        store.flushFrame();
        store.flushFrame();
        store.save();
    }
    EXPECT_TRUE(store.cannotSave());
    EXPECT_TRUE(store.hasUnsavedChanges());
    EXPECT_NE(store.saveError().find("committing"), std::string::npos) << store.saveError();
    EXPECT_EQ(calls, 1) << "once for the streak";
    EXPECT_EQ(store.getInt("k"), 2) << "memory keeps the changes";
    {
        PrefStore reader(path_);
        EXPECT_EQ(reader.getInt("k"), 1);
        EXPECT_TRUE(reader.hasKey("gone"));
        EXPECT_FALSE(reader.hasKey("big"));
    }

    // Nothing is set again before this flush, so success proves that the update, the delete and
    // the large string were all kept through three failed attempts.
    store.flushFrame();  // room again: the same set lands
    EXPECT_FALSE(store.cannotSave());
    EXPECT_FALSE(store.hasUnsavedChanges());
    EXPECT_TRUE(store.saveError().empty());
    {
        PrefStore reader(path_);
        EXPECT_EQ(reader.getInt("k"), 2);
        EXPECT_FALSE(reader.hasKey("gone"));
        EXPECT_EQ(reader.getString("big"), kBig);
        EXPECT_EQ(reader.getInt("other"), 5);
    }

    // A new streak is told again, once; so is the store's error log.
    {
        // The limit is worked out anew because the successful retry has made the files larger.
        FileSizeLimit full(fullAt(path_));
        store.setString("big2", kBig);
        store.flushFrame();
        store.flushFrame();
    }
    EXPECT_EQ(calls, 2);
    int failures = 0;
    for (const std::string& line : log::lines()) failures += line.find("committing to") != std::string::npos;
    // Five failing calls in two streaks, three and then two, give two log lines. The log has not
    // been cleared since SetUp, so both streaks are counted.
    EXPECT_EQ(failures, 2);
}

TEST_F(PrefsTest, DestructorRetriesAndReportsWhatIsLost) {
    {
        PrefStore store(path_);
        store.setInt("k", 1);
        store.save();
        // Declared after the store and therefore destroyed before it, which gives the destructor's
        // commit room to succeed.
        FileSizeLimit full(fullAt(path_));
        store.setString("big", kBig);
        store.flushFrame();
        EXPECT_TRUE(store.cannotSave());
        // The limit goes before the store: its last try lands.
    }
    EXPECT_EQ(PrefStore(path_).getString("big"), kBig);

    log::clear();
    {
        // Declared before the store so that it outlives it, the reverse of the first half. It
        // starts empty because the store must open without a limit and fullAt needs the files to
        // measure.
        std::optional<FileSizeLimit> full;
        PrefStore store(path_);
        full.emplace(fullAt(path_));
        store.setString("big", "changed");
        store.setString("lost", kBig);
        // The store ends while the disk is still full.
    }
    EXPECT_TRUE(logHas("never reached '" + path_ + "'"));
    PrefStore reopened(path_);
    // "changed" would have fitted by itself, but it shared a commit with the oversized value. The
    // commit is all or nothing, so the old content stays.
    EXPECT_EQ(reopened.getString("big"), kBig);
    EXPECT_FALSE(reopened.hasKey("lost"));
}

TEST(PrefsMemoryTest, EmptyPathKeepsEverythingInMemory) {
    // Without a path there is no file behind the store, so flushing and saving have nothing to
    // write and must not count as failures.
    PrefStore store;
    EXPECT_FALSE(store.isPersistent());
    store.setInt("a", 1);
    // Checked before any flush: a change in a memory-only store is never pending in the first
    // place.
    EXPECT_FALSE(store.hasUnsavedChanges()) << "nothing is owed to a file";
    EXPECT_FALSE(store.cannotSave());
    store.setFloat("b", 1.5f);
    store.flushFrame();
    store.deleteKey("a");
    store.save();
    EXPECT_FALSE(store.hasKey("a"));
    EXPECT_EQ(store.getFloat("b"), 1.5f);
}

}  // namespace
}  // namespace velmora
