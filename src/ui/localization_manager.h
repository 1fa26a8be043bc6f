// The display language: the current language code, its table of texts and its fonts.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/object.h"

namespace velmora {

class ComponentRegistry;

class LocalizationManager : public ComponentOf<LocalizationManager> {
public:
    static constexpr const char* kTypeName = "LocalizationManager";
    static LocalizationManager* instance;

    std::string currentLanguage = "en";
    std::string enFont1 = "Comfortaa-Bold";
    std::string enFont2 = "Quicksand-Bold";
    std::string otherFont = "NotoSansCJK-Regular";

    void Awake() override;
    void OnDestroy() override;

    // Loads "Language/" + code from the content folder; the table is ready once loaded.
    void LoadLanguage(const std::string& code);
    bool GetIsReady() const { return isReady; }
    // The text for key; the key itself when the table has no such entry.
    std::string GetLocalizedValue(const std::string& key) const;

    bool isReady = false;
    std::map<std::string, std::string> table;
};

// A language table's text: one "key,value" entry a line (LF or CRLF), after an optional UTF-8
// byte-order mark; the value runs to the end of the line. Lines without a comma or with an
// empty key are skipped; a later entry replaces an earlier one of the same key.
std::map<std::string, std::string> parseLanguageTable(std::string_view text);

// Content loader of LocalizationManager.
void registerLocalizationComponents(ComponentRegistry& r);

}  // namespace velmora
