// The language tables: reading a language file of the content folder and switching languages.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/resources.h"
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

// The language code is content (a scene sets it): it names a file inside the content folder and
// nothing else. A table outside, or a link leading out, stays unread and says why.
TEST(Localization, LanguageCodeCannotLeadOutOfTheContentFolder) {
    TempDir root;
    const std::string content = root.str() + "/content";
    std::filesystem::create_directories(content + "/Language");
    std::ofstream(root.str() + "/outside.txt") << "secret,Geheim\n";
    std::filesystem::create_symlink(root.str() + "/outside.txt", content + "/Language/ln.txt");
    std::ofstream(content + "/Language/ok.txt") << "cup,Tasse\n";
    EngineConfig cfg;
    cfg.contentDir = content;
    Engine e(cfg);
    auto* loc = e.scene().create("Localization")->addComponent<LocalizationManager>();

    for (const char* code : {"../../outside", "ln"}) {
        SCOPED_TRACE(code);
        log::clear();
        loc->LoadLanguage("ok");
        loc->LoadLanguage(code);
        EXPECT_FALSE(loc->GetIsReady());
        EXPECT_EQ(loc->GetLocalizedValue("secret"), "secret");
        EXPECT_EQ(loc->GetLocalizedValue("cup"), "cup");
        const auto lines = log::lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("leads outside the content folder") != std::string::npos;
        })) << "no error says why";
    }
}

// The parser itself: a table saved with a byte-order mark, empty lines, and a key given twice.
TEST(Localization, ParsesTablesLineByLineAndTheLastEntryOfAKeyWins) {
    const auto t = parseLanguageTable(
        "\xEF\xBB\xBF"
        "first,1\n\n\r\nb,x,y\r\na,1\na,2\nlast,no line end");
    EXPECT_EQ(t, (std::map<std::string, std::string>{
                     {"first", "1"}, {"a", "2"}, {"b", "x,y"}, {"last", "no line end"}}));
    EXPECT_TRUE(parseLanguageTable("").empty());
    EXPECT_EQ(parseLanguageTable("k,\r").at("k"), "");
}

// A table is read whole, whatever its size up to the content file limit; past it, it is refused
// with a reason rather than read into memory.
TEST(Localization, ReadsTablesWholeUpToTheContentSizeLimit) {
    TempDir content;
    std::filesystem::create_directories(content.str() + "/Language");
    {
        // One byte past a read of 16 KiB: the last entry ends in that byte.
        std::string text = "pad," + std::string(16384 - 7, '.') + "\nz,9";
        ASSERT_EQ(text.size(), 16385u);
        std::ofstream(content.str() + "/Language/odd.txt", std::ios::binary) << text;
        std::ofstream big(content.str() + "/Language/big.txt", std::ios::binary);
        big << "cup,Tasse\n" << std::string(kMaxContentFileBytes, 'x');
    }
    EngineConfig cfg;
    cfg.contentDir = content.str();
    Engine e(cfg);
    auto* loc = e.scene().create("Localization")->addComponent<LocalizationManager>();

    loc->LoadLanguage("odd");
    ASSERT_TRUE(loc->GetIsReady());
    EXPECT_EQ(loc->GetLocalizedValue("z"), "9");

    log::clear();
    loc->LoadLanguage("big");
    EXPECT_FALSE(loc->GetIsReady());
    EXPECT_EQ(loc->GetLocalizedValue("cup"), "cup");
    const auto lines = log::lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "content: Language/big.txt: larger than 16 MiB"),
              lines.end());
}

}  // namespace
}  // namespace velmora::test
