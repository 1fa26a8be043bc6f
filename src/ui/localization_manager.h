// The display language: the loaded table of texts, the fonts of the language, and the texts that
// rewrite themselves when the language changes.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"
#include "platform/routine.h"

namespace velmora {

class ComponentRegistry;
class UiActions;
class Text;

struct LocalizationItem {
    std::string key;
    std::string value;
};

// One item a line of a table file, in file order; a line that gives no entry has an empty key.
struct LocalizationData {
    std::vector<LocalizationItem> items;
};

class LocalizationStaticText;

class LocalizationManager : public ComponentOf<LocalizationManager> {
public:
    static constexpr const char* kTypeName = "LocalizationManager";
    static LocalizationManager* instance;
    static constexpr const char* kFallbackLanguage = "en";

    // Code of the loaded table; empty until one is loaded.
    std::string currentLanguage;
    std::string enFont1 = "Comfortaa-Bold";
    std::string enFont2 = "Quicksand-Bold";
    // The font of every language but English. Loading a language listed in languageFonts puts
    // that language's font here first, so each script gets a face that has its letters.
    std::string otherFont = "Comfortaa-Regular";
    std::map<std::string, std::string> languageFonts;
    // otherFont as the scene gives it: English texts that ask for the third font keep it after a
    // language with its own face was loaded.
    std::string baseOtherFont = otherFont;
    std::vector<Ref<LocalizationStaticText>> localizationStaticTexts;
    std::map<std::string, std::string> localizedText;
    bool isReady = false;
    std::string missingTextString = "Localized text not found";

    void Awake() override;
    void OnDestroy() override;

    // Starts LoadLocalization(path): the table is read at once, the routine then waits for it.
    void LoadLanguage(const std::string& path);
    Routine LoadLocalization(std::string path);
    // Reads "Language/" + fileName from the content folder and rewrites every registered text.
    // A missing or unreadable file leaves the loaded table (and language) as it is; with none
    // loaded yet, the English table is read instead.
    void LoadLocalizedText(const std::string& fileName);
    static LocalizationData ReadDataFromCSV(std::string_view text);
    // Re-localizes every registered text that still exists.
    void UpdateLanguage();
    std::string GetLocalizedValue(const std::string& key) const;
    // For texts drawn by code: the loaded value of `key`, or `fallback` while no table is loaded
    // or the table lacks the key (a code-drawn text never shows the missing-text answer).
    static std::string TextOr(const std::string& key, std::string_view fallback);
    // The font of the non-English texts for a language: its entry in languageFonts, else the
    // scene's otherFont.
    std::string FontOf(const std::string& code) const;
    // Gives a text the font and style of the loaded language, as LocalizationStaticText does
    // with the same three choices; for texts that code writes.
    void StyleText(Text& text, bool isUseFont2 = false, bool isUseFont3 = false, bool isItalic = false) const;
    bool GetIsReady() const { return isReady; }

    void references(RefTable& t) override;
};

// On a text: its key (or, when empty, its own scene text) is looked up in the loaded table.
class LocalizationStaticText : public ComponentOf<LocalizationStaticText> {
public:
    static constexpr const char* kTypeName = "LocalizationStaticText";

    std::string key;
    bool isUseFont2 = false;
    bool isUseFont3 = false;
    bool isItalic = false;
    bool isUseTween = false;
    std::string curText;  // waiting for DoText when isUseTween
    std::string lastString;
    std::string preString;

    void Start() override;
    void LocalizationText();
    // Types curText into the text over `duration` seconds.
    void DoText(float duration);

private:
    bool registered_ = false;
};

// Content loaders of LocalizationManager and LocalizationStaticText.
void registerLocalizationComponents(ComponentRegistry& r);
// "LocalizationStaticText.DoText" (arg: seconds).
void registerLocalizationActions(UiActions& a);

}  // namespace velmora
