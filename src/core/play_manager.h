// The game-play controller. One component of the main scene that lives for the whole run.
//
// Its operations are defined beside the concern they belong to:
//   level_setup.cpp      start, per-frame order, InitializeNewLevel, SetKeyWord
//   piece_input.cpp      picking, dragging, release, select effect, layer button
//   rotation.cpp         rotation gestures and the circle guide
//   placement_check.cpp  scoring the picture and the check routines
//   win.cpp              the win sequence and the pass/unlock of levels
//   tutorial.cpp         the tutorial hooks of chapter 1 levels 1 and 2
//   restore_lists.cpp    the objects a panel hides and shows again
//
// It is puzzle play only: loading and leaving levels, the win popup and everything after a win
// belong to the level flow (flow/level_flow.h), which hears of level starts and wins through
// `hooks`. Nothing here includes a subsystem above puzzle play.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/play_hooks.h"
#include "platform/action_queue.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/sprite.h"
#include "platform/tween.h"

namespace velmora {

class ComponentRegistry;
class UiActions;

class Collider2D;
class Animator;
class AudioSource;
class Text;
class LevelScript;
class SwipeManager;
class ProgessBar;
class UIManager;
class ChapterScript;
class SpriteRenderer;
class SolutionObj;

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
    std::string musicDraged;  // clip names
    std::string musicCompleteLv;
    GameObject* completeEffect = nullptr;
    GameObject* panelWin = nullptr;
    GameObject* veil = nullptr;
    GameObject* objCircle = nullptr;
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
    // A lift (finger or mouse button) ends the puzzle gesture: always when the gesture began on
    // the field (off the UI) or a piece is held, else only off the UI.
    bool EndsGesture();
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
    void MoveToCorrectPostion2(const std::vector<GameObject*>& solution,
                               const std::array<Collider2D*, OBJS>& results);
    Routine WaitForPlayEffect(float waitTime);
    Routine WaitForEndEffect(float effectTime);
    void LVProcessing();

    // --- restore lists (restore_lists.cpp): objects hidden while a panel is up, shown again
    //     in the order they were pushed when the panel closes. Bound to the panels' buttons.
    std::vector<GameObject*> listUIActive;
    std::vector<GameObject*> listUIActive1;
    std::vector<GameObject*> listUIActive2;
    void PushObjActive(GameObject* obj);
    void PushObjActive1(GameObject* obj);
    void PushObjActive2(GameObject* obj);
    void PopUIActive();
    void PopUIActive1();
    void PopUIActive2();

    // What the subsystems above puzzle play register to hear of a level (see PlayHooks).
    PlayHooks hooks;

    // --- tutorial hooks (chapter 1 levels 1 and 2) ---
    void EndTouchTutorial(GameObject* obj);
    void TurnOffTutorial();

    // The owner of the routines of the level being played (its checks, the release, the win
    // sequence), so that they end with it: the level, or the controller when there is none.
    Component* LevelOwner();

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
    // The last touch or click began off the UI, on the field.
    bool gestureOnField_ = false;
    std::vector<CheckMarker> checkMarkers_;
    std::vector<FrameObject> checkFrameObjects_;  // by object address
    std::vector<char> checkMarkerUsed_;
};

// Content loaders of the puzzle-play components (core/components.cpp) and the controller's
// bound methods.
void registerCoreComponents(ComponentRegistry& r);
void registerCoreActions(UiActions& a);

}  // namespace velmora
