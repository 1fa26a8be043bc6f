// A store with values no game ever wrote (a damaged or hand-edited file): the game starts from
// it, reads such values as missing or clamps them into the catalogue, and plays on.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "flow/flow_fixture.h"
#include "state/global_var_define.h"

namespace velmora::test {
namespace {

using GVD = GlobalVarDefine;
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The store of a player who has played once (so the next start reads the catalogue back), with
// absurd values written into it.
void writeAbsurdStore(const GameOptions& o) {
    { Game once(o); }
    PrefStore store(o.dataDir + "/prefs.sqlite");
    ASSERT_TRUE(store.isPersistent());
    store.setInt(GVD::IS_SAVE_CHAPTER_KEY, 0);
    store.setInt(GVD::CHAPTER_CURRENT_PLAYING, kMax);
    store.setInt(GVD::lvCurrentPlayingKey(0), kMin);
    store.setInt(GVD::lvCurrentPlayingKey(1), kMax);
    store.setInt(GVD::lvCurrentPlayingKey(2), 30);  // one past its last level
    store.setInt(GVD::lvCurrentPlayingKey(3), 7);   // a real one, kept
    store.setInt(levelStateKeyOf(0, 1), 99);
    store.setInt(levelStateKeyOf(0, 2), -7);
    store.setString(levelStateKeyOf(0, 3), "PASSED");
    store.setInt(levelStateKeyOf(0, 4), static_cast<int>(STATE::PASSED));  // a real one, kept
    store.setInt(GVD::passedSecretKey(0, 1), -5);
    store.setInt(GVD::maxSecretKey(0, 1), kMin);
    store.setInt(GVD::passedSecretKey(0, 2), kMax);
    store.setInt(GVD::levelsInChapterKey(0), -1);
    store.setInt(GVD::HEART_AMOUNT, kMin);
    store.setInt(GVD::MAX_CHAPTER_PLAYING, kMax);
    store.setInt(GVD::MAX_LV_PLAYING, kMin);
}

const Level& level(int c, int i) {
    return GlobalVar::chapters.at(static_cast<std::size_t>(c)).lv.at(static_cast<std::size_t>(i));
}

TEST(StoredValues, OutOfRangeValuesAreReadAsMissingOrClampedAndTheGamePlaysOn) {
    TempDir dir;
    GameOptions o;
    o.dataDir = dir.str();
    writeAbsurdStore(o);
    Flow f(o);
    PrefStore& prefs = f.g.prefs();
    ASSERT_TRUE(prefs.isPersistent());

    EXPECT_EQ(GlobalVar::curChapterPlaying, 0);
    EXPECT_EQ(GlobalVar::chapters[0].curLvPlaying, 0);
    EXPECT_EQ(GlobalVar::chapters[1].curLvPlaying, 0);
    EXPECT_EQ(GlobalVar::chapters[2].curLvPlaying, 0);
    EXPECT_EQ(GlobalVar::chapters[3].curLvPlaying, 7);

    // States that are none of ours get the level's first state, in memory and in the store.
    for (int i : {1, 2, 3}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(level(0, i).state, STATE::LOCK);
        EXPECT_EQ(prefs.getInt(levelStateKeyOf(0, i), -1), static_cast<int>(STATE::LOCK));
    }
    EXPECT_EQ(level(0, 4).state, STATE::PASSED);
    EXPECT_EQ(level(0, 1).MaxSecret(), 0);
    EXPECT_EQ(level(0, 1).PassedSecret(), 0);
    EXPECT_EQ(level(0, 2).MaxSecret(), 5);
    EXPECT_EQ(level(0, 2).PassedSecret(), 5);
    EXPECT_EQ(prefs.getInt(GVD::levelsInChapterKey(0)), 22);

    // Every chapter's selection opens on one of its own pages.
    LevelScreen* ls = f.flow().levelScreen.get();
    ASSERT_NE(ls, nullptr);
    for (int c = 0; c < static_cast<int>(GlobalVar::chapters.size()); ++c) {
        SCOPED_TRACE(c);
        ls->CreateLv(c);
        EXPECT_GE(ls->defaultScrollValue, 0.0f);
        EXPECT_LE(ls->defaultScrollValue, 1.0f);
    }

    // And the first level still starts from its button.
    ls->CreateLv(0);
    f.at("Canvas/LevelSelect")->setActive(true);
    f.g.frames(2);
    f.tap("Canvas/LevelSelect/ScrollView/Viewport/Content/BtnLv1");
    f.g.seconds(0.7);
    ASSERT_NE(f.pm().levelScriptCur, nullptr);
    EXPECT_EQ(f.pm().levelScriptCur->chapter, 1);
    EXPECT_EQ(f.pm().levelScriptCur->lv, 1);
    EXPECT_EQ(prefs.getInt(GVD::CHAPTER_CURRENT_PLAYING, -1), 0);
}

}  // namespace
}  // namespace velmora::test
