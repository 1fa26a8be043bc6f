/*
 * Tests the level catalogue: fourteen chapters with 355 levels, held in GlobalVar::chapters and
 * mirrored in a PrefStore. A ChapterScript gets its store first, then InitChapter builds the
 * chapters, ReadDefaultLevelJson replaces default paths with table rows, and AttachResultSprites
 * looks up sprites by the picture names that pass wrote. InitChapter has two modes: without
 * IS_SAVE_CHAPTER_KEY it starts progress afresh, and with the key stored it keeps saved progress
 * and fills gaps. Because GlobalVar is shared by the tests, the fixture resets it before and after
 * each one.
 */
#include "state/catalogue.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "platform/prefs.h"
#include "state/global_var.h"
#include "state/global_var_define.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using GVD = GlobalVarDefine;
using Row = std::pair<std::string, std::string>;  // template path, picture name

// The default table rebuilt from its row lists, family by family.
std::vector<Row> expectedDefaultRows() {
    // Row order is the contract here: a level has no explicit link to its row, only a position
    // counted across all chapters. Inserting or moving one number shifts every later level to
    // another picture.
    std::vector<Row> rows;
    auto old = [&](int n, std::vector<int> ms) {
        for (int m : ms)
            rows.emplace_back("chapter" + std::to_string(n) + "/lv" + std::to_string(m),
                              std::to_string(n) + "_" + std::to_string(m));
    };
    auto fresh = [&](int n, std::vector<int> ms) {
        for (int m : ms)
            rows.emplace_back("new/chap" + std::to_string(n) + "/Level" + std::to_string(m),
                              "n" + std::to_string(n) + "_" + std::to_string(m));
    };
    // The path ignores k, which goes only into the picture name: bundle(10, {92}) gives
    // "bundle1/Level92" with picture "n10_92".
    auto bundle = [&](int k, std::vector<int> ms) {
        for (int m : ms)
            rows.emplace_back("bundle1/Level" + std::to_string(m),
                              "n" + std::to_string(k) + "_" + std::to_string(m));
    };
    auto upTo = [](int n) {
        std::vector<int> v(static_cast<std::size_t>(n));
        std::iota(v.begin(), v.end(), 1);
        return v;
    };
    // A list split over two calls with the same number marks a chapter boundary of the table. The
    // first call fills the 22 levels of chapter index 0; old(1, {26, 27}), 16 rows of fresh(1) and
    // 12 of fresh(2) then make up the 30 levels of index 1.
    old(1, {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21, 22, 24, 25});
    old(1, {26, 27});
    fresh(1, {2, 3, 6, 14, 15, 16, 17, 18, 20, 22, 23, 27, 30, 34, 35, 40});
    fresh(2, {1, 4, 5, 6, 7, 8, 10, 11, 14, 17, 19, 21});
    fresh(2, {23, 24, 25, 26, 28});
    fresh(3, {42, 44, 46, 47, 49, 50, 51, 54, 55, 59});
    fresh(4, {32, 33, 34, 35, 38, 39, 41, 43, 45, 46, 47, 50});
    fresh(5, {62, 64, 70});
    fresh(5, {72, 73, 74, 77, 78, 79, 80, 82, 86, 88, 89});
    fresh(6, {51, 53, 54, 56, 59, 60, 61, 63, 65, 66, 67, 69, 72, 74, 75});
    fresh(7, {94, 97, 100, 103});
    fresh(7, {104});
    fresh(8, {2, 3, 6, 8, 9, 10, 12, 13, 15, 16, 17, 20, 21, 22, 23, 24, 25, 28});
    fresh(9, {29, 32, 33, 34, 35, 36, 39});
    fresh(10, {81, 84, 86, 95});
    // Chapter index 5 is made of the four bundle calls: 3 + 10 + 13 + 3 = 29 rows, at positions
    // 142 to 170.
    bundle(10, {92, 93, 94});
    bundle(11, {98, 101, 103, 106, 107, 108, 109, 110, 111, 114});
    bundle(12, {116, 117, 118, 119, 120, 121, 122, 123, 125, 127, 129, 133, 134});
    bundle(13, {136, 137, 138});
    // Indexed by n - 2, so counts[0] = 32 belongs to path folder chapter2 and counts[7] = 20 to
    // chapter9. These folders fill chapter indices 6 to 13, so the number in a path is not the
    // chapter index: chapter7, with 46 rows, is index 11.
    const int counts[] = {32, 26, 10, 5, 25, 46, 20, 20};
    for (int n = 2; n <= 9; ++n) old(n, upTo(counts[n - 2]));
    return rows;
}

// Sums the level counts of the chapters before chapterIndex, giving the row of that chapter's
// level 0. For index 5 that is 22 + 4 * 30 = 142; for index 0 the loop does not run and the result
// is 0.
int firstPosition(int chapterIndex) {
    int p = 0;
    for (int c = 0; c < chapterIndex; ++c) p += DefaultChapterTable()[static_cast<std::size_t>(c)].lvAmount;
    return p;
}

TEST(ChapterTableTest, RowsCountsAndLoadIds) {
    const auto& t = DefaultChapterTable();
    ASSERT_EQ(t.size(), 14u);
    const int amounts[] = {22, 30, 30, 30, 30, 29, 32, 26, 10, 5, 25, 46, 20, 20};
    // Load ids are part of the stored state keys and do not follow the chapter index from 5 on:
    // index 5 has "9", while index 10 has "5". Changing one would detach the progress players have
    // already stored.
    const char* ids[] = {"0", "1", "2", "3", "4", "9", "10", "11", "12", "13", "5", "6", "7", "8"};
    int total = 0;
    for (std::size_t c = 0; c < t.size(); ++c) {
        EXPECT_EQ(t[c].id, static_cast<int>(c));
        EXPECT_EQ(t[c].lvAmount, amounts[c]) << c;
        EXPECT_EQ(t[c].idLoad, ids[c]) << c;
        // From index 10 on this compares the type with itself and so passes; the four special
        // types are checked one by one after the loop.
        EXPECT_EQ(t[c].type, c < 10 ? TYPE::NORAML : t[c].type) << c;
        EXPECT_EQ(loadId(static_cast<int>(c)), ids[c]);
        total += t[c].lvAmount;
    }
    EXPECT_EQ(total, 355);
    EXPECT_EQ(t[10].type, TYPE::CHRISMAS);
    EXPECT_EQ(t[11].type, TYPE::DAILY);
    EXPECT_EQ(t[12].type, TYPE::ANIMALS);
    EXPECT_EQ(t[13].type, TYPE::VEHICLES);
    // An index on either side of the table gives an empty id instead of reading out of bounds.
    EXPECT_EQ(loadId(-1), "");
    EXPECT_EQ(loadId(14), "");
    // The key takes a chapter index but contains the load id, so index 10 maps to secret5 and
    // index 5 to secret9.
    EXPECT_EQ(levelStateKeyOf(10, 0), "lv_state_secret5_0");
    EXPECT_EQ(levelStateKeyOf(5, 0), "lv_state_secret9_0");
    // These numbers are what the store holds for a level state (0 locked, 1 unlocked, 2 passed),
    // so reordering the enum would change the meaning of saved data.
    EXPECT_EQ(static_cast<int>(STATE::PASSED), 2);
    EXPECT_EQ(static_cast<int>(TYPE::ANIMALS), 4);
}

TEST(DefaultLevelTableTest, JsonTextHoldsEveryRowInOrder) {
    const auto table = nlohmann::json::parse(ChapterScript::JSON_LEVEL_DEFAULT);
    const auto expected = expectedDefaultRows();
    // Fatal assertions, because the loop below indexes both lists by the same position and must
    // not run past the shorter one.
    ASSERT_EQ(expected.size(), 355u);
    ASSERT_TRUE(table.is_array());
    ASSERT_EQ(table.size(), 355u);
    for (std::size_t p = 0; p < expected.size(); ++p) {
        // Exactly two members, so a row with an extra field fails even if "id" and "r" are right.
        ASSERT_EQ(table[p].size(), 2u) << p;
        EXPECT_EQ(table[p].at("id").get<std::string>(), expected[p].first) << p;
        EXPECT_EQ(table[p].at("r").get<std::string>(), expected[p].second) << p;
    }
    // Landmarks of each family and chapter boundary.
    const std::vector<std::pair<std::size_t, Row>> marks = {
        {0, {"chapter1/lv1", "1_1"}},
        {5, {"chapter1/lv7", "1_7"}},
        {21, {"chapter1/lv25", "1_25"}},
        {22, {"chapter1/lv26", "1_26"}},
        {24, {"new/chap1/Level2", "n1_2"}},
        {52, {"new/chap2/Level23", "n2_23"}},
        {141, {"new/chap10/Level95", "n10_95"}},
        {142, {"bundle1/Level92", "n10_92"}},
        {145, {"bundle1/Level98", "n11_98"}},
        {170, {"bundle1/Level138", "n13_138"}},
        {171, {"chapter2/lv1", "2_1"}},
        {269, {"chapter7/lv1", "7_1"}},
        {354, {"chapter9/lv20", "9_20"}},
    };
    // The landmarks are written out by hand, so they still catch a mistake that the generated list
    // and the JSON text have in common.
    for (const auto& [p, row] : marks) {
        EXPECT_EQ(table[p]["id"], row.first) << p;
        EXPECT_EQ(table[p]["r"], row.second) << p;
    }
}

// A catalogue on an in-memory store; tests that need a restart use a file.
class CatalogueTest : public ::testing::Test {
  protected:
    void SetUp() override { GlobalVar::Reset(); }
    // Removes the directory only if tempDbPath created one; tests on the in-memory store leave
    // dir_ empty.
    void TearDown() override {
        GlobalVar::Reset();
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // mkdtemp replaces the six X characters in place, so it needs the writable buffer of a
    // std::string, and pattern holds the real directory name only after the call. Keeping it in
    // dir_ is what lets TearDown delete it.
    std::string tempDbPath() {
        std::string pattern = (fs::temp_directory_path() / "velmora-state-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        return (dir_ / "prefs.db").string();
    }

    // Replaces any earlier script and runs only InitChapter, so levels still have their default
    // paths afterwards. The script is given the address of s, so the store has to outlive every
    // later use of script_.
    void build(PrefStore& s) {
        script_ = std::make_unique<ChapterScript>();
        script_->setStore(&s);
        script_->InitChapter();
    }
    // Both indices are zero-based, and c is the chapter index, not the load id. at() throws on a
    // bad index, which fails the test instead of reading stray memory.
    static const Level& level(int c, int i) {
        return GlobalVar::chapters.at(static_cast<std::size_t>(c)).lv.at(static_cast<std::size_t>(i));
    }
    // rfind with start position 0 can match only at the beginning, which makes it a starts-with
    // test; the bool adds 0 or 1 to the count.
    static int countKeysWithPrefix(const PrefStore& s, const std::string& prefix) {
        int n = 0;
        for (const auto& [k, v] : s.all()) n += k.rfind(prefix, 0) == 0;
        return n;
    }

    // Declared before script_, so it is destroyed after the script that points to it.
    PrefStore store_;
    std::unique_ptr<ChapterScript> script_;
    fs::path dir_;
};

// Expected openings of a fresh build: the very first level, all of the daily chapter (index 11),
// and level 0 of the other three special chapters.
bool unlockedInFreshBuild(int c, int i) {
    return (c == 0 && i == 0) || c == 11 || (i == 0 && (c == 10 || c == 12 || c == 13));
}

TEST_F(CatalogueTest, FreshBuildUnlocksOnlyTheStartingLevels) {
    build(store_);
    ASSERT_EQ(GlobalVar::chapters.size(), 14u);
    int unlocked = 0;
    for (std::size_t c = 0; c < GlobalVar::chapters.size(); ++c) {
        const Chapter& ch = GlobalVar::chapters[c];
        const ChapterInfo& info = DefaultChapterTable()[c];
        ASSERT_EQ(ch.lv.size(), static_cast<std::size_t>(info.lvAmount)) << c;
        EXPECT_EQ(ch.chapterId, static_cast<int>(c));
        EXPECT_EQ(store_.getInt(GVD::levelsInChapterKey(static_cast<int>(c)), -1), info.lvAmount);
        for (std::size_t i = 0; i < ch.lv.size(); ++i) {
            const bool open = unlockedInFreshBuild(static_cast<int>(c), static_cast<int>(i));
            unlocked += open;
            EXPECT_EQ(ch.lv[i].state, open ? STATE::UNLOCK : STATE::LOCK) << c << "/" << i;
            EXPECT_EQ(store_.getInt(GVD::levelStateKey(info.idLoad, static_cast<int>(i)), -1), open ? 1 : 0)
                << c << "/" << i;
        }
    }
    // One first level, 46 daily levels and three pack openers: 50 in total.
    EXPECT_EQ(unlocked, 1 + 46 + 3);
    // The listed store values, by load id.
    EXPECT_EQ(store_.getInt("lv_state_secret0_0"), 1);
    EXPECT_EQ(store_.getInt("lv_state_secret6_0"), 1);
    EXPECT_EQ(store_.getInt("lv_state_secret6_45"), 1);
    // The daily chapter has 46 levels, so its last index is 45 and nothing may be written past it.
    EXPECT_FALSE(store_.hasKey("lv_state_secret6_46"));
    EXPECT_EQ(store_.getInt("lv_state_secret5_0"), 1);
    EXPECT_EQ(store_.getInt("lv_state_secret7_0"), 1);
    EXPECT_EQ(store_.getInt("lv_state_secret8_0"), 1);
    EXPECT_EQ(store_.getInt("lv_state_secret9_0", -1), 0);  // chapter index 5, a NORAML chapter
    EXPECT_EQ(countKeysWithPrefix(store_, "lv_state_secret"), 355);
    // A fresh build stores states and level counts but no secret counters; those appear only with
    // the saved build.
    EXPECT_EQ(countKeysWithPrefix(store_, "max_secret"), 0);
    EXPECT_EQ(countKeysWithPrefix(store_, "passed_secret"), 0);
    EXPECT_EQ(store_.getInt(GVD::CHAPTER_CURRENT_PLAYING, -1), 0);
    // The build does not set the flag itself, so until something else stores it, the next start is
    // a fresh build again.
    EXPECT_FALSE(store_.hasKey(GVD::IS_SAVE_CHAPTER_KEY));
}

TEST_F(CatalogueTest, FreshBuildResetsEarlierProgressAndDefaultsLevels) {
    // Leftovers from earlier play without the save flag: the state and current chapter must be
    // overwritten, the last started level kept, and the secret count ignored.
    store_.setInt("lv_state_secret0_5", 2);
    store_.setInt(GVD::CHAPTER_CURRENT_PLAYING, 4);
    store_.setInt(GVD::lvCurrentPlayingKey(3), 7);
    store_.setInt(GVD::passedSecretKey(0, 1), 4);
    build(store_);
    EXPECT_EQ(level(0, 5).state, STATE::LOCK);
    EXPECT_EQ(store_.getInt("lv_state_secret0_5", -1), 0);
    EXPECT_EQ(GlobalVar::curChapterPlaying, 0);
    EXPECT_EQ(store_.getInt(GVD::CHAPTER_CURRENT_PLAYING, -1), 0);
    // The level the player last started is kept in both builds.
    EXPECT_EQ(GlobalVar::chapters[3].curLvPlaying, 7);
    EXPECT_EQ(GlobalVar::chapters[2].curLvPlaying, 0);
    // Secrets are not loaded by the fresh build.
    EXPECT_EQ(level(0, 1).passedSecret, 0);
    // The level number is zero-based while default paths count from one, so chapter 5, level 3
    // gives "chapter6/lv4" and "6_4". The picture name stays empty until the default pass runs.
    const Level& l = level(5, 3);
    EXPECT_EQ(l.Lv(), 3);
    EXPECT_EQ(l.MaxSecret(), 5);
    EXPECT_EQ(l.PassedSecret(), 0);
    EXPECT_FALSE(l.IsFoundKey());
    EXPECT_EQ(l.lvLoadInfo, "chapter6/lv4");
    EXPECT_EQ(l.lvLoadResultInfo, "6_4");
    EXPECT_EQ(l.resultSpritePath, "");
    EXPECT_EQ(GlobalVar::chapters[5].chaptername, "");
}

TEST_F(CatalogueTest, SavedBuildKeepsStoredStatesAndFillsMissingOnes) {
    // Storing 0 still selects the saved build, so the flag must not be read as a plain false.
    store_.setInt(GVD::IS_SAVE_CHAPTER_KEY, 0);
    store_.setInt(GVD::CHAPTER_CURRENT_PLAYING, 3);
    store_.setInt(GVD::lvCurrentPlayingKey(1), 12);
    store_.setInt("lv_state_secret6_2", 2);  // daily level 2 passed
    store_.setInt("lv_state_secret9_0", 2);  // chapter index 5 level 0 passed (load id "9")
    store_.setInt("lv_state_secret9_1", 1);
    store_.setInt("lv_state_secret5_0", 0);  // Christmas level 0 stored locked stays locked
    store_.setInt("lv_state_secret0_0", 2);
    build(store_);

    EXPECT_EQ(GlobalVar::curChapterPlaying, 3);
    EXPECT_EQ(GlobalVar::chapters[1].curLvPlaying, 12);
    EXPECT_EQ(level(11, 2).state, STATE::PASSED);
    EXPECT_EQ(store_.getInt("lv_state_secret6_2"), 2);
    EXPECT_EQ(level(11, 3).state, STATE::UNLOCK);
    EXPECT_EQ(store_.getInt("lv_state_secret6_3", -1), 1);
    EXPECT_EQ(level(5, 0).state, STATE::PASSED);
    EXPECT_EQ(level(5, 1).state, STATE::UNLOCK);
    // The passed state stored under secret9 belongs to index 5. If keys were built from the index,
    // it would wrongly show up here.
    EXPECT_EQ(level(9, 0).state, STATE::LOCK);  // index 9 has load id "13", not "9"
    EXPECT_EQ(level(10, 0).state, STATE::LOCK);
    EXPECT_EQ(level(0, 0).state, STATE::PASSED);
    // Missing first levels of the packs open; their later levels do not.
    EXPECT_EQ(level(12, 0).state, STATE::UNLOCK);
    EXPECT_EQ(store_.getInt("lv_state_secret7_0", -1), 1);
    EXPECT_EQ(level(13, 0).state, STATE::UNLOCK);
    EXPECT_EQ(level(13, 1).state, STATE::LOCK);
    EXPECT_EQ(store_.getInt("lv_state_secret8_1", -1), 0);
    // Every level ends with a stored state.
    EXPECT_EQ(countKeysWithPrefix(store_, "lv_state_secret"), 355);
}

// Unlike a fresh build, a saved one does not open chapter 0, level 0 when its state is missing:
// gaps in normal chapters are filled as locked.
TEST_F(CatalogueTest, SavedBuildLeavesANewNormalChapterLocked) {
    store_.setInt(GVD::IS_SAVE_CHAPTER_KEY, 0);
    build(store_);
    for (int c = 0; c < 10; ++c) {
        for (const Level& l : GlobalVar::chapters[static_cast<std::size_t>(c)].lv) {
            EXPECT_EQ(l.state, STATE::LOCK) << c << "/" << l.lv;
            EXPECT_EQ(store_.getInt(levelStateKeyOf(c, l.lv), -1), 0);
        }
    }
    EXPECT_EQ(GlobalVar::curChapterPlaying, 0);
}

TEST_F(CatalogueTest, SavedBuildLoadsSecretsAndRewritesChangedLevelCounts) {
    store_.setInt(GVD::IS_SAVE_CHAPTER_KEY, 0);
    // Secret counters are keyed by chapter index, not load id: what is stored for 11 comes back on
    // chapter index 11, whose load id is "6".
    store_.setInt(GVD::passedSecretKey(1, 4), 3);
    store_.setInt(GVD::maxSecretKey(1, 4), 7);
    store_.setInt(GVD::passedSecretKey(11, 0), 1);  // must not be read as chapter 1 level 10
    // Index 2 holds an outdated count that must become 30, index 3 already matches the table, and
    // index 13 has none stored, so its 20 has to be added.
    store_.setInt(GVD::levelsInChapterKey(2), 25);
    store_.setInt(GVD::levelsInChapterKey(3), 30);
    build(store_);

    EXPECT_EQ(level(1, 4).PassedSecret(), 3);
    EXPECT_EQ(level(1, 4).MaxSecret(), 7);
    EXPECT_EQ(level(1, 10).PassedSecret(), 0);
    EXPECT_EQ(level(11, 0).PassedSecret(), 1);
    // Levels without stored secrets get the defaults, 0 passed and 5 at most, and these are
    // written back, giving 355 keys of each kind.
    EXPECT_EQ(store_.getInt(GVD::passedSecretKey(0, 3), -1), 0);
    EXPECT_EQ(store_.getInt(GVD::maxSecretKey(0, 3), -1), 5);
    EXPECT_EQ(countKeysWithPrefix(store_, "passed_secret"), 355);
    EXPECT_EQ(countKeysWithPrefix(store_, "max_secret"), 355);
    // The table's count wins and is written back.
    EXPECT_EQ(GlobalVar::chapters[2].lv.size(), 30u);
    EXPECT_EQ(store_.getInt(GVD::levelsInChapterKey(2)), 30);
    EXPECT_EQ(store_.getInt(GVD::levelsInChapterKey(13)), 20);
}

TEST_F(CatalogueTest, ProgressSurvivesRestartOnceSaved) {
    const std::string path = tempDbPath();
    {
        PrefStore first(path);
        build(first);
        first.setInt(GVD::IS_SAVE_CHAPTER_KEY, 0);  // the first Play press
        // A win: level passed, next one unlocked.
        GlobalVar::chapters[0].lv[0].state = STATE::PASSED;
        first.setInt(levelStateKeyOf(0, 0), 2);
        first.setInt(levelStateKeyOf(0, 1), 1);
        first.setInt(GVD::CHAPTER_CURRENT_PLAYING, 0);
        first.save();
    }
    // Clears the in-memory chapters as a new process would, so the states checked below can only
    // come from the file.
    GlobalVar::Reset();
    PrefStore second(path);
    build(second);
    EXPECT_EQ(level(0, 0).state, STATE::PASSED);
    EXPECT_EQ(level(0, 1).state, STATE::UNLOCK);
    EXPECT_EQ(level(0, 2).state, STATE::LOCK);
    // These levels were never played; their unlocked state was written by the first, fresh build
    // and read back by the second.
    EXPECT_EQ(level(11, 45).state, STATE::UNLOCK);
    EXPECT_EQ(level(10, 0).state, STATE::UNLOCK);
    EXPECT_EQ(second.getInt(GVD::maxSecretKey(4, 0), -1), 5);
}

TEST_F(CatalogueTest, DefaultPassFillsPathsPicturesAndSpecialIndices) {
    build(store_);
    EXPECT_EQ(script_->MAX_NORMAL, 0);
    // Set to a value no chapter has, so the checks prove that ReadDefaultLevelJson assigns these
    // indices itself.
    script_->CHRISMAS = script_->VEHICLE = script_->DAILY = script_->ANIMALs = -1;
    script_->ReadDefaultLevelJson();
    EXPECT_EQ(script_->CHRISMAS, 10);
    EXPECT_EQ(script_->VEHICLE, 13);
    EXPECT_EQ(script_->DAILY, 11);
    EXPECT_EQ(script_->ANIMALs, 12);
    // Normal chapters take indices 0 to 9, so 10 is both their number and the first special index.
    EXPECT_EQ(script_->MAX_NORMAL, 10);

    const auto rows = expectedDefaultRows();
    for (int c = 0; c < 14; ++c) {
        for (const Level& l : GlobalVar::chapters[static_cast<std::size_t>(c)].lv) {
            // The row comes from the running position: chapter 5, level 0 is 142 + 0, which is
            // "bundle1/Level92".
            const Row& row = rows[static_cast<std::size_t>(firstPosition(c) + l.lv)];
            EXPECT_EQ(l.lvLoadInfo, row.first) << c << "/" << l.lv;
            EXPECT_EQ(l.resultSpritePath, row.second) << c << "/" << l.lv;
        }
    }
    EXPECT_EQ(level(1, 0).lvLoadInfo, "chapter1/lv26");
    EXPECT_EQ(level(1, 0).resultSpritePath, "1_26");
    EXPECT_EQ(level(1, 2).lvLoadInfo, "new/chap1/Level2");
    EXPECT_EQ(level(1, 2).resultSpritePath, "n1_2");
    EXPECT_EQ(level(5, 0).lvLoadInfo, "bundle1/Level92");
    EXPECT_EQ(level(5, 0).resultSpritePath, "n10_92");
    EXPECT_EQ(level(0, 5).lvLoadInfo, "chapter1/lv7");  // lv6 is not used
    EXPECT_EQ(level(13, 19).lvLoadInfo, "chapter9/lv20");
    EXPECT_EQ(level(13, 19).resultSpritePath, "9_20");
    // Kept by the default pass.
    EXPECT_EQ(level(5, 0).lvLoadResultInfo, "6_1");
}

TEST_F(CatalogueTest, LevelsBeyondTheDefaultTableKeepTheirDefaultPath) {
    script_ = std::make_unique<ChapterScript>();
    // Changed before InitChapter, which sizes the chapter from this count; build() would run it
    // too early. As the chapter is the last one, its two extra levels land at positions 355 and
    // 356, past the final row at 354.
    script_->ChapterLoad[13].lvAmount = 22;  // two levels newer than the table
    script_->setStore(&store_);
    script_->InitChapter();
    script_->ReadDefaultLevelJson();
    EXPECT_EQ(level(13, 19).lvLoadInfo, "chapter9/lv20");
    EXPECT_EQ(level(13, 20).lvLoadInfo, "chapter14/lv21");
    EXPECT_EQ(level(13, 21).resultSpritePath, "");
    EXPECT_EQ(level(13, 21).state, STATE::LOCK);
}

TEST_F(CatalogueTest, ResultSpritesComeFromTheAtlasByPictureName) {
    build(store_);
    // Needed first, since the picture names used as atlas keys are empty until this pass has run.
    script_->ReadDefaultLevelJson();
    auto sprite = [](std::string name) {
        auto s = std::make_shared<Sprite>();
        s->name = std::move(name);
        s->atlas = "resultatlas";
        return SpriteRef(s);
    };
    const ResultAtlas atlas = {
        {"1_1", sprite("1_1")}, {"n10_92", sprite("n10_92")}, {"9_20", sprite("9_20")}};
    AttachResultSprites(&atlas);
    EXPECT_EQ(level(0, 0).resultSprite, atlas.at("1_1"));
    EXPECT_EQ(level(5, 0).resultSprite, atlas.at("n10_92"));
    EXPECT_EQ(level(13, 19).resultSprite, atlas.at("9_20"));
    // Its picture "1_2" is not in the atlas, which leaves the sprite null rather than failing.
    EXPECT_EQ(level(0, 1).resultSprite, nullptr);
    EXPECT_EQ(level(0, 0).hintSprite, nullptr);

    // A null atlas clears sprites attached earlier instead of leaving them in place.
    AttachResultSprites(nullptr);
    EXPECT_EQ(level(0, 0).resultSprite, nullptr);
}

TEST(ChapterScriptTest, IsAComponentNamedChapterScript) {
    ChapterScript script;
    EXPECT_EQ(script.typeName(), "ChapterScript");
    // The chapter list is filled on construction, before any store is set.
    EXPECT_EQ(script.ChapterLoad.size(), 14u);
    auto copy = script.clone();
    EXPECT_EQ(copy->typeName(), "ChapterScript");
}

}  // namespace
}  // namespace velmora
