/*
 * Pins down the texts of the preference keys and the reset of the global game state. The first
 * test compares the plain key constants with literal texts. The next two check the functions that
 * append numbers to such a key, first by their exact results and then by showing that different
 * number pairs give different keys. The last test is separate: it dirties static state and checks
 * that one call brings it back. Checks use EXPECT rather than ASSERT, so one run reports every
 * mismatch.
 */
#include "state/global_var_define.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "state/global_var.h"

namespace velmora {
namespace {

using GVD = GlobalVarDefine;

struct KeyCase {
    const char* field;
    // Held as std::string so that EXPECT_EQ against the const char* below compares characters; two
    // const char* operands would be compared as addresses.
    std::string actual;
    const char* expected;
};

// Saved stores hold these texts: a changed text silently loses the player's progress.
TEST(GlobalVarDefineTest, EveryKeyHasItsExactText) {
// One token gives both the label (#name) and the constant (GVD::name), so a failure message cannot
// name the wrong field, and a renamed constant stops the build here.
#define K(name, text)          \
    KeyCase {                  \
#name, GVD::name, text \
    }
    // The list is kept by hand, so a new constant is checked only once it has a row. Texts are
    // written out because some differ from their field: MAX_LV_PLAYING holds "MAX_LV" and
    // THREE_TIMES_PER_DAY holds "TIMES_PER_DAY".
    const std::vector<KeyCase> cases = {
        K(IS_SAVE_CHAPTER_KEY, "is_save_chapter"),
        K(LEVELS_IN_CHAPTER_KEY, "levels_in_chapter"),
        K(MAX_SECRET_KEY, "max_secret"),
        K(PASSED_SECRET_KEY, "passed_secret"),
        K(LEVEL_STATE_KEY, "lv_state_secret"),
        K(IS_SOUND_KEY, "IS_SOUND"),
        K(IS_MUSIC_KEY, "IS_MUSIC"),
        K(CHAPTER_CURRENT_PLAYING, "CHAPTER_CURRENT_PLAYING"),
        K(LV_CURRENT_PLAYING, "LV_CURRENT_PLAYING"),
        K(IS_REMOVEADS_PRESSED, "IS_REMOVEADS_PRESSED"),
        K(SHOW_RATE_AMOUNT, "SHOW_RATE_AMOUNT"),
        K(IS_RATED, "IS_RATED"),
        K(CURRENT_LANGUAGE, "CURRENT_LANGUAGE"),
        K(MAX_LV_PLAYING, "MAX_LV"),
        K(MAX_CHAPTER_PLAYING, "MAX_CHAPTER"),
        K(TIME_LV_LOGGED, "TIME_LV_LOGGED"),
        K(IS_BUY_NOELPACK, "IS_BUY_NOELPACK"),
        K(IS_BUY_ANIMALPACK, "IS_BUY_ANIMALPACK"),
        K(IS_BUY_VEHICLEPACK, "IS_BUY_VEHICLEPACK"),
        K(DAILY_PUZZLE_TIME, "DAILY_PUZZLE_TIME"),
        K(DAILY_PUZZLE_UNPASS, "DAILY_PUZZLE_UNPASS"),
        K(DAILY_PUZZLE_LV1, "DAILY_PUZZLE_LV1"),
        K(DAILY_PUZZLE_LV2, "DAILY_PUZZLE_LV2"),
        K(DAILY_PUZZLE_LV3, "DAILY_PUZZLE_LV3"),
        K(HEART_AMOUNT, "HEART_AMOUNT"),
        K(DATETIME_CD, "DATETIME_CD"),
        K(HINT_AMOUNT, "HINT_AMOUNT"),
        K(GIFT_READY, "GIFT_READY"),
        K(PIECE_AMOUNT, "PIECE_AMOUNT"),
        K(IS_PIECE_ACTIVE, "IS_PIECE_ACTIVE"),
        K(IS_SUBSCRIPTION, "IS_SUBSCRIPTION"),
        K(DAILY_SUBSCRIPTION_REWARD, "DAILY_SUBSCRIPTION_REWARD"),
        K(GIFT_CLAIMED_LV, "GIFT_CLAIMED_LV"),
        K(PIECE_REWARD_DAILY, "PIECE_REWARD_DAILY"),
        K(LAST_DAY_BONUS_CLAIMED, "LAST_DAY_BONUS_CLAIMED"),
        K(DAILY_BONUS, "DAILY_BONUS"),
        K(FREESPIN, "FREESPIN"),
        K(FULL_FIRST_PICTURE, "FULL_FIRST_PICTURE"),
        K(UNLOCK_CHAPTER_KEY, "UNLOCK_CHAPTER_KEY"),
        K(ACTIVED_COUNT, "ACTIVED_COUNT"),
        K(ACTIVED_COUNT_CONSECUTIVE, "ACTIVED_COUNT_CONSECUTIVE"),
        K(FIRST_DAY_ACTIVED, "FIRST_DAY_ACTIVED"),
        K(LAST_DAY_ONLINE, "LAST_DAY_ONLINE"),
        K(SESSION_COUNT, "SESSION_COUNT"),
        K(ACTIVED_5D_PER_WEEK, "ACTIVED_5D_PER_WEEK"),
        K(ACTIVED_7D_PER_WEEK, "ACTIVED_7D_PER_WEEK"),
        K(ACTIVED_10D_PER_2WEEK, "ACTIVED_10D_PER_2WEEK"),
        K(ACTIVED_3D_CONSECUTIVE, "ACTIVED_3D_CONSECUTIVE"),
        K(ACTIVED_5D_CONSECUTIVE, "ACTIVED_5D_CONSECUTIVE"),
        K(THREE_TIMES_PER_DAY, "TIMES_PER_DAY"),
        K(FIVE_TIMES_PER_DAY, "FIVE_TIMES_PER_DAY"),
        K(SEVEN_TIMES_PER_DAY, "SEVEN_TIMES_PER_DAY"),
        K(FIVE_MIN_LOGGED, "FIVE_MIN_LOGGED"),
        K(TEN_MIN_LOGGED, "TEN_MIN_LOGGED"),
        K(FIFTEEN_MIN_LOGGED, "FIFTEEN_MIN_LOGGED"),
        K(TWENTY_MIN_LOGGED, "TWENTY_MIN_LOGGED"),
        K(CHAPTER_1_LOGGED, "CHAPTER_1_LOGGED"),
        K(CHAPTER_2_LOGGED, "CHAPTER_2_LOGGED"),
        K(CHAPTER_3_LOGGED, "CHAPTER_3_LOGGED"),
        K(CHAPTER_4_LOGGED, "CHAPTER_4_LOGGED"),
        K(CHAPTER_5_LOGGED, "CHAPTER_5_LOGGED"),
        K(THREE_TIME_PER_SESSION, "THREE_TIME_PER_SESSION"),
        K(SEVEN_TIME_PER_SESSION, "SEVEN_TIME_PER_SESSION"),
        K(TEN_TIME_PER_SESSION, "TEN_TIME_PER_SESSION"),
        K(FIFTEEN_TIME_PER_SESSION, "FIFTEEN_TIME_PER_SESSION"),
        K(REMOVE_ADS_KEY, "RemoveAds"),
        K(INSTALL_TIME_KEY, "INSTALL_TIME_KEY"),
        K(GIVE_D3_KEY, "GIVE_D3"),
        K(GIVE_D7_KEY, "GIVE_D7"),
        K(ADS_INFOR_KEY, "adsInfor"),
    };
#undef K
    std::set<std::string> seen;
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.field;
        // insert().second is false when the text is already in the set. Two fields with one text
        // would read and overwrite the same stored entry.
        EXPECT_TRUE(seen.insert(c.actual).second) << "two fields share " << c.actual;
    }
    // These two are plain numbers, not keys, so they stay out of the table and its uniqueness
    // check.
    EXPECT_EQ(GVD::MAXLV_FREE_HINT, 3);
    EXPECT_EQ(GVD::HEART_FULL, 10);
}

TEST(GlobalVarDefineTest, CompositeKeysConcatenateWithSeparator) {
    // The separator is not uniform: pieceActiveKey puts "_" before its single number, while
    // dailyBonusKey(9) appends the 9 directly. The last row compares with a constant instead of a
    // literal, because the built key and CHAPTER_4_LOGGED must reach the same entry.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {GVD::levelStateKey("9", 0), "lv_state_secret9_0"},
        {GVD::levelStateKey("5", 0), "lv_state_secret5_0"},
        {GVD::levelStateKey("10", 31), "lv_state_secret10_31"},
        {GVD::passedSecretKey(0, 3), "passed_secret0_3"},
        {GVD::maxSecretKey(0, 3), "max_secret0_3"},
        {GVD::levelsInChapterKey(13), "levels_in_chapter13"},
        {GVD::lvCurrentPlayingKey(4), "LV_CURRENT_PLAYING4"},
        {GVD::timeLvLoggedKey(1, 12), "TIME_LV_LOGGED1_12"},
        {GVD::giftClaimedLvKey(2, 10), "GIFT_CLAIMED_LV2_10"},
        {GVD::pieceActiveKey(2), "IS_PIECE_ACTIVE_2"},
        {GVD::dailyBonusKey(9), "DAILY_BONUS9"},
        {GVD::unlockChapterKey(3), "UNLOCK_CHAPTER_KEY3"},
        {GVD::chapterLoggedKey(4), GVD::CHAPTER_4_LOGGED},
    };
    for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST(GlobalVarDefineTest, SeparatorKeepsNumberPairsApart) {
    // Without the "_", the pairs (1, 10) and (11, 0) would both end in "110" and share one entry.
    // The checks below use the same pair on the other two-number builders.
    EXPECT_EQ(GVD::giftClaimedLvKey(1, 10), "GIFT_CLAIMED_LV1_10");
    EXPECT_EQ(GVD::giftClaimedLvKey(11, 0), "GIFT_CLAIMED_LV11_0");
    EXPECT_NE(GVD::giftClaimedLvKey(1, 10), GVD::giftClaimedLvKey(11, 0));
    EXPECT_NE(GVD::passedSecretKey(1, 10), GVD::passedSecretKey(11, 0));
    EXPECT_NE(GVD::maxSecretKey(1, 10), GVD::maxSecretKey(11, 0));
    EXPECT_NE(GVD::timeLvLoggedKey(1, 10), GVD::timeLvLoggedKey(11, 0));
    EXPECT_NE(GVD::levelStateKey("1", 10), GVD::levelStateKey("11", 0));
}

TEST(GlobalVarTest, ResetRestoresProcessStartValues) {
    // Each value set here differs from the one expected after Reset, so a field that Reset skips
    // fails its check.
    GlobalVar::chapters.resize(3);
    GlobalVar::curChapterPlaying = 4;
    GlobalVar::isRemoveAdsPressed = 1;
    GlobalVar::lvdaily = {5, 6, 7};
    GlobalVar::isShowvip_pack = true;
    GlobalVar::isOnline = true;
    GlobalVar::hintShowed = 9;
    GlobalVar::Reset();
    EXPECT_TRUE(GlobalVar::chapters.empty());
    EXPECT_EQ(GlobalVar::curChapterPlaying, 0);
    EXPECT_EQ(GlobalVar::isRemoveAdsPressed, 0);
    // The outer parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the commas inside <> and {}.
    EXPECT_EQ(GlobalVar::lvdaily, (std::array<std::int32_t, 3>{0, 0, 0}));
    EXPECT_FALSE(GlobalVar::isShowvip_pack);
    EXPECT_FALSE(GlobalVar::isOnline);
    EXPECT_EQ(GlobalVar::hintShowed, 0);
}

}  // namespace
}  // namespace velmora
