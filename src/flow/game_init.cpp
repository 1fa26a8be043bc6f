/*
 * Brings the game from launch to its title screen and runs the language picker. Awake claims the
 * single instance, fills in missing preferences, settles the language, readies the catalogue and
 * queues the atlas load; Start, which relies on that, reports the activity and shows the owned
 * pieces. The picker's position curLang and the code in the preference store carry the language
 * between the start, the arrows and the buttons. The functions at the end connect the component to
 * content data and to named button actions.
 */
#include "flow/game_init.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "core/level_script.h"
#include "core/play_manager.h"
#include "flow/level_flow.h"
#include "flow/level_screen.h"
#include "platform/bound_actions.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/singleton.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "services/bridge.h"
#include "state/catalogue.h"
#include "state/global_var.h"
#include "state/global_var_define.h"
#include "ui/localization_manager.h"
#include "ui/scroll_view_manager.h"
#include "ui/ui_manager.h"

namespace velmora {

GameInit* GameInit::instance = nullptr;
// Read in Start, so it has to be set before GameInit starts; setting it later has no effect on
// that start.
void (*GameInit::trackActivity)(Engine&) = nullptr;

// A component that fails to claim the instance stops at once, so a duplicate neither touches the
// preferences nor starts a second atlas load.
void GameInit::Awake() {
    if (!claimInstance(this)) return;
    PrefStore& prefs = engine().prefs();
    InitPieces();
    // First-start defaults.
    if (!prefs.hasKey(GlobalVarDefine::HEART_AMOUNT))
        prefs.setInt(GlobalVarDefine::HEART_AMOUNT, GlobalVarDefine::HEART_FULL);
    // Defaults depend on the key being absent, not on its value: a player who has used up the
    // hints has a stored 0 and does not get a new one at the next start.
    if (!prefs.hasKey(GlobalVarDefine::HINT_AMOUNT)) prefs.setInt(GlobalVarDefine::HINT_AMOUNT, 1);
    if (!prefs.hasKey(GlobalVarDefine::IS_REMOVEADS_PRESSED))
        prefs.setInt(GlobalVarDefine::IS_REMOVEADS_PRESSED, 0);
    // Read after the default is written, so the global holds 0 on a first start and the stored
    // value on later ones.
    GlobalVar::isRemoveAdsPressed = prefs.getInt(GlobalVarDefine::IS_REMOVEADS_PRESSED);
    ChooseStartLanguage();
    // The catalogue, before any screen is shown.
    if (cs) {
        cs->setStore(&prefs);
        cs->InitChapter();
        cs->ReadDefaultLevelJson();
    }
    engine().routines().start(this, IELoadResultAtlas());
}

void GameInit::Start() {
    // Once per app start: the activity count, then the played-time milestones count from here.
    if (instance != this) return;
    // One or the other, not both: trackActivity itself ends by starting the played-time reports,
    // so calling the bridge as well would start them twice.
    if (trackActivity)
        trackActivity(engine());
    else if (Bridge::instance)
        Bridge::instance->LoggingPlayedTime();
    // The room shows the stored collection from its first opening, not only after a grant.
    LayoutPieceObjs();
    UpdatePieceObj();
}

void GameInit::OnDestroy() {
    releaseInstance(this);
}

void GameInit::OnApplicationPause(bool paused) {
    if (paused) engine().prefs().save();
}

Routine GameInit::IELoadResultAtlas() {
    // The atlas is read on the next frame so start-up is not held up by it.
    co_await NextFrame();
    AttachResultSprites(engine().resources().loadAtlas("resultatlas"));
    // Raised after the attach call has returned, so code that sees true can count on that step
    // being done.
    resultAtlasLoaded = true;
}

// Whether IS_SAVE_CHAPTER_KEY exists decides between the chapter screen and the first level. The 0
// stored at the end is just a marker; its value is not looked at here.
void GameInit::Play() {
    PrefStore& prefs = engine().prefs();
    LevelFlow* flow = LevelFlow::instance;
    if (prefs.hasKey(GlobalVarDefine::IS_SAVE_CHAPTER_KEY)) {
        // A returning player sees the screen a little longer before its first popup.
        ChapterScript* c = cs ? cs.get() : nullptr;
        // The scene's own reference comes first, then the controller's; with neither, the loading
        // time is left as it is.
        if (!c && PlayManagerScript::instance) c = PlayManagerScript::instance->cs.get();
        if (c) c->timeLoading = 1.0f;
        if (flow && flow->canvasChapter) flow->canvasChapter->setActive(true);
        setActive(titleScreen.get(), false);
        return;
    }
    if (flow) flow->LoadGameTutorial();
    prefs.setInt(GlobalVarDefine::IS_SAVE_CHAPTER_KEY, 0);
}

// Tries the game's own codes exactly, then reads the text as a locale. "pt_BR" fails the first
// pass, becomes "pt_br", splits into "pt" and "_br", and gives 5, which is "po" in langs.
std::optional<int> languageIndexForSystem(std::string_view sys) {
    // Must keep the order of GameInit::langs, because the position found here is used as an index
    // into it.
    static constexpr std::array<std::string_view, 12> kCodes{"en",    "vn", "ko", "fr",  "ge", "po",
                                                             "spain", "jp", "ru", "cns", "pl", "tk"};
    for (std::size_t i = 0; i < kCodes.size(); ++i)
        if (sys == kCodes[i]) return static_cast<int>(i);
    std::string s;
    // The cast matters: tolower is undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
    for (char c : sys) s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // "ll_RR.charset@modifier" or "ll-Script-RR": the language, then what follows it.
    const std::size_t cut = s.find_first_of("_-.@");
    const std::string lang = s.substr(0, cut);
    // Keeps the separator, which the region checks below need. Without a separator it stays empty,
    // as substr would throw if given npos.
    const std::string rest = cut == std::string::npos ? std::string() : s.substr(cut);
    static constexpr std::pair<std::string_view, int> kIso[] = {{"en", 0}, {"vi", 1}, {"ko", 2},  {"fr", 3},
                                                                {"de", 4}, {"pt", 5}, {"es", 6},  {"ja", 7},
                                                                {"ru", 8}, {"zh", 9}, {"pl", 10}, {"tr", 11}};
    for (auto [iso, index] : kIso) {
        if (lang != iso) continue;
        // "zh_TW.UTF-8" leaves "_tw.utf-8" and gives no index. "zh-Hans-HK" contains "-hk" too,
        // but its "hans" outweighs the region, so it gives 9.
        if (iso == "zh") {
            // Traditional Chinese is another written language than the simplified table.
            for (std::string_view trad : {"hant", "_tw", "-tw", "_hk", "-hk", "_mo", "-mo"})
                if (rest.find(trad) != std::string::npos && rest.find("hans") == std::string::npos)
                    return std::nullopt;
        }
        return index;
    }
    return std::nullopt;
}

// A stored choice wins over the system language. A system language that is supported is stored at
// once, so later starts no longer ask the system.
void GameInit::ChooseStartLanguage() {
    PrefStore& prefs = engine().prefs();
    std::string code;
    if (prefs.hasKey(GlobalVarDefine::CURRENT_LANGUAGE)) {
        code = prefs.getString(GlobalVarDefine::CURRENT_LANGUAGE);
        auto it = std::find(langs.begin(), langs.end(), code);
        if (it != langs.end()) curLang = static_cast<int>(it - langs.begin());
    } else if (auto index = languageIndexForSystem(engine().config().systemLanguage)) {
        curLang = *index;
        code = langs[static_cast<std::size_t>(curLang)];
        prefs.setString(GlobalVarDefine::CURRENT_LANGUAGE, code);
    } else {
        // English is used but not stored, so the next start looks at the system language again.
        code = "en";
    }
    // An arrow that leads nowhere from the start language is not shown.
    if (curLang == 0) setActive(btnBack.get(), false);
    // With twelve languages this is index 11, "tk".
    if (curLang == static_cast<int>(langs.size()) - 1) setActive(btnNext.get(), false);
    UpdateLanguageButtons(code);
    if (LocalizationManager::instance) LocalizationManager::instance->LoadLanguage(code);
}

void GameInit::UpdateLanguageButtons(const std::string& code) {
    // The underscore keeps a short code from matching inside a word, as "en" would in "open".
    const std::string mark = "_" + code;
    for (std::size_t i = 0; i < btnLangsOn.size(); ++i) {
        GameObject* on = btnLangsOn[i].get();
        // The two lists are paired by index; a shorter unselected list gives null here instead of
        // reading past its end.
        GameObject* off = i < btnLangsOff.size() ? btnLangsOff[i].get() : nullptr;
        const bool selected = on && on->name().find(mark) != std::string::npos;
        setActive(on, selected);
        setActive(off, !selected);
    }
}

// curLang is public, so it is clamped before indexing: 12 would show the buttons of index 11.
void GameInit::ShowCurrentLanguage() {
    UpdateLanguageButtons(
        langs[static_cast<std::size_t>(std::clamp(curLang, 0, static_cast<int>(langs.size()) - 1))]);
}

// Shared by the arrows and the language buttons. It leaves the buttons' look alone, which lets the
// arrows change language without redrawing them.
void GameInit::StoreAndLoad(const std::string& code) {
    engine().prefs().setString(GlobalVarDefine::CURRENT_LANGUAGE, code);
    if (LocalizationManager::instance) LocalizationManager::instance->LoadLanguage(code);
}

void GameInit::LoadLanguage(const std::string& langLoading) {
    StoreAndLoad(langLoading);
    UpdateLanguageButtons(langLoading);
}

namespace {
// An arrow at the end of the list: back to its plain look (a press tween may have left it
// tinted or scaled), then hidden.
void retireArrow(GameObject* arrow) {
    if (!arrow) return;
    if (auto* img = arrow->getComponent<Image>()) img->setColor(Color::white());
    arrow->setLocalScale({1, 1, 1});
    arrow->setActive(false);
}
// An arrow already showing is left alone, so stepping through the middle of the list does not
// replay its "enable" tween.
void reviveArrow(GameObject* arrow) {
    if (!arrow || arrow->activeSelf()) return;
    arrow->setActive(true);
    TweenAnimation::RestartById(arrow, "enable");
}
}  // namespace

// At the last language it returns before anything is stored or loaded. From 10 it moves to 11,
// hides the next arrow and stores "tk"; from 0 it moves to 1 and brings the back arrow in.
void GameInit::NextLanguage() {
    const int last = static_cast<int>(langs.size()) - 1;
    if (curLang >= last) return;
    ++curLang;
    if (curLang == last) retireArrow(btnNext.get());
    reviveArrow(btnBack.get());
    StoreAndLoad(langs[static_cast<std::size_t>(curLang)]);
}

// Mirror of NextLanguage: from 1 it moves to 0 and hides the back arrow, from 11 to 10 it brings
// the next arrow in again.
void GameInit::BackLanguage() {
    if (curLang <= 0) return;
    --curLang;
    if (curLang == 0) retireArrow(btnBack.get());
    reviveArrow(btnNext.get());
    StoreAndLoad(langs[static_cast<std::size_t>(curLang)]);
}

// pieceAtlas and piecePlaces are plain text, not references, so the loader in
// registerGameInitComponents reads them.
void GameInit::references(RefTable& t) {
    t.ref("playManager", playManager);
    t.ref("cs", cs);
    t.ref("titleScreen", titleScreen);
    t.ref("btnNext", btnNext);
    t.ref("btnBack", btnBack);
    t.ref("btnLangsOn", btnLangsOn);
    t.ref("btnLangsOff", btnLangsOff);
    t.ref("pieceReward", pieceReward);
    t.ref("highlightPiece", highlightPiece);
    t.ref("highlight3Piece", highlight3Piece);
    t.ref("pieceObjs", pieceObjs);
    t.ref("scrollViewManagerPictures", scrollViewManagerPictures);
    t.ref("pieceRewardDaily", pieceRewardDaily);
    t.ref("onPiece", onPiece);
    t.ref("pictures", pictures);
    t.ref("pictureCounts", pictureCounts);
    t.ref("piecePictureFrame", piecePictureFrame);
    t.ref("piecePictureSlots", piecePictureSlots);
}

void registerGameInitComponents(ComponentRegistry& r) {
    r.add<GameInit>([](Component& c, const nlohmann::json& j, LoadContext&) {
        auto& g = static_cast<GameInit&>(c);
        // Atlas names: the reference table has no kind for a whole atlas.
        if (const auto& list = jsonMember(j, "pieceAtlas"); !list.is_null()) {
            jsonExpect(list, JsonKind::Array);
            // The content's list replaces the current one, and its order is the lookup order for
            // piece sprites. A missing member leaves the list untouched.
            g.pieceAtlas.clear();
            for (const auto& a : list) {
                jsonExpect(a, JsonKind::Text);
                g.pieceAtlas.push_back(a.get<std::string>());
            }
        }
        // The current value is the fallback, so content without this member keeps the default
        // path.
        g.piecePlaces = jsonValue(j, "piecePlaces", g.piecePlaces);
    });
    r.add<ChapterScript>([](Component&, const nlohmann::json&, LoadContext&) {});
}

void registerGameInitActions(UiActions& a) {
    // On any object (the settings screen lives in a scene file of its own): GameInit's instance.
    using G = GameInit;
    bound::onInstance<G>(a, "NextLanguage",
                         [](G& g, GameObject&, const nlohmann::json&) { g.NextLanguage(); });
    bound::onInstance<G>(a, "BackLanguage",
                         [](G& g, GameObject&, const nlohmann::json&) { g.BackLanguage(); });
    bound::onInstance<G>(a, "ShowCurrentLanguage",
                         [](G& g, GameObject&, const nlohmann::json&) { g.ShowCurrentLanguage(); });
    // The piece grants bound in the scene (the scene's own buttons and test scripts).
    bound::onInstance<G>(a, "ClaimPiece", [](G& g, GameObject&, const nlohmann::json&) { g.ClaimPiece(); });
    bound::onInstance<G>(a, "ClaimPieces", [](G& g, GameObject&, const nlohmann::json& arg) {
        // An argument that is missing or not a whole number counts as 3.
        g.ClaimPieces(arg.is_number_integer() ? arg.get<int>() : 3);
    });
    bound::onInstance<G>(a, "LoadLanguage", [](G& g, GameObject&, const nlohmann::json& arg) {
        // Anything but text is ignored, so a wrongly bound button cannot overwrite the stored
        // language.
        if (arg.is_string()) g.LoadLanguage(arg.get<std::string>());
    });
}

}  // namespace velmora
