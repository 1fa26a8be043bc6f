// Start-up of the game: first-start defaults, the catalogue, the finished-picture atlas; the
// title screen's Play button.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"
#include "platform/routine.h"

namespace velmora {

class ComponentRegistry;
class Engine;
class UiActions;

class PlayManagerScript;
class ChapterScript;

class GameInit : public ComponentOf<GameInit> {
public:
    static constexpr const char* kTypeName = "GameInit";
    static GameInit* instance;
    // Set by the rewards layer: the activity tracking of each start, which ends by starting the
    // played-time reports. Unset, a start only starts those reports.
    static void (*trackActivity)(Engine&);

    Ref<PlayManagerScript> playManager;  // null: the single instance
    Ref<ChapterScript> cs;
    ObjectHandle titleScreen;
    // The result atlas has been attached to the catalogue.
    bool resultAtlasLoaded = false;
    // The picture last shown on the picture panel (-1: none yet).
    int shownPicture = -1;

    // The display languages, in the order of the language picker.
    std::array<std::string, 12> langs{"en",    "vn", "ko", "fr",  "ge", "po",
                                      "spain", "jp", "ru", "cns", "pl", "tk"};
    int curLang = 0;                // index in langs
    ObjectHandle btnNext, btnBack;  // the picker's arrows
    // Selected and unselected look of each language button; a selected look's name holds "_" and
    // its language code.
    std::vector<ObjectHandle> btnLangsOn, btnLangsOff;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    // Going to the background saves the preference store.
    void OnApplicationPause(bool paused) override;
    // Loads "resultatlas" and attaches every level's finished picture.
    Routine IELoadResultAtlas();

    // The Play button of the title screen: the first press ever starts the first level, later
    // presses open the chapter screen.
    void Play();

    // Piece collection: the claim records (the pieces themselves come with the picture room).
    // One piece for the current level: records GIFT_CLAIMED_LV for it, or hands over to the
    // daily gift when today's three daily puzzles are solved.
    void ClaimPiece();
    // The three-piece gift of today's daily puzzles: records GIFT_READY.
    void ClaimDailyPiece();
    // Shows picture `index` on the picture panel.
    void UpdatePicture(int index);

    // The language buttons: "LoadLanguage" with a code stores and loads it.
    void LoadLanguage(const std::string& langLoading);
    // The arrows: the next or previous language of langs, stopping at either end.
    void NextLanguage();
    void BackLanguage();
    // Shows the selected look of the language button of `code`, the unselected look of the rest.
    void UpdateLanguageButtons(const std::string& code);
    // The buttons of the language curLang (the arrows leave the buttons to this).
    void ShowCurrentLanguage();

    void references(RefTable& t) override;

private:
    // The first start's language comes from the system language; later ones from the store.
    void ChooseStartLanguage();
    void StoreAndLoad(const std::string& code);
};

// The index in GameInit::langs for the system's language: a language code of the game itself,
// or a locale such as "ko_KR.UTF-8", "pt_BR", "zh-Hans-CN". Chinese counts as simplified unless
// its region or script says traditional. Nullopt for any other language.
std::optional<int> languageIndexForSystem(std::string_view systemLanguage);

// Content loader of GameInit.
void registerGameInitComponents(ComponentRegistry& r);
// On any object: "LoadLanguage" (arg: the code), "NextLanguage", "BackLanguage",
// "ShowCurrentLanguage".
void registerGameInitActions(UiActions& a);

}  // namespace velmora
