// The language tables: reading a table file, looking texts up, and the texts that rewrite
// themselves with the language and take its fonts.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "support/game_fixture.h"
#include "ui/localization_manager.h"

namespace velmora::test {
namespace {

// What a table line gives: its key and value, or no entry at all.
struct LineCase {
    const char* name;
    std::string line;
    std::string key;  // empty: no entry
    std::string value;
};

TEST(Localization, EachLineIsCutAtEveryCommaAndItsQuotesRemoved) {
    const LineCase cases[] = {
        {"quoted value with a comma", "greeting,\"Hello, world\"", "greeting", "Hello, world"},
        {"further fields joined", "b,x,y,,z", "b", "x,y,,z"},
        {"quotes in every field go", "q,\"a\",\"b\"\"c\"", "q", "a,bc"},
        {"carriage return kept", "cr,Line end\r", "cr", "Line end\r"},
        {"key taken unchanged", "\"k\" ,v", "\"k\" ", "v"},
        {"empty value", "e,", "e", ""},
        {"no comma", "nocomma", "", ""},
        {"empty key", ",x", "", ""},
        {"empty line", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LocalizationData d = LocalizationManager::ReadDataFromCSV(c.line);
        ASSERT_EQ(d.items.size(), c.line.empty() ? 0u : 1u);
        if (d.items.empty()) continue;
        EXPECT_EQ(d.items[0].key, c.key);
        if (!c.key.empty()) {
            EXPECT_EQ(d.items[0].value, c.value);
        }
    }
}

TEST(Localization, ATableGivesOneItemALineInFileOrder) {
    // A byte-order mark from an editor is no part of the first key; CR LF ends keep their CR.
    const LocalizationData d = LocalizationManager::ReadDataFromCSV(
        "\xEF\xBB\xBF"
        "first,1\r\n\nnocomma\r\nlast,no line end");
    ASSERT_EQ(d.items.size(), 4u);
    EXPECT_EQ(d.items[0].key, "first");
    EXPECT_EQ(d.items[0].value, "1\r");
    EXPECT_EQ(d.items[1].key, "");
    EXPECT_EQ(d.items[2].key, "");
    EXPECT_EQ(d.items[3].key, "last");
    EXPECT_EQ(d.items[3].value, "no line end");
    EXPECT_TRUE(LocalizationManager::ReadDataFromCSV("").items.empty());
}

// A content folder with tables, an engine on it and a manager.
struct Tables {
    TempDir content;
    std::unique_ptr<Engine> e;
    LocalizationManager* loc = nullptr;

    using Files = std::map<std::string, std::string>;
    explicit Tables(const Files& files) {
        std::filesystem::create_directories(content.str() + "/Language");
        for (const auto& [code, text] : files)
            std::ofstream(content.str() + "/Language/" + code + ".txt", std::ios::binary) << text;
        EngineConfig cfg;
        cfg.contentDir = content.str();
        e = std::make_unique<Engine>(cfg);
        loc = e->scene().create("Localization")->addComponent<LocalizationManager>();
        loc->languageFonts = {{"ko", "NotoSansCJKkr-Regular"}};
    }
    // A text object with a LocalizationStaticText, started by a frame.
    std::pair<Text*, LocalizationStaticText*> text(const std::string& sceneText,
                                                   const std::string& key = "") {
        GameObject* o = e->scene().create("Text");
        auto* t = o->addComponent<Text>();
        t->text = sceneText;
        t->font = "SceneFont";
        auto* s = o->addComponent<LocalizationStaticText>();
        s->key = key;
        e->frame();
        return {t, s};
    }
};

TEST(Localization, LooksKeysUpInTheLoadedTableAndAnswersUnknownOnesWithTheMissingText) {
    Tables t({{"xx", "cup,Tasse\r\ngreeting,\"Hallo, Welt\"\n"}, {"yy", "saucer,Soucoupe\n"}});
    EXPECT_EQ(t.loc->currentLanguage, "");
    EXPECT_FALSE(t.loc->GetIsReady());

    t.loc->LoadLanguage("xx");
    ASSERT_TRUE(t.loc->GetIsReady());
    EXPECT_EQ(t.loc->currentLanguage, "xx");
    EXPECT_EQ(t.loc->GetLocalizedValue("cup"), "Tasse\r");
    EXPECT_EQ(t.loc->GetLocalizedValue("greeting"), "Hallo, Welt");
    EXPECT_EQ(t.loc->GetLocalizedValue("saucer"), "Localized text not found");
    EXPECT_EQ(t.loc->GetLocalizedValue(""), "Localized text not found");

    t.loc->LoadLanguage("yy");
    EXPECT_EQ(t.loc->GetLocalizedValue("saucer"), "Soucoupe");
    EXPECT_EQ(t.loc->GetLocalizedValue("cup"), "Localized text not found")
        << "nothing of the last language stays";

    // A language without a table leaves the loaded one in place, and says so.
    log::clear();
    t.loc->LoadLanguage("zz");
    EXPECT_TRUE(t.loc->GetIsReady());
    EXPECT_EQ(t.loc->currentLanguage, "yy");
    EXPECT_EQ(t.loc->GetLocalizedValue("saucer"), "Soucoupe");
    const auto lines = log::lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "content: Language/zz.txt: no such language table"),
              lines.end());

    // The very first load of a language without a table reads the English one.
    Tables first(Tables::Files{{"en", "cup,Cup\n"}});
    first.loc->LoadLanguage("ko");
    EXPECT_TRUE(first.loc->GetIsReady());
    EXPECT_EQ(first.loc->currentLanguage, "en");
    EXPECT_EQ(first.loc->GetLocalizedValue("cup"), "Cup");
}

// The language code is stored and comes from content: it names a file inside the content folder
// and nothing else. A table outside, or a link leading out, stays unread and says why.
TEST(Localization, LanguageCodeCannotLeadOutOfTheContentFolder) {
    Tables t(Tables::Files{{"ok", "cup,Tasse\n"}});
    std::ofstream(t.content.str() + "/../outside-" + std::to_string(::getpid()) + ".txt")
        << "secret,Geheim\n";
    std::filesystem::create_symlink(t.content.str() + "/../outside-" + std::to_string(::getpid()) + ".txt",
                                    t.content.str() + "/Language/ln.txt");
    for (std::string code : {"../../outside-" + std::to_string(::getpid()), std::string("ln")}) {
        SCOPED_TRACE(code);
        log::clear();
        t.loc->LoadLanguage("ok");
        t.loc->LoadLanguage(code);
        EXPECT_EQ(t.loc->currentLanguage, "ok");
        EXPECT_EQ(t.loc->GetLocalizedValue("secret"), "Localized text not found");
        const auto lines = log::lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("leads outside the content folder") != std::string::npos;
        })) << "no error says why";
    }
    std::filesystem::remove(t.content.str() + "/../outside-" + std::to_string(::getpid()) + ".txt");
}

// A table is read whole, whatever its size up to the content file limit; past it, it is refused
// with a reason rather than read into memory.
TEST(Localization, ReadsTablesWholeUpToTheContentSizeLimit) {
    // One byte past a read of 16 KiB: the last entry ends in that byte.
    std::string odd = "pad," + std::string(16384 - 7, '.') + "\nz,9";
    ASSERT_EQ(odd.size(), 16385u);
    Tables t({{"odd", odd}, {"big", "cup,Tasse\n" + std::string(kMaxContentFileBytes, 'x')}});

    t.loc->LoadLanguage("odd");
    ASSERT_TRUE(t.loc->GetIsReady());
    EXPECT_EQ(t.loc->GetLocalizedValue("z"), "9");

    log::clear();
    t.loc->LoadLanguage("big");
    EXPECT_EQ(t.loc->currentLanguage, "odd");
    EXPECT_EQ(t.loc->GetLocalizedValue("cup"), "Localized text not found");
    const auto lines = log::lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "content: Language/big.txt: larger than 16 MiB"),
              lines.end());
}

TEST(Localization, RegisteredTextsAreRewrittenOnEveryLanguageChange) {
    Tables t({{"en", "title,Puzzles\nplay,Play\n"}, {"fr", "title,Casse-têtes\nplay,Jouer\n"}});
    // Started before any table: the scene text stays.
    auto [byKey, s1] = t.text("scene words", "title");
    auto [bySelf, s2] = t.text("play");
    EXPECT_EQ(byKey->text, "scene words");
    EXPECT_EQ(byKey->font, "SceneFont");
    ASSERT_EQ(t.loc->localizationStaticTexts.size(), 2u);

    s1->preString = "<";
    s1->lastString = ">";
    t.loc->LoadLanguage("en");
    EXPECT_EQ(byKey->text, "<Puzzles>");
    EXPECT_EQ(bySelf->text, "Play");
    t.loc->LoadLanguage("fr");
    EXPECT_EQ(byKey->text, "<Casse-têtes>");
    // A text keyed by its scene content still finds its key once it shows another language.
    EXPECT_EQ(bySelf->text, "Jouer");
    t.loc->LoadLanguage("en");
    EXPECT_EQ(bySelf->text, "Play");

    // Destroyed texts are skipped.
    t.e->scene().destroy(bySelf->gameObject());
    t.e->frame();
    t.loc->LoadLanguage("fr");
    EXPECT_EQ(byKey->text, "<Casse-têtes>");

    // An unknown key shows the missing text between the prefix and suffix.
    s1->key = "nothing";
    s1->LocalizationText();
    EXPECT_EQ(byKey->text, "<Localized text not found>");
}

TEST(Localization, EachLanguageChoosesTheFontsAndStyleOfItsTexts) {
    Tables t({{"en", "k,v\n"}, {"fr", "k,v\n"}, {"ko", "k,v\n"}});
    t.loc->enFont1 = "E1";
    t.loc->enFont2 = "E2";
    t.loc->otherFont = t.loc->baseOtherFont = "Other";
    struct Case {
        const char* lang;
        bool font2, font3, italic;
        const char* font;
        FontStyle style;
    } cases[] = {
        {"en", false, false, false, "E1", FontStyle::Normal},
        {"en", true, false, true, "E2", FontStyle::Normal},
        {"en", false, true, false, "Other", FontStyle::Normal},
        {"fr", false, false, false, "Other", FontStyle::Bold},
        {"fr", true, false, true, "Other", FontStyle::Italic},
        {"ko", false, true, false, "NotoSansCJKkr-Regular", FontStyle::Bold},
        // English after Korean: its third font is its own again, whatever came before.
        {"en", false, true, false, "Other", FontStyle::Normal},
    };
    auto [text, s] = t.text("k");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + (c.font2 ? " font2" : "") + (c.font3 ? " font3" : "") +
                     (c.italic ? " italic" : ""));
        s->isUseFont2 = c.font2;
        s->isUseFont3 = c.font3;
        s->isItalic = c.italic;
        t.loc->LoadLanguage(c.lang);
        EXPECT_EQ(text->font, c.font);
        EXPECT_EQ(text->fontStyle, c.style);
    }
}

TEST(Localization, ATweenedTextWaitsForDoTextAndIsTypedIn) {
    Tables t(Tables::Files{{"en", "k,Hello\n"}});
    auto [text, s] = t.text("old", "k");
    s->isUseTween = true;
    t.loc->LoadLanguage("en");
    EXPECT_EQ(text->text, "old");
    EXPECT_EQ(s->curText, "Hello");
    s->DoText(1.0f);
    t.e->advance(0.5);
    EXPECT_NE(text->text, "Hello");
    t.e->advance(0.6);
    EXPECT_EQ(text->text, "Hello");
}

}  // namespace
}  // namespace velmora::test
