// The level flow: the curtain, starting, leaving and resetting levels, the template lookup, the
// win popup and what follows a win (the next level, chapter or daily puzzle, the new-chapter
// celebration), and the trial levels.
//
// One component beside the game-play controller (PlayManagerScript) on the same object; it
// drives the controller's level but owns none of its puzzle state. It registers the
// controller's hooks when it wakes (a level started, a level won, the win sequence ended) and
// clears them when it goes. Its operations are bound to buttons in the scene under their own
// names ("LoadNextLV", "GoHome", ...).
//
// Defined in:
//   level_loader.cpp  the curtain, level starts, template lookup, leaving, trials, the reset
//   win_popup.cpp     the win popup, the new-chapter celebration, the next level
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "flow/level_loader.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/sprite.h"

namespace velmora {

class AudioSource;
class ComponentRegistry;
class GameInit;
class Image;
class LevelScreen;
class LevelScript;
class LifeTimePuzzle;
class PlayManagerScript;
class SkeletonAnimation;
class TweenAnimation;
class UiActions;

class LevelFlow : public ComponentOf<LevelFlow> {
public:
    static constexpr const char* kTypeName = "LevelFlow";
    static LevelFlow* instance;

    // Scene references.
    Image* imageTransition = nullptr;  // full-screen curtain
    GameObject* panelPause = nullptr;
    GameObject* utilityWinBtn = nullptr;
    AudioSource* musicSource = nullptr;
    std::string musicGamePlay;  // clip names
    std::string musicMainMenu;
    std::string musicNewLv;
    LevelScreen* levelScreen = nullptr;  // the selection screen enabled last
    GameObject* lvPanelCanvas = nullptr;
    GameObject* pnDailyLvScreen = nullptr;
    GameObject* canvasChapter = nullptr;
    GameObject* SelectLvHeartBarEffect = nullptr;
    LifeTimePuzzle* lifeTimePuzzle = nullptr;  // the daily puzzle's clock on the play screen
    float timeReset = 0.5f;
    Image* imageResult = nullptr;
    GameObject* panelChristmas = nullptr;
    GameObject* panelAnimal = nullptr;
    GameObject* panelVehicle = nullptr;
    GameObject* panelPiece = nullptr;
    GameObject* panelPicture = nullptr;
    GameObject* pnRate = nullptr;
    GameInit* gameInit = nullptr;
    GameObject* effUnlockChapter = nullptr;
    SkeletonAnimation* bannerNewChapter = nullptr;
    SkeletonAnimation* bannerLight = nullptr;
    Image* imgNewChapter = nullptr;
    std::vector<SpriteRef> sptChapter;  // one picture per chapter index
    GameObject* rectAnchor1 = nullptr;
    GameObject* rectAnchor2 = nullptr;
    TweenAnimation* lightRun = nullptr;
    std::string clipNewChapter;
    GameObject* Win_ReduceHeartEffect = nullptr;

    // Run-time state.
    std::vector<AssetBundleLoaded> assetbundleList;
    std::shared_ptr<AssetBundle> assetBundleExtentChapter;
    int curchapterdown = 0;
    int curlvdown = 0;
    // Chapter index of the chapter celebrated last.
    int newChapter = 0;
    // A level start, a next level or a return to the menus is under way: from the press until
    // the screen has changed behind the curtain. Further presses of those buttons do nothing.
    bool isChangingLevel = false;

    // The controller this flow drives (the one on its object, else the single instance).
    PlayManagerScript& pm() const;

    void ShowTransition();
    void LoadGameUseHeart(GameObject* btn);
    void LoadGame(GameObject* btn);
    Routine WaitForLoadGamePLay(float time, GameObject* panelLevel, int lv);
    void LoadLv(int chapter, int lv);
    Routine WaitForLoadLv(int chapter, int lv);
    // The template lookup (see flow/level_loader.h) for chapter number C and level number L;
    // `result` is the template or null. usePackBundle false skips step 2 (trial levels).
    Routine FindLvTemplate(int chapter, int lv, GameObject*& result, bool usePackBundle = true);
    // Steps 1 to 3 of the lookup, without the download; `final` says the lookup ends here.
    GameObject* FindLvTemplateNoDownload(int chapter, int lv, bool usePackBundle, bool& final);
    // Creates the level from a template at the scene root (the game-play root when set), its
    // chapter and level numbers set before its set-up runs.
    GameObject* CreateLvObject(GameObject* tmpl, int chapter, int lv);
    Routine DownLoadChapter(int chapter, int lv);
    void GoHome(GameObject* panelActive);
    Routine WaitForGoHome(float time, GameObject* panelActive);
    void DestroyGamePlay();
    void Refresh();
    Routine WaitForReset(float time);
    void LoadGameTutorial();
    void GoHomeTrial();
    Routine WaitForGoHomeTrial(float time);
    Routine WairForLoadNextTrial(float time);

    void ShowWinPopup();
    Routine DelayNewchapterAnim(int chapter);
    Routine DelayUlockEffect();
    void NewChapterClick();
    Routine WaitForNewChapterClick();
    void LoadNextLV();
    Routine WairForLoadNextLv(float time);

    // Small steps the flow routines share.
    void PlayMusic(const std::string& clip);      // on musicSource, from its start
    void PlaySoundOnce(const std::string& clip);  // a one-shot on the controller's soundSource
    void SetGamePlayActive(bool active);          // every set entry of the controller's GamePlayObj
    void PlayLevelScreenEnable();                 // "LevelScreenEnable2" on the selection screen
    // Destroys the current level, and with it closes its popups (CloseLevelPopups).
    void DestroyCurrentLevel();
    // The popups the win popup of the current level opened or queued are closed and leave the
    // panel queue: none of them belongs to the level that comes next, or to a menu.
    void CloseLevelPopups();

    // The controller's hooks: a daily level starts its clock, another spends a heart; a daily
    // win stops the clock; the end of the win effect opens the win popup of the level still
    // played, not of one being left.
    void OnLevelStarted(LevelScript& level);
    void OnLevelWon(LevelScript& level);
    void OnWinSequenceEnded(LevelScript& level);
    // The panel queue shows a panel: the picture panel takes the picture waiting on top.
    void OnPanelPopped(GameObject& panel);

    void Awake() override;
    void OnDestroy() override;
    void remap(const Remapper& r) override;

private:
    // The popups ShowWinPopup opened or queued for the current level.
    std::vector<ObjectHandle> levelPopups_;
};

// Content loaders of the level flow (LevelFlow, LifeTimePuzzle) and the methods the scene binds
// to its buttons.
void registerLevelFlowComponents(ComponentRegistry& r);
void registerLevelFlowActions(UiActions& a);

}  // namespace velmora
