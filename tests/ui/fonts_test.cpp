// Every language's texts in the fonts the game picks for that language: counts the characters
// each font lacks, which would show as empty boxes (or in a stray fallback face).
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include "backend/sdl/text.h"
#include "flow/game_init.h"
#include "platform/ui.h"
#include "support/game_fixture.h"
#include "ui/localization_manager.h"

namespace velmora::test {
namespace {

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<char32_t> codePoints(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        char32_t cp = extra ? (b & (0x3F >> extra)) : b;
        ++i;
        for (int k = 0; k < extra && i < s.size(); ++k, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        out.push_back(cp);
    }
    return out;
}

// The texts a language shows: each table's values (the game's own tables, and the sample
// sentences of each language's letters kept beside this test).
std::map<std::string, std::vector<std::string>> textsByLanguage() {
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& f :
         std::filesystem::directory_iterator(std::string(VELMORA_CONTENT_DIR) + "/Language")) {
        if (f.path().extension() != ".txt") continue;
        for (const auto& item : LocalizationManager::ReadDataFromCSV(readFile(f.path())).items)
            if (!item.key.empty()) out[f.path().stem().string()].push_back(item.value);
    }
    const std::string samples = readFile(std::string(VELMORA_TESTS_DIR) + "/ui/glyph_samples.txt");
    for (const auto& item : LocalizationManager::ReadDataFromCSV(samples).items)
        if (!item.key.empty()) out[item.key].push_back(item.value);
    return out;
}

class Fonts : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(TTF_Init(), 0) << TTF_GetError(); }
    void TearDown() override {
        for (auto& [k, f] : open_)
            if (f) TTF_CloseFont(f);
        TTF_Quit();
    }
    // The characters of `texts` the named font lacks (spaces and controls aside).
    std::set<char32_t> missing(const std::string& fontName, const std::vector<std::string>& texts) {
        const sdl::FontFile file = sdl::resolveFont(fontName);
        TTF_Font*& f = open_[file.path + "#" + std::to_string(file.index)];
        if (!f) f = TTF_OpenFontIndex(file.path.c_str(), 24, file.index);
        EXPECT_NE(f, nullptr) << fontName << ": " << file.path;
        std::set<char32_t> out;
        if (!f) return out;
        for (const auto& t : texts)
            for (char32_t cp : codePoints(t))
                if (cp > 0x20 && !TTF_GlyphIsProvided32(f, cp)) out.insert(cp);
        return out;
    }
    std::map<std::string, TTF_Font*> open_;
};

std::string hexList(const std::set<char32_t>& cps) {
    std::ostringstream s;
    for (char32_t c : cps) s << " U+" << std::hex << std::uppercase << static_cast<unsigned>(c);
    return s.str();
}

TEST_F(Fonts, EveryLanguagesTextsHaveEveryGlyphInTheFontsThatLanguageUses) {
    Game g;
    LocalizationManager& loc = *LocalizationManager::instance;
    const auto texts = textsByLanguage();
    for (const std::string& code : GameInit::instance->langs) {
        SCOPED_TRACE(code);
        auto it = texts.find(code);
        if (it == texts.end()) continue;
        // English texts use either English font or the third one; every other language uses
        // its own font (the scene's per-language choice).
        std::vector<std::string> fonts;
        if (code == "en") {
            fonts = {loc.enFont1, loc.enFont2, loc.otherFont};
        } else {
            auto f = loc.languageFonts.find(code);
            ASSERT_NE(f, loc.languageFonts.end()) << "no font chosen for " << code;
            fonts = {f->second};
        }
        for (const auto& font : fonts) {
            const auto lacking = missing(font, it->second);
            EXPECT_TRUE(lacking.empty()) << font << " lacks" << hexList(lacking);
        }
    }
    // Every language but English has texts to check.
    for (const std::string& code : GameInit::instance->langs) EXPECT_TRUE(texts.count(code)) << code;
}

TEST_F(Fonts, TheLanguagePickerShowsEachLanguagesNameInAFontThatHasIt) {
    Game g;
    for (auto& on : GameInit::instance->btnLangsOn) {
        ASSERT_TRUE(on);
        std::vector<Text*> names;
        on->getComponentsInChildren<Text>(names);
        ASSERT_EQ(names.size(), 1u) << on->name();
        const auto lacking = missing(names[0]->font, {names[0]->text});
        EXPECT_TRUE(lacking.empty()) << on->name() << " " << names[0]->font << " lacks" << hexList(lacking);
    }
}

// The level's keyword on the play screen: in each language of another script it is drawn in a
// face that has its letters, and English gets its own faces back after such a language.
TEST_F(Fonts, TheLevelKeywordIsDrawnInAFaceOfTheLanguagesScript) {
    Game g;
    LocalizationManager& loc = *LocalizationManager::instance;
    const std::string latin = loc.otherFont;
    for (const char* code : {"jp", "ko", "cns", "ru", "vn"}) {
        SCOPED_TRACE(code);
        loc.LoadLocalizedText(code);
        ASSERT_EQ(loc.currentLanguage, code);
        g.load(1, 1);
        g.frames(1);
        Text* kw = g.pm().keyWord.get();
        ASSERT_NE(kw, nullptr);
        EXPECT_NE(kw->text, loc.missingTextString);
        EXPECT_EQ(kw->text, loc.GetLocalizedValue(g.pm().levelScriptCur->keyWord));
        EXPECT_EQ(kw->fontStyle, FontStyle::Italic);
        const auto lacking = missing(kw->font, {kw->text});
        EXPECT_TRUE(lacking.empty()) << kw->text << " in " << kw->font << " lacks" << hexList(lacking);
    }
    loc.LoadLocalizedText("en");
    EXPECT_EQ(loc.otherFont, latin) << "English texts that ask for the third face";
    g.load(1, 1);
    g.frames(1);
    EXPECT_EQ(g.pm().keyWord->font, loc.enFont2);
}

// The check itself: a Latin face lacks Japanese, so a wrong choice would be caught.
TEST_F(Fonts, ALatinFaceIsCaughtLackingAnotherScript) {
    EXPECT_FALSE(missing("Quicksand-Bold", {"Русский"}).empty());
    EXPECT_FALSE(missing("Comfortaa-Bold", {"日本語"}).empty());
    EXPECT_TRUE(missing("NotoSansCJKjp-Regular", {"日本語"}).empty());
}

}  // namespace
}  // namespace velmora::test
