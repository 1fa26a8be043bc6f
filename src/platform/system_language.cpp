#include "platform/system_language.h"

#include <cstdlib>

namespace velmora {

std::string systemLanguageFromEnvironment(const std::function<const char*(const char*)>& get) {
    auto read = [&](const char* name) -> std::string {
        const char* v = get ? get(name) : std::getenv(name);
        return v ? std::string(v) : std::string();
    };
    // LANGUAGE is a priority list ("pt_BR:pt:en"); the user's first choice is what counts.
    std::string language = read("LANGUAGE");
    language = language.substr(0, language.find(':'));
    if (!language.empty()) return language;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string v = read(name);
        if (!v.empty()) return v;
    }
    return {};
}

}  // namespace velmora
