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

    // Scene references (declared in references(), level_loader.cpp).
    Ref<Image> imageTransition;   // full-screen curtain
    Ref<Image> imageTransition2;  // the picture room's veil, in the curtain's colour
    ObjectHandle panelPause;
    ObjectHandle utilityWinBtn;
    Ref<AudioSource> musicSource;
    std::string musicGamePlay;  // clip names
    std::string musicMainMenu;
    std::string musicNewLv;
    Ref<LevelScreen> levelScreen;  // the selection screen enabled last
    ObjectHandle lvPanelCanvas;
    ObjectHandle pnDailyLvScreen;
    ObjectHandle canvasChapter;
    ObjectHandle SelectLvHeartBarEffect;
    Ref<LifeTimePuzzle> lifeTimePuzzle;  // the daily puzzle's clock on the play screen
    float timeReset = 0.5f;
    Ref<Image> imageResult;
    ObjectHandle panelChristmas;
    ObjectHandle panelAnimal;
    ObjectHandle panelVehicle;
    ObjectHandle panelPiece;
    ObjectHandle panelPicture;
    ObjectHandle pnRate;
    Ref<GameInit> gameInit;
    ObjectHandle effUnlockChapter;
    Ref<SkeletonAnimation> bannerNewChapter;
    Ref<SkeletonAnimation> bannerLight;
    Ref<Image> imgNewChapter;
    // One picture per chapter index. A list of sprites has no kind in the reference table, so
    // the loader reads it.
    std::vector<SpriteRef> sptChapter;
    ObjectHandle rectAnchor1;
    ObjectHandle rectAnchor2;
    Ref<TweenAnimation> lightRun;
    std::string clipNewChapter;
    ObjectHandle Win_ReduceHeartEffect;

    // Run-time state. The bundles (assetbundleList, assetBundleExtentChapter) are kept by the
    // downloads (downloads/bundle_downloads.h).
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
    // A daily level button: the level when a heart is left, else the out-of-hearts panel.
    void LoadDailyLv(GameObject* btn);
    // The daily screen's buttons drawn again (today's set, a new one after midnight).
    void RebuildDailyScreen();
    Routine WaitForLoadGamePLay(float time, ObjectHandle panelLevel, int lv);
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
    // The chapter download of the downloads component (nothing when there is none).
    Routine DownLoadChapter(int chapter, int lv);
    void GoHome(GameObject* panelActive);
    Routine WaitForGoHome(float time, ObjectHandle panelActive);
    void DestroyGamePlay();
    void Refresh();
    Routine WaitForReset(float time);
    void LoadGameTutorial();
    // A trial button of a pack offer (chapter number of the pack): after a rewarded ad, the
    // pack's first level, played as a trial (levels 1 to 3, then the offer again).
    void LoadTrial(int chapter);
    Routine WaitForLoadTrial(int chapter);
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

    // Piece rewards that arrive from a panel closing: after 0.26 s of game time (the spin's
    // piece prize) or of real time (the subscription's piece), claim a piece and show the piece
    // panel fading in.
    Routine WaitForEnablePiecePanel();
    Routine WaitForClaimPiece();
    // The piece hint's glow: `sr` (a sprite or image) shown, faded in from 0 to 0.08 over 0.5 s.
    void EnablePieceHint(GameObject* sr);
    // The picture room's entry and exit: a veil in the curtain's colour fades in over 0.5 s and
    // out over 0.5 s; while it covers the screen `switchTo` (the room) is opened or closed.
    void ShowTransitionPictureRoom(GameObject* switchTo);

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
    // Gives the hearts (beside the controller) their ways into the flow: leaving a level from the
    // out-of-hearts panel and the daily heart timer's restart; `link` false takes them back.
    void LinkHearts(bool link);

    void Awake() override;
    void OnDestroy() override;
    void references(RefTable& t) override;

private:
    // The popups ShowWinPopup opened or queued for the current level.
    std::vector<ObjectHandle> levelPopups_;
    // The screen the level being started was opened from, to go back to when it cannot be had.
    ObjectHandle startedFrom_;
    mutable Ref<PlayManagerScript> pm_;  // the controller pm() answers with
};

// Content loaders of the level flow (LevelFlow, LifeTimePuzzle) and the methods the scene binds
// to its buttons.
void registerLevelFlowComponents(ComponentRegistry& r);
void registerLevelFlowActions(UiActions& a);

}  // namespace velmora
