#include "ui/localization_manager.h"

#include <fstream>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/singleton.h"

namespace velmora {

LocalizationManager* LocalizationManager::instance = nullptr;

void LocalizationManager::Awake() {
    if (!claimInstance(this)) return;
    LoadLanguage(currentLanguage);
}

void LocalizationManager::OnDestroy() {
    releaseInstance(this);
}

void LocalizationManager::LoadLanguage(const std::string& code) {
    currentLanguage = code;
    table.clear();
    isReady = false;
    // The code comes from content: held to the content folder and the content file size.
    const std::string file = "Language/" + code + ".txt";
    const ContentPath cp = engine().resources().resolve(file);
    if (!cp.refused.empty()) {
        log::error("content: " + file + ": " + cp.refused);
        return;
    }
    if (!cp.exists) return;
    std::ifstream in(cp.file, std::ios::binary);
    std::string text;
    char buf[1 << 14];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxContentFileBytes) {
            log::error("content: " + file + ": larger than " + std::to_string(kMaxContentFileBytes >> 20) +
                       " MiB");
            return;
        }
    }
    if (in.bad()) return;
    table = parseLanguageTable(text);
    isReady = true;
}

std::map<std::string, std::string> parseLanguageTable(std::string_view text) {
    std::map<std::string, std::string> out;
    // Editors on some systems start a UTF-8 file with a byte-order mark; it is no part of a key.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t comma = line.find(',');
        if (comma == std::string_view::npos || comma == 0) continue;
        out.insert_or_assign(std::string(line.substr(0, comma)), std::string(line.substr(comma + 1)));
    }
    return out;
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
