#include "ui/localization_manager.h"

#include <fstream>

#include "platform/engine.h"
#include "platform/resources.h"
#include "platform/singleton.h"

namespace velmora {

LocalizationManager* LocalizationManager::instance = nullptr;

void LocalizationManager::Awake() {
    if (!claimInstance(this)) return;
    LoadLanguage(currentLanguage);
}

void LocalizationManager::OnDestroy() { releaseInstance(this); }

void LocalizationManager::LoadLanguage(const std::string& code) {
    currentLanguage = code;
    table.clear();
    isReady = false;
    // One "key,value" entry a line; the value runs to the end of the line.
    std::ifstream in(engine().resources().path("Language/" + code + ".txt"));
    if (!in) return;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto comma = line.find(',');
        if (comma == std::string::npos || comma == 0) continue;
        table[line.substr(0, comma)] = line.substr(comma + 1);
    }
    isReady = true;
}

std::string LocalizationManager::GetLocalizedValue(const std::string& key) const {
    auto it = table.find(key);
    return it == table.end() ? key : it->second;
}

void registerLocalizationComponents(ComponentRegistry& r) {
    r.add<LocalizationManager>([](Component& c, const nlohmann::json& j, LoadContext&) {
        auto& l = static_cast<LocalizationManager&>(c);
        l.currentLanguage = jsonValue(j, "currentLanguage", l.currentLanguage);
        l.enFont1 = jsonValue(j, "enFont1", l.enFont1);
        l.enFont2 = jsonValue(j, "enFont2", l.enFont2);
        l.otherFont = jsonValue(j, "otherFont", l.otherFont);
    });
}

}  // namespace velmora
