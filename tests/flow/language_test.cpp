// The display language of GameInit: the first start's choice from the system language, the
// stored choice of later starts.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "flow/game_init.h"
#include "platform/prefs.h"
#include "state/global_var_define.h"
#include "support/game_fixture.h"
#include "ui/localization_manager.h"

namespace velmora::test {
namespace {

using GVD = GlobalVarDefine;

// The lookup returns an optional: empty means the game has no such language, which is a different
// answer from index 0, English. Region and encoding make no difference in rows such as fr_CA or
// ja_JP.eucJP, but for Chinese the variant decides: zh-Hans-TW gives 9, while zh_TW and zh-Hant
// give nothing.
TEST(Language, SystemLanguagesMapToTheGamesLanguages) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"en_US.UTF-8", 0},
        {"vi_VN", 1},
        {"ko_KR.UTF-8", 2},
        {"fr_CA", 3},
        {"de_AT.UTF-8", 4},
        {"pt_BR.UTF-8", 5},
        {"pt-PT", 5},
        {"es_MX", 6},
        {"ja_JP.eucJP", 7},
        {"ru_RU.KOI8-R", 8},
        {"zh_CN.UTF-8", 9},
        {"zh-Hans-TW", 9},
        {"zh", 9},
        {"pl_PL", 10},
        {"tr_TR@euro", 11},
        {"TR", 11},
        {"jp", 7},
        {"spain", 6},
        {"cns", 9},
        {"zh_TW.UTF-8", std::nullopt},
        {"zh-Hant", std::nullopt},
        {"it_IT.UTF-8", std::nullopt},
        {"C", std::nullopt},
        {"POSIX", std::nullopt},
        {"", std::nullopt},
        {"english", std::nullopt},
    };
    for (const auto& [sys, index] : cases) {
        SCOPED_TRACE(sys);
        EXPECT_EQ(languageIndexForSystem(sys), index);
    }
}

// Looks in the content directory at run time, so the expectation below follows the content as
// language tables are added.
bool hasTable(const std::string& code) {
    return std::filesystem::exists(std::string(VELMORA_CONTENT_DIR) + "/Language/" + code + ".txt");
}

TEST(Language, TheFirstStartTakesTheSystemLanguageAndStoresItWhenTheGameHasIt) {
    struct Case {
        const char* system;
        int index;
        const char* stored;  // null: nothing stored
    } cases[] = {
        {"ko_KR.UTF-8", 2, "ko"}, {"pt_BR.UTF-8", 5, "po"}, {"it_IT.UTF-8", 0, nullptr}, {"tr_TR", 11, "tk"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        GameOptions o;
        o.systemLanguage = c.system;
        Game g(o);
        ASSERT_NE(GameInit::instance, nullptr);
        EXPECT_EQ(GameInit::instance->curLang, c.index);
        // For it_IT the index falls back to 0 but no key may appear, so the fallback stays
        // distinguishable from a real choice of English.
        EXPECT_EQ(g.prefs().hasKey(GVD::CURRENT_LANGUAGE), c.stored != nullptr);
        // The stored code is the game's own, not the system's: pt_BR is stored as "po" and tr_TR
        // as "tk".
        if (c.stored) EXPECT_EQ(g.prefs().getString(GVD::CURRENT_LANGUAGE), c.stored);
        // The language's own table when the game has one, English until then.
        const std::string code = GameInit::instance->langs[static_cast<std::size_t>(c.index)];
        LocalizationManager* loc = LocalizationManager::instance;
        ASSERT_NE(loc, nullptr);
        EXPECT_TRUE(loc->GetIsReady());
        EXPECT_EQ(loc->currentLanguage, hasTable(code) ? code : "en");
    }
}

TEST(Language, ALaterStartKeepsTheStoredLanguageWhateverTheSystemSays) {
    TempDir dir;
    GameOptions o;
    // All three starts share this directory, and each Game is closed by its scope before the next
    // one reads the preferences.
    o.dataDir = dir.str();
    o.systemLanguage = "ko_KR.UTF-8";
    {
        Game g(o);
        g.prefs().setString(GVD::CURRENT_LANGUAGE, "fr");
        g.frames(1);
    }
    // German would be index 4 and the earlier Korean 2, so index 3 below can only come from the
    // stored "fr".
    o.systemLanguage = "de_DE.UTF-8";
    {
        Game g(o);
        EXPECT_EQ(GameInit::instance->curLang, 3);
        EXPECT_EQ(g.prefs().getString(GVD::CURRENT_LANGUAGE), "fr");
        g.prefs().setString(GVD::CURRENT_LANGUAGE, "xx");  // none of the game's codes
        g.frames(1);
    }
    {
        Game g(o);
        EXPECT_EQ(GameInit::instance->curLang, 0) << "an unknown stored code leaves the index as it is";
        // The key exists, so the German system language is not consulted and the unknown code is
        // not overwritten either.
        EXPECT_EQ(g.prefs().getString(GVD::CURRENT_LANGUAGE), "xx");
        EXPECT_EQ(LocalizationManager::instance->currentLanguage, "en");
    }
}

}  // namespace
}  // namespace velmora::test
