// The game-play controller. One component of the main scene that lives for the whole run.
//
// Its operations are defined beside the concern they belong to:
//   level_setup.cpp      start, per-frame order, InitializeNewLevel, SetKeyWord
//   piece_input.cpp      picking, dragging, release, select effect, layer button
//   rotation.cpp         rotation gestures and the circle guide
//   placement_check.cpp  scoring the picture and the check routines
//   win.cpp              the win sequence and the pass/unlock of levels
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "flow/level_loader.h"
#include "platform/action_queue.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/sprite.h"
#include "platform/tween.h"

namespace velmora {

class Collider2D;
class Animator;
class AudioSource;
class AudioClip;
class Text;
class Image;
class LevelScript;
class SwipeManager;
class ProgessBar;
class UIManager;
class LifeTimePuzzle;
class ChapterScript;
class SpriteRenderer;
class SolutionObj;
class LevelScreen;
class GameInit;
class SkeletonAnimation;
class TweenAnimation;

class PlayManagerScript : public ComponentOf<PlayManagerScript> {
public:
    static constexpr const char* kTypeName = "PlayManagerScript";
    static PlayManagerScript* instance;

    // Constants.
    static constexpr float Z_DIFFERRENCE = 30;
    static constexpr float TIME_RESET_CHECK = 0.1f;
    static constexpr float TIME_RESTORE_ORIGIN_POS = 0.25f;
    static constexpr int OBJS = 50;

    // Scene references.
    std::vector<GameObject*> GamePlayObj;
    Collider2D* frameCollider = nullptr;
    SwipeManager* swipeManager = nullptr;
    UIManager* uIManager = nullptr;
    Text* keyWord = nullptr;
    Collider2D* coBtnRorate = nullptr;
    Animator* aniBtnRorate = nullptr;
    ProgessBar* progessBar = nullptr;
    AudioSource* soundSource = nullptr;
    std::string musicDraged;       // clip names
    std::string musicCompleteLv;
    GameObject* completeEffect = nullptr;
    GameObject* panelWin = nullptr;
    GameObject* veil = nullptr;
    GameObject* objCircle = nullptr;
    LifeTimePuzzle* lifeTimePuzzle = nullptr;
    GameObject* imageHint = nullptr;
    GameObject* imageVideoHint = nullptr;
    GameObject* suggestHint = nullptr;
    GameObject* panelSuggestHint = nullptr;
    ChapterScript* cs = nullptr;
    // Where level objects are created.
    GameObject* gamePlayRoot = nullptr;

    // Run-time state.
    std::vector<GameObject*> goSolution;
    GameObject* objCurLevel = nullptr;
    LevelScript* levelScriptCur = nullptr;
    GameObject* lastObj = nullptr;
    GameObject* curObjSelected = nullptr;
    GameObject* objMove = nullptr;
    Vec2 targetPos{};
    float SPEED_MOVE_RORATE = 90;
    float step = 0;
    Vec2 disTouch2Center{};
    Vec3 posOld{};
    float curZObj = 0;
    float curAngleTouch = 0;
    bool isRorate = false;
    bool isWaitForCheck = false;
    float timeLastCheck = 0;
    TweenHandle lastEffect{};
    GameObject* objCircleTemp = nullptr;
    ActionQueue ExecuteOnMainThread;
    int hintPressed = 0;

    // --- lifecycle (level_setup.cpp) ---
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void InitializeNewLevel();
    void SetKeyWord(const std::string& word);

    // --- input (piece_input.cpp) ---
    void CheckInput();
    void TouchToMove();
    void MoveCurObjSelected();
    bool IsPointerOverUIObject();
    void EndTouch(Vec3 pos);
    void AddSelectedEffect(GameObject* obj);
    void KillEffect();
    Routine ReleaseMoveObj();
    bool CheckMoveCompleted();
    void SwapLayer();
    // The piece under a screen position, or null.
    GameObject* PickPiece(Vec2 screenPos);
    void SelectPiece(GameObject* piece, Vec2 worldPoint);
    void ApplyChapter1LayerRule(GameObject* piece);

    // --- rotation (rotation.cpp) ---
    void CheckRoratePressed();
    void TouchRorate();
    void TwoTouchRorate();
    void MouseRorate();
    void EnableCircleGuild(GameObject* curObj);
    void DisableCircleGuide();
    float PointerAngle(Vec2 screenPos, GameObject* piece) const;
    float TwistAngle() const;
    void RotationStep(float targetAngle);

    // --- placement check (placement_check.cpp) ---
    void CheckCorrectPicture(GameObject* obj, Vec3 mousePos, bool isRorate, bool isUnCheckWin);
    Routine CheckDraggedToFrameSync(GameObject* obj, bool isUnCheckWin);
    Routine CheckDraggedToFrameSync2(GameObject* obj, bool isUnCheckWin);
    Routine WaitForCheck(GameObject* obj);
    void CheckDraggedToFrame(GameObject* obj, bool isUnCheckWin);
    // Returns the number of entries set in result.
    int GetOverlapCollider(GameObject* obj, std::array<Collider2D*, OBJS>& result);
    bool CheckZCorrect(float delta, GameObject* obj) const;
    // The name pass: C and I (pieces in the frame that do / do not find a free marker of their
    // name) and T (markers). m is the pointer's world point at the last drag update.
    void CountObjAndZCorrectSolution2(const std::vector<GameObject*>& solution,
                                      const std::array<Collider2D*, OBJS>& F, Vec2 m, int& C, int& I, int& T);
    // The alignment pass: the best fit count P over every alignment anchored on a piece.
    int CountPosCorrectObj(const std::vector<GameObject*>& solution, const std::array<Collider2D*, OBJS>& F,
                           Vec2 m);
    // The fit count of one alignment: moves every marker by d and counts the covered ones.
    int CountCorrectlyObj(const std::vector<GameObject*>& solution, const std::array<Collider2D*, OBJS>& F,
                          Vec2 d);
    // An entry of F both passes may use (set, tagged "Moveable", the moving piece only with the
    // pointer m inside the frame).
    bool IsEligiblePiece(const Collider2D* entry, Vec2 m) const;
    // The last check's score (before clamping), for tests and the dump.
    float lastProgress = 0;
    // Checks that ran (with a piece), for tests and the dump.
    int checkCount = 0;

    // --- win (win.cpp) ---
    void DoWin(GameObject* obj, const std::array<Collider2D*, OBJS>& result);
    void MoveToCorrectPostion2(const std::vector<GameObject*>& solution, const std::array<Collider2D*, OBJS>& results);
    Routine WaitForPlayEffect(float waitTime);
    Routine WaitForEndEffect(float effectTime);
    void LVProcessing();

    // --- level flow: the curtain, loading and leaving levels, the reset (flow/level_loader.cpp);
    //     the win popup and what follows it (flow/win_popup.cpp); the restore lists
    //     (ui/ui_manager.cpp). Their scene references load with the controller's own
    //     (flow/level_loader.cpp, loadFlowReferences).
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
    float timeReset = 0.5f;
    std::vector<AssetBundleLoaded> assetbundleList;
    std::shared_ptr<AssetBundle> assetBundleExtentChapter;
    int curchapterdown = 0;
    int curlvdown = 0;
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
    std::vector<GameObject*> listUIActive;
    std::vector<GameObject*> listUIActive1;
    std::vector<GameObject*> listUIActive2;
    // Chapter index of the chapter celebrated last.
    int newChapter = 0;
    // A level start, a next level or a return to the menus is under way: from the press until
    // the screen has changed behind the curtain. Further presses of those buttons do nothing.
    bool isChangingLevel = false;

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
    void PlaySoundOnce(const std::string& clip);  // a one-shot on soundSource
    void SetGamePlayActive(bool active);          // every set entry of GamePlayObj
    void PlayLevelScreenEnable();                 // "LevelScreenEnable2" on the selection screen
    void DestroyCurrentLevel();

    void PushObjActive(GameObject* obj);
    void PushObjActive1(GameObject* obj);
    void PushObjActive2(GameObject* obj);
    void PopUIActive();
    void PopUIActive1();
    void PopUIActive2();

    // --- tutorial hooks (chapter 1 levels 1 and 2) ---
    void EndTouchTutorial(GameObject* obj);
    void TurnOffTutorial();

    // World point of a screen position (2D).
    Vec2 ScreenToWorld(Vec2 screen) const;

    void remap(const Remapper& r) override;

private:
    // Scratch of the placement check, rebuilt at the start of each pass and kept between checks
    // so that the inner loops allocate nothing.
    struct CheckMarker {
        GameObject* obj = nullptr;
        Collider2D* shape = nullptr;
        SolutionObj* sol = nullptr;
    };
    // An object of F with its place test and angle, valid while its transform stamp holds.
    struct FrameObject {
        const GameObject* obj = nullptr;
        std::uint64_t stamp = 0;
        bool measured = false;
        bool insideFrame = false;
        float angle = 0;
    };
    void PrepareCheck(const std::vector<GameObject*>& solution, const std::array<Collider2D*, OBJS>& F);
    int CountFits(Vec2 d);
    // The record of o when o is an object of F, else null.
    FrameObject* FindFrameObject(const GameObject* o);
    std::vector<CheckMarker> checkMarkers_;
    std::vector<FrameObject> checkFrameObjects_;  // by object address
    std::vector<char> checkMarkerUsed_;
};

}  // namespace velmora
