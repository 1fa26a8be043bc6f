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

    // Scene references (declared in references(), components.cpp).
    std::vector<ObjectHandle> GamePlayObj;
    Ref<Collider2D> frameCollider;
    Ref<SwipeManager> swipeManager;
    Ref<UIManager> uIManager;
    Ref<Text> keyWord;
    Ref<Collider2D> coBtnRorate;
    Ref<Animator> aniBtnRorate;
    Ref<ProgessBar> progessBar;
    Ref<AudioSource> soundSource;
    std::string musicDraged;  // clip names
    std::string musicCompleteLv;
    ObjectHandle completeEffect;
    ObjectHandle panelWin;
    ObjectHandle veil;
    ObjectHandle objCircle;
    ObjectHandle imageHint;
    ObjectHandle imageVideoHint;
    ObjectHandle suggestHint;
    ObjectHandle panelSuggestHint;
    // The rate panel's stars, 0 to 4; a star is lit while its object is active.
    std::array<ObjectHandle, 5> star;
    Ref<ChapterScript> cs;
    // Where level objects are created.
    ObjectHandle gamePlayRoot;

    // Run-time state. The references are handles: they read null once their object is gone
    // (the level they point into destroyed, the circle guide removed).
    std::vector<ObjectHandle> goSolution;
    ObjectHandle objCurLevel;
    Ref<LevelScript> levelScriptCur;
    ObjectHandle lastObj;
    ObjectHandle curObjSelected;
    ObjectHandle objMove;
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
    ObjectHandle objCircleTemp;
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
    Routine CheckDraggedToFrameSync(ObjectHandle obj, bool isUnCheckWin);
    Routine CheckDraggedToFrameSync2(ObjectHandle obj, bool isUnCheckWin);
    Routine WaitForCheck(ObjectHandle obj);
    void CheckDraggedToFrame(GameObject* obj, bool isUnCheckWin);
    // Returns the number of entries set in result.
    int GetOverlapCollider(GameObject* obj, std::array<Collider2D*, OBJS>& result);
    bool CheckZCorrect(float delta, GameObject* obj) const;
    // The name pass: C and I (pieces in the frame that do / do not find a free marker of their
    // name) and T (markers). m is the pointer's world point at the last drag update.
    void CountObjAndZCorrectSolution2(const std::vector<ObjectHandle>& solution,
                                      const std::array<Collider2D*, OBJS>& F, Vec2 m, int& C, int& I, int& T);
    // The alignment pass: the best fit count P over every alignment anchored on a piece.
    int CountPosCorrectObj(const std::vector<ObjectHandle>& solution, const std::array<Collider2D*, OBJS>& F,
                           Vec2 m);
    // The fit count of one alignment: moves every marker by d and counts the covered ones.
    int CountCorrectlyObj(const std::vector<ObjectHandle>& solution, const std::array<Collider2D*, OBJS>& F,
                          Vec2 d);
    // An entry of F both passes may use (set, tagged "Moveable", the moving piece only with the
    // pointer m inside the frame).
    bool IsEligiblePiece(const Collider2D* entry, Vec2 m) const;
    // The last check's score (before clamping), for tests and the dump.
    float lastProgress = 0;
    // Checks that ran (with a piece), for tests and the dump.
    int checkCount = 0;

    // --- rating request (rate.cpp), bound to the rate panel's buttons ---
    // Four or five stars lit: marks the game rated (through the bridge's event) and opens the
    // store page; fewer: marks it rated at once.
    void RateNowPressed(GameObject* panelRate);
    // The third "later" over all runs marks the game rated too.
    void RateLaterPressed(GameObject* panelRate);

    // --- win (win.cpp) ---
    void DoWin(GameObject* obj, const std::array<Collider2D*, OBJS>& result);
    void MoveToCorrectPostion2(const std::vector<ObjectHandle>& solution,
                               const std::array<Collider2D*, OBJS>& results);
    Routine WaitForPlayEffect(float waitTime);
    Routine WaitForEndEffect(float effectTime);
    void LVProcessing();

    // --- restore lists (restore_lists.cpp): objects hidden while a panel is up, shown again
    //     in the order they were pushed when the panel closes. Bound to the panels' buttons.
    std::vector<ObjectHandle> listUIActive;
    std::vector<ObjectHandle> listUIActive1;
    std::vector<ObjectHandle> listUIActive2;
    void PushObjActive(GameObject* obj);
    void PushObjActive1(GameObject* obj);
    void PushObjActive2(GameObject* obj);
    void PopUIActive();
    void PopUIActive1();
    void PopUIActive2();

    // --- purchase buttons (purchase_buttons.cpp): each builds the grant of its purchase and hands
    //     it, through the bridge, to the purchase layer; grants run on ExecuteOnMainThread.
    ObjectHandle btnSubscription;
    ObjectHandle btnRemoveAds;
    ObjectHandle btnRemoveAds2;
    ObjectHandle panelVip;
    void RemoveAdsPressed(GameObject* btnDeactive);
    void RestorePurchasePressed(GameObject* btnDeactive);
    // Run first in Start: arms the subscription renewal (and its end) for the store's answer.
    void CheckSubsciption();
    void SubscriptionActived();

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

    void references(RefTable& t) override;

private:
    // Scratch of the placement check, rebuilt at the start of each pass and kept between checks
    // so that the inner loops allocate nothing. Its pointers are read only within the pass that
    // took them, so they stay raw.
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
    void PrepareCheck(const std::vector<ObjectHandle>& solution, const std::array<Collider2D*, OBJS>& F);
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
void registerRateActions(UiActions& a);
// "RemoveAdsPressed" / "RestorePurchasePressed" (on any object: the pressed button is hidden).
void registerPurchaseButtonActions(UiActions& a);

}  // namespace velmora
