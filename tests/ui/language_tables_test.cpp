// The shipped language tables hold each other to the English one: every English key in every
// table, each with a text, and nothing a player would see as a stray key or a broken line.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/localization_manager.h"

namespace velmora::test {
namespace {

const char* const kCodes[] = {"en", "vn", "ko", "fr", "ge", "po", "spain", "jp", "ru", "cns", "pl", "tk"};

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// What is wrong with `table` measured against `english`, one line a fault; empty when sound.
// Both are read by the game's own parser, so a line it would misread shows here as it would
// in the game.
std::vector<std::string> tableFaults(const std::string& english, const std::string& table) {
    std::vector<std::string> faults;
    std::set<std::string> englishKeys;
    for (const auto& item : LocalizationManager::ReadDataFromCSV(english).items)
        if (!item.key.empty()) englishKeys.insert(item.key);
    std::map<std::string, int> seen;
    int lineNo = 0;
    for (const auto& item : LocalizationManager::ReadDataFromCSV(table).items) {
        ++lineNo;
        if (item.key.empty()) continue;
        const std::string where = "line " + std::to_string(lineNo) + " " + item.key;
        if (++seen[item.key] == 2) faults.push_back(where + ": key repeated");
        if (!englishKeys.count(item.key)) faults.push_back(where + ": not a key of the English table");
        if (item.value.empty()) faults.push_back(where + ": empty value");
        // A carriage return stays in the value and would be drawn; so would edge spaces.
        if (item.value.find('\r') != std::string::npos) faults.push_back(where + ": carriage return");
        if (!item.value.empty() && (item.value.front() == ' ' || item.value.back() == ' '))
            faults.push_back(where + ": space at an end of the value");
    }
    for (const std::string& k : englishKeys)
        if (!seen.count(k)) faults.push_back(k + ": missing");
    return faults;
}

TEST(LanguageTables, EveryTableHasEveryEnglishKeyWithAText) {
    const std::filesystem::path dir = std::filesystem::path(VELMORA_CONTENT_DIR) / "Language";
    const std::string english = readFile(dir / "en.txt");
    ASSERT_FALSE(english.empty()) << dir / "en.txt";
    for (const char* code : kCodes) {
        SCOPED_TRACE(code);
        const std::filesystem::path file = dir / (std::string(code) + ".txt");
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        std::string all;
        for (const std::string& f : tableFaults(english, readFile(file))) all += "\n  " + f;
        EXPECT_TRUE(all.empty()) << file.filename().string() << ":" << all;
    }
}

// The check on small tables: each fault is caught, and a sound table passes.
TEST(LanguageTables, TheCheckCatchesEachFault) {
    const std::string english = "title,Title\nplay,Play\nhome,Home\n";
    struct Case {
        const char* name;
        std::string table;
        std::string fault;  // a part of the one expected fault; empty: none
    };
    const Case cases[] = {
        {"sound, other order", "home,Accueil\ntitle,Titre\nplay,Jouer\n", ""},
        {"a key missing", "title,Titre\nhome,Accueil\n", "play: missing"},
        {"empty value", "title,Titre\nplay,\nhome,Accueil\n", "play: empty value"},
        {"value of quotes only", "title,Titre\nplay,\"\"\nhome,Accueil\n", "play: empty value"},
        {"key repeated", "title,Titre\nplay,Jouer\nplay,Jouer\nhome,Accueil\n", "play: key repeated"},
        {"stray key", "title,Titre\nplay,Jouer\nhome,Accueil\nplai,Jouer\n", "plai: not a key"},
        {"CR LF line end", "title,Titre\r\nplay,Jouer\nhome,Accueil\n", "title: carriage return"},
        {"trailing space", "title,Titre \nplay,Jouer\nhome,Accueil\n", "title: space at an end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto faults = tableFaults(english, c.table);
        if (c.fault.empty()) {
            EXPECT_TRUE(faults.empty()) << faults.front();
        } else {
            ASSERT_EQ(faults.size(), 1u);
            EXPECT_NE(faults[0].find(c.fault), std::string::npos) << faults[0];
        }
    }
}

}  // namespace
}  // namespace velmora::test
