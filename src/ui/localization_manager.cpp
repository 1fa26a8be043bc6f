/*
 * Loads a language table from the content folder and pushes its texts and fonts into the scene. A
 * load reads the whole file, parses it into key and value pairs, replaces the map, and then has
 * each registered LocalizationStaticText look itself up again. Texts register themselves in Start,
 * so one that starts after a load localizes itself at once and one that starts before it is
 * reached by the next UpdateLanguage. The static instance links the two types, and isReady tells
 * whether lookups may be made.
 */
#include "ui/localization_manager.h"

#include <fstream>
#include <optional>

#include "platform/bound_actions.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/singleton.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace velmora {

LocalizationManager* LocalizationManager::instance = nullptr;

void LocalizationManager::Awake() {
    claimInstance(this);
}

void LocalizationManager::OnDestroy() {
    releaseInstance(this);
}

void LocalizationManager::LoadLanguage(const std::string& path) {
    engine().routines().start(this, LoadLocalization(path));
}

// The path is taken by value so that the coroutine frame owns it, whatever becomes of the caller's
// string.
Routine LocalizationManager::LoadLocalization(std::string path) {
    LoadLocalizedText(path);
    // isReady stays set after the first successful load, so a later language change passes
    // straight through, even if its own file was not found.
    co_await WaitUntil([this] { return isReady; });
}

namespace {
// The text of a content file, or nullopt (with the reason logged when there is one).
std::optional<std::string> readContentText(Engine& e, const std::string& file) {
    // The code comes from content and from the stored choice: held to the content folder and
    // the content file size.
    const ContentPath cp = e.resources().resolve(file);
    // A refused path is an error and a missing table only a warning; the file is opened only after
    // both checks.
    if (!cp.refused.empty()) {
        log::error("content: " + file + ": " + cp.refused);
        return std::nullopt;
    }
    if (!cp.exists) {
        log::warn("content: " + file + ": no such language table");
        return std::nullopt;
    }
    std::ifstream in(cp.file, std::ios::binary);
    std::string text;
    char buf[1 << 14];
    // The last, partly filled read fails yet still reports its bytes through gcount(). A file of
    // 20000 bytes gives 16384, then 3616, and the next read yields 0 and ends the loop.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<std::size_t>(in.gcount()));
        // Checked while reading, so an oversized file is dropped after at most one buffer beyond
        // the limit instead of being held whole.
        if (text.size() > kMaxContentFileBytes) {
            log::error("content: " + file + ": larger than " + std::to_string(kMaxContentFileBytes >> 20) +
                       " MiB");
            return std::nullopt;
        }
    }
    // The loop always ends on a failed read, and reaching the end of the file is the normal case;
    // bad() singles out a real read error, whose partial text is discarded.
    if (in.bad()) return std::nullopt;
    return text;
}

std::string withoutQuotes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char ch : s)
        if (ch != '"') out += ch;
    return out;
}
}  // namespace

void LocalizationManager::LoadLocalizedText(const std::string& fileName) {
    std::string code = fileName;
    std::optional<std::string> text = readContentText(engine(), "Language/" + code + ".txt");
    // Without a table of its own a language keeps the one loaded; the very first load falls back
    // to English, so no screen shows bare keys.
    if (!text && !isReady && code != kFallbackLanguage) {
        code = kFallbackLanguage;
        text = readContentText(engine(), "Language/" + code + ".txt");
    }
    // Nothing has been changed up to here, which is what leaves the current table, language and
    // font intact when no file could be read.
    if (!text) return;
    localizedText.clear();
    // Lines without a key are skipped, and for a repeated key the later line wins: "play,Go"
    // followed by "play,Start" leaves "Start".
    for (auto& item : ReadDataFromCSV(*text).items)
        if (!item.key.empty()) localizedText.insert_or_assign(std::move(item.key), std::move(item.value));
    // The language, the font and isReady must all be set before UpdateLanguage: the texts return
    // early while isReady is false, and StyleText picks fonts from the other two.
    currentLanguage = code;
    otherFont = FontOf(code);
    isReady = true;
    UpdateLanguage();
}

// Splits at the first comma only: the line play,"Go, now" gives the key play and the value Go,
// now. A quoted value cannot span lines, since each newline ends an item.
LocalizationData LocalizationManager::ReadDataFromCSV(std::string_view text) {
    LocalizationData data;
    // Editors on some systems start a UTF-8 file with a byte-order mark; kept, it would make the
    // first key one nobody asks for.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    bool more = !text.empty();
    while (more) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A final newline leads to one more pass over an empty rest: "a,b" plus a newline gives
        // two items, the second with an empty key. Empty input gives none.
        more = end != std::string_view::npos;
        if (more) text.remove_prefix(end + 1);
        LocalizationItem item;
        const std::size_t comma = line.find(',');
        if (comma != std::string_view::npos) {
            item.key = std::string(line.substr(0, comma));
            // Quotes only ever wrap a value: every one goes, and every comma after the key stays.
            item.value = withoutQuotes(line.substr(comma + 1));
        }
        data.items.push_back(std::move(item));
    }
    return data;
}

void LocalizationManager::UpdateLanguage() {
    for (auto& ref : localizationStaticTexts)
        if (LocalizationStaticText* t = ref.get()) t->LocalizationText();
}

// An entry whose value is empty is returned as it is; only an absent key gives missingTextString.
std::string LocalizationManager::GetLocalizedValue(const std::string& key) const {
    auto it = localizedText.find(key);
    return it == localizedText.end() ? missingTextString : it->second;
}

std::string LocalizationManager::TextOr(const std::string& key, std::string_view fallback) {
    const LocalizationManager* m = instance;
    if (!m || !m->isReady) return std::string(fallback);
    auto it = m->localizedText.find(key);
    // Unlike GetLocalizedValue, an empty value counts as absent here and gives the fallback.
    return it == m->localizedText.end() || it->second.empty() ? std::string(fallback) : it->second;
}

std::string LocalizationManager::FontOf(const std::string& code) const {
    auto it = languageFonts.find(code);
    // Uses baseOtherFont because otherFont may still hold the face of the language loaded before.
    return it == languageFonts.end() ? baseOtherFont : it->second;
}

void LocalizationManager::StyleText(Text& text, bool isUseFont2, bool isUseFont3, bool isItalic) const {
    // In English isUseFont2 wins over isUseFont3 and isItalic has no effect. In other languages
    // the font flags are ignored, and a text is bold unless it is italic.
    if (currentLanguage == "en") {
        text.font = isUseFont2 ? enFont2 : isUseFont3 ? otherFont : enFont1;
        text.fontStyle = FontStyle::Normal;
    } else {
        text.font = otherFont;
        text.fontStyle = isItalic ? FontStyle::Italic : FontStyle::Bold;
    }
}

void LocalizationManager::references(RefTable& t) {
    t.ref("localizationStaticTexts", localizationStaticTexts);
}

void LocalizationStaticText::Start() {
    LocalizationManager* m = LocalizationManager::instance;
    // The flag keeps a repeated Start from listing the text twice.
    if (m && !registered_) {
        m->localizationStaticTexts.emplace_back(this);
        registered_ = true;
    }
    LocalizationText();
}

void LocalizationStaticText::LocalizationText() {
    Text* text = gameObject()->getComponent<Text>();
    if (!text) return;
    // A text keyed by its own scene content keeps that content as its key: once localized, its
    // text is the value, which is no key of any other table.
    if (key.empty()) key = text->text;
    LocalizationManager* m = LocalizationManager::instance;
    // This return comes after the key is captured, so a text met before any table is loaded
    // already remembers its scene content as its key.
    if (!m || !m->GetIsReady()) return;
    const std::string value = preString + m->GetLocalizedValue(key) + lastString;
    // With isUseTween the value waits in curText and the text on screen stays unchanged until
    // DoText; the font and style below are applied at once in both cases.
    if (isUseTween)
        curText = value;
    else
        text->text = value;
    m->StyleText(*text, isUseFont2, isUseFont3, isItalic);
}

void LocalizationStaticText::DoText(float duration) {
    Text* text = gameObject()->getComponent<Text>();
    if (!text) return;
    // Typed over whatever the text shows, code point by code point (the tween keeps UTF-8 whole).
    Ref<Text> ref = text;
    // The tween can outlast the text, so both callbacks go through the Ref and check it on each
    // call.
    engine().tweens().text([ref] { return ref ? ref->text : std::string(); },
                           [ref](std::string s) {
                               if (ref) ref->text = std::move(s);
                           },
                           curText, duration);
}

void registerLocalizationComponents(ComponentRegistry& r) {
    r.add<LocalizationManager>([](Component& c, const nlohmann::json& j, LoadContext&) {
        auto& l = static_cast<LocalizationManager&>(c);
        l.currentLanguage = jsonValue(j, "currentLanguage", l.currentLanguage);
        l.enFont1 = jsonValue(j, "enFont1", l.enFont1);
        l.enFont2 = jsonValue(j, "enFont2", l.enFont2);
        l.otherFont = jsonValue(j, "otherFont", l.otherFont);
        // Must follow the read of otherFont, or the base would stay at the built-in default
        // instead of the scene's font.
        l.baseOtherFont = l.otherFont;
        l.missingTextString = jsonValue(j, "missingTextString", l.missingTextString);
        // Anything but an object is ignored, and so are entries that are not strings; those
        // languages then use baseOtherFont.
        if (auto it = j.find("languageFonts"); it != j.end() && it->is_object())
            for (auto& [code, font] : it->items())
                if (font.is_string()) l.languageFonts[code] = font.get<std::string>();
    });
    r.add<LocalizationStaticText>([](Component& c, const nlohmann::json& j, LoadContext&) {
        auto& t = static_cast<LocalizationStaticText&>(c);
        t.key = jsonValue(j, "key", t.key);
        t.isUseFont2 = jsonValue(j, "isUseFont2", t.isUseFont2);
        t.isUseFont3 = jsonValue(j, "isUseFont3", t.isUseFont3);
        t.isItalic = jsonValue(j, "isItalic", t.isItalic);
        t.isUseTween = jsonValue(j, "isUseTween", t.isUseTween);
        t.preString = jsonValue(j, "preString", t.preString);
        t.lastString = jsonValue(j, "lastString", t.lastString);
    });
}

void registerLocalizationActions(UiActions& a) {
    a.add<LocalizationStaticText>("DoText",
                                  std::function<void(LocalizationStaticText&, const nlohmann::json&)>(
                                      [](LocalizationStaticText& t, const nlohmann::json& arg) {
                                          // An argument that is not a number gives a duration of
                                          // one second.
                                          t.DoText(arg.is_number() ? arg.get<float>() : 1.0f);
                                      }));
}

}  // namespace velmora
