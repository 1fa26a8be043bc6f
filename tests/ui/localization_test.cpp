// The language tables: reading a language file of the content folder and switching languages.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "support/game_fixture.h"
#include "ui/localization_manager.h"

namespace velmora::test {
namespace {

TEST(Localization, ReadsKeyValueLinesWhateverTheLineEndsAndSwitchesWholeTables) {
    TempDir content;
    std::filesystem::create_directories(content.str() + "/Language");
    // Saved on another system: CR LF line ends. A line without a key and one without a comma
    // are no entries; a value may hold commas.
    std::ofstream(content.str() + "/Language/xx.txt", std::ios::binary)
        << "cup,Tasse\r\n,orphan\r\nnocomma\r\ngreeting,Hallo, Welt\r\n";
    std::ofstream(content.str() + "/Language/yy.txt", std::ios::binary) << "saucer,Soucoupe\n";
    EngineConfig cfg;
    cfg.contentDir = content.str();
    Engine e(cfg);
    auto* loc = e.scene().create("Localization")->addComponent<LocalizationManager>();

    loc->LoadLanguage("xx");
    ASSERT_TRUE(loc->GetIsReady());
    EXPECT_EQ(loc->GetLocalizedValue("cup"), "Tasse");
    EXPECT_EQ(loc->GetLocalizedValue("greeting"), "Hallo, Welt");
    EXPECT_EQ(loc->GetLocalizedValue(""), "");
    EXPECT_EQ(loc->GetLocalizedValue("nocomma"), "nocomma");

    loc->LoadLanguage("yy");
    EXPECT_EQ(loc->currentLanguage, "yy");
    EXPECT_EQ(loc->GetLocalizedValue("saucer"), "Soucoupe");
    EXPECT_EQ(loc->GetLocalizedValue("cup"), "cup") << "nothing of the last language stays";

    loc->LoadLanguage("zz");  // no such file
    EXPECT_FALSE(loc->GetIsReady());
    EXPECT_EQ(loc->GetLocalizedValue("saucer"), "saucer");
}

}  // namespace
}  // namespace velmora::test
