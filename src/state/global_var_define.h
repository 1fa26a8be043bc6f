// Every key of the preference store and the game's fixed constants.
//
// Other code names keys only through GlobalVarDefine, never by retyping the text: several keys
// differ from their field names on purpose (THREE_TIMES_PER_DAY stores "TIMES_PER_DAY",
// MAX_LV_PLAYING stores "MAX_LV"), and those texts are what players' saved stores contain.
//
// Composite keys are a prefix followed by decimal numbers; the "_" separator keeps
// (1, 10) and (11, 0) apart. Chapter *index* and level *index* are 0-based, chapter *number*
// and level *number* 1-based; each helper says which it takes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

struct GlobalVarDefine {
    // --- Keys, in declaration order ---------------------------------------------------------
    // Flag (value 0): the catalogue has been saved once; absent means build it fresh.
    static constexpr const char* IS_SAVE_CHAPTER_KEY = "is_save_chapter";
    // + chapter index: level count of that chapter at the last catalogue build.
    static constexpr const char* LEVELS_IN_CHAPTER_KEY = "levels_in_chapter";
    // + chapter index + "_" + level index.
    static constexpr const char* MAX_SECRET_KEY = "max_secret";
    static constexpr const char* PASSED_SECRET_KEY = "passed_secret";
    // + load id of the chapter (not its index) + "_" + level index: 0 LOCK, 1 UNLOCK, 2 PASSED.
    static constexpr const char* LEVEL_STATE_KEY = "lv_state_secret";
    static constexpr const char* IS_SOUND_KEY = "IS_SOUND";
    static constexpr const char* IS_MUSIC_KEY = "IS_MUSIC";
    static constexpr const char* CHAPTER_CURRENT_PLAYING = "CHAPTER_CURRENT_PLAYING";
    // + chapter index: level index last started in that chapter.
    static constexpr const char* LV_CURRENT_PLAYING = "LV_CURRENT_PLAYING";
    static constexpr const char* IS_REMOVEADS_PRESSED = "IS_REMOVEADS_PRESSED";
    static constexpr const char* SHOW_RATE_AMOUNT = "SHOW_RATE_AMOUNT";
    static constexpr const char* IS_RATED = "IS_RATED";
    static constexpr const char* CURRENT_LANGUAGE = "CURRENT_LANGUAGE";
    static constexpr const char* MAX_LV_PLAYING = "MAX_LV";
    static constexpr const char* MAX_CHAPTER_PLAYING = "MAX_CHAPTER";
    // + chapter number + "_" + level number.
    static constexpr const char* TIME_LV_LOGGED = "TIME_LV_LOGGED";
    static constexpr const char* IS_BUY_NOELPACK = "IS_BUY_NOELPACK";
    static constexpr const char* IS_BUY_ANIMALPACK = "IS_BUY_ANIMALPACK";
    static constexpr const char* IS_BUY_VEHICLEPACK = "IS_BUY_VEHICLEPACK";
    static constexpr const char* DAILY_PUZZLE_TIME = "DAILY_PUZZLE_TIME";
    static constexpr const char* DAILY_PUZZLE_UNPASS = "DAILY_PUZZLE_UNPASS";
    static constexpr const char* DAILY_PUZZLE_LV1 = "DAILY_PUZZLE_LV1";
    static constexpr const char* DAILY_PUZZLE_LV2 = "DAILY_PUZZLE_LV2";
    static constexpr const char* DAILY_PUZZLE_LV3 = "DAILY_PUZZLE_LV3";
    static constexpr const char* HEART_AMOUNT = "HEART_AMOUNT";
    static constexpr const char* DATETIME_CD = "DATETIME_CD";
    static constexpr const char* HINT_AMOUNT = "HINT_AMOUNT";
    static constexpr const char* GIFT_READY = "GIFT_READY";
    static constexpr const char* PIECE_AMOUNT = "PIECE_AMOUNT";
    // + "_" + piece index.
    static constexpr const char* IS_PIECE_ACTIVE = "IS_PIECE_ACTIVE";
    static constexpr const char* IS_SUBSCRIPTION = "IS_SUBSCRIPTION";
    static constexpr const char* DAILY_SUBSCRIPTION_REWARD = "DAILY_SUBSCRIPTION_REWARD";
    // + chapter number + "_" + level number.
    static constexpr const char* GIFT_CLAIMED_LV = "GIFT_CLAIMED_LV";
    static constexpr const char* PIECE_REWARD_DAILY = "PIECE_REWARD_DAILY";
    static constexpr const char* LAST_DAY_BONUS_CLAIMED = "LAST_DAY_BONUS_CLAIMED";
    // + day index.
    static constexpr const char* DAILY_BONUS = "DAILY_BONUS";
    static constexpr const char* FREESPIN = "FREESPIN";
    static constexpr const char* FULL_FIRST_PICTURE = "FULL_FIRST_PICTURE";

    // --- Constants --------------------------------------------------------------------------
    // Chapter 1 levels 1..MAXLV_FREE_HINT show their hint for free.
    static constexpr std::int32_t MAXLV_FREE_HINT = 3;
    static constexpr std::int32_t HEART_FULL = 10;
    // + chapter number: the unlock of the following chapter was celebrated.
    static constexpr const char* UNLOCK_CHAPTER_KEY = "UNLOCK_CHAPTER_KEY";

    // --- Activity and logging keys ----------------------------------------------------------
    static constexpr const char* ACTIVED_COUNT = "ACTIVED_COUNT";
    static constexpr const char* ACTIVED_COUNT_CONSECUTIVE = "ACTIVED_COUNT_CONSECUTIVE";
    static constexpr const char* FIRST_DAY_ACTIVED = "FIRST_DAY_ACTIVED";
    static constexpr const char* LAST_DAY_ONLINE = "LAST_DAY_ONLINE";
    static constexpr const char* SESSION_COUNT = "SESSION_COUNT";
    static constexpr const char* ACTIVED_5D_PER_WEEK = "ACTIVED_5D_PER_WEEK";
    static constexpr const char* ACTIVED_7D_PER_WEEK = "ACTIVED_7D_PER_WEEK";
    static constexpr const char* ACTIVED_10D_PER_2WEEK = "ACTIVED_10D_PER_2WEEK";
    static constexpr const char* ACTIVED_3D_CONSECUTIVE = "ACTIVED_3D_CONSECUTIVE";
    static constexpr const char* ACTIVED_5D_CONSECUTIVE = "ACTIVED_5D_CONSECUTIVE";
    static constexpr const char* THREE_TIMES_PER_DAY = "TIMES_PER_DAY";
    static constexpr const char* FIVE_TIMES_PER_DAY = "FIVE_TIMES_PER_DAY";
    static constexpr const char* SEVEN_TIMES_PER_DAY = "SEVEN_TIMES_PER_DAY";
    static constexpr const char* FIVE_MIN_LOGGED = "FIVE_MIN_LOGGED";
    static constexpr const char* TEN_MIN_LOGGED = "TEN_MIN_LOGGED";
    static constexpr const char* FIFTEEN_MIN_LOGGED = "FIFTEEN_MIN_LOGGED";
    static constexpr const char* TWENTY_MIN_LOGGED = "TWENTY_MIN_LOGGED";
    static constexpr const char* CHAPTER_1_LOGGED = "CHAPTER_1_LOGGED";
    static constexpr const char* CHAPTER_2_LOGGED = "CHAPTER_2_LOGGED";
    static constexpr const char* CHAPTER_3_LOGGED = "CHAPTER_3_LOGGED";
    static constexpr const char* CHAPTER_4_LOGGED = "CHAPTER_4_LOGGED";
    static constexpr const char* CHAPTER_5_LOGGED = "CHAPTER_5_LOGGED";
    static constexpr const char* THREE_TIME_PER_SESSION = "THREE_TIME_PER_SESSION";
    static constexpr const char* SEVEN_TIME_PER_SESSION = "SEVEN_TIME_PER_SESSION";
    static constexpr const char* TEN_TIME_PER_SESSION = "TEN_TIME_PER_SESSION";
    static constexpr const char* FIFTEEN_TIME_PER_SESSION = "FIFTEEN_TIME_PER_SESSION";

    // --- Keys their owners write as literals ------------------------------------------------
    static constexpr const char* REMOVE_ADS_KEY = "RemoveAds";
    static constexpr const char* INSTALL_TIME_KEY = "INSTALL_TIME_KEY";
    static constexpr const char* GIVE_D3_KEY = "GIVE_D3";
    static constexpr const char* GIVE_D7_KEY = "GIVE_D7";
    static constexpr const char* ADS_INFOR_KEY = "adsInfor";

    // --- Composite keys ---------------------------------------------------------------------
    static std::string levelsInChapterKey(int chapterIndex) {
        return LEVELS_IN_CHAPTER_KEY + std::to_string(chapterIndex);
    }
    static std::string maxSecretKey(int chapterIndex, int levelIndex) {
        return MAX_SECRET_KEY + pair(chapterIndex, levelIndex);
    }
    static std::string passedSecretKey(int chapterIndex, int levelIndex) {
        return PASSED_SECRET_KEY + pair(chapterIndex, levelIndex);
    }
    // Takes the chapter's load id (catalogue), which is not its index.
    static std::string levelStateKey(std::string_view loadId, int levelIndex) {
        std::string k = LEVEL_STATE_KEY;
        k.append(loadId);
        k += '_';
        k += std::to_string(levelIndex);
        return k;
    }
    static std::string lvCurrentPlayingKey(int chapterIndex) {
        return LV_CURRENT_PLAYING + std::to_string(chapterIndex);
    }
    static std::string timeLvLoggedKey(int chapterNumber, int lvNumber) {
        return TIME_LV_LOGGED + pair(chapterNumber, lvNumber);
    }
    static std::string giftClaimedLvKey(int chapterNumber, int lvNumber) {
        return GIFT_CLAIMED_LV + pair(chapterNumber, lvNumber);
    }
    static std::string pieceActiveKey(int pieceIndex) {
        return std::string(IS_PIECE_ACTIVE) + "_" + std::to_string(pieceIndex);
    }
    static std::string dailyBonusKey(int dayIndex) { return DAILY_BONUS + std::to_string(dayIndex); }
    static std::string unlockChapterKey(int chapterNumber) {
        return UNLOCK_CHAPTER_KEY + std::to_string(chapterNumber);
    }
    // "CHAPTER_" + n + "_LOGGED" for chapter number n (the milestones exist for 1..5).
    static std::string chapterLoggedKey(int chapterNumber) {
        return "CHAPTER_" + std::to_string(chapterNumber) + "_LOGGED";
    }

  private:
    static std::string pair(int a, int b) { return std::to_string(a) + "_" + std::to_string(b); }
};

}  // namespace velmora
