// The panel queue and navigation of the main scene.
//
// Every screen and popup is a scene object shown by making it active. Popups that several pieces
// of code want to show one after another go onto the panel queue (uiPanelStack) and are shown one
// at a time, the most recently pushed first, each time PopPanel is asked (by code or by a close
// button bound in the scene). Panels carry scene-configured tweens with the ids "enable",
// "disable", "close", "open", "click", "panel_pause_fade", "panel_pause_fadeout" and "move";
// the code only restarts them (see PlayPanelTween).
//
// The back key (device back, or Escape on a desktop) closes the popup on top: the most recently
// shown panel that is still active, by pressing its "BtnClose" button (or its "BtnHome" button
// when it has no close button) so that whatever the scene binds to that button runs. A popup
// opened without the manager (made active by a button) is closed by its "BtnClose" too: the
// last one shown in scene order. Only a release no popup took reaches a screen
// (TakeScreenBack), so one press never closes a popup and leaves its screen as well.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/object.h"
#include "platform/routine.h"

namespace velmora {

class ComponentRegistry;
class TweenAnimation;
class Image;
class RectTransform;
class SkeletonAnimation;
class UiActions;

// Restarts, from their start, every tween with that id on the object (not its children); nothing
// for an object that is not shown.
void PlayPanelTween(GameObject* obj, std::string_view id);

// UIManager::TakeScreenBack of the single manager; without one, the bare back-key release.
bool TakeScreenBack(Component& asking);

class UIManager : public ComponentOf<UIManager> {
public:
    static constexpr const char* kTypeName = "UIManager";
    static UIManager* instance;

    // Scene references.
    std::vector<ObjectHandle> btnReward;  // reward buttons of the win popup (lucky spin)
    Ref<SkeletonAnimation> skeletonAnimationGift;
    std::vector<Ref<TweenAnimation>> vipLight;  // light sweeps of the offer panels
    std::vector<Ref<Image>> imgVipLight;        // paired with vipLight by index; entries may be null
    Ref<Image> VeilWinPanel;
    ObjectHandle guideSpin;
    std::vector<Ref<SkeletonAnimation>> skeletonAnimationLight2;  // three animated lights
    ObjectHandle btnDailyPuzzleWin;
    ObjectHandle heartInfo;
    ObjectHandle hintInfo;
    ObjectHandle puzzleSuggest;
    ObjectHandle videoSpin;

    // Run-time state.
    std::vector<ObjectHandle> uiPanelStack;  // the panel queue; back() is the top; a panel
                                             // destroyed while it waits reads null
    std::vector<int> pictureStack;           // picture indices waiting for the picture panel
    bool isShowSpinBtn = true;
    // Set by a subsystem above: called with each panel PopPanel is about to show (the picture
    // room fills its picture panel from pictureStack here).
    std::function<void(GameObject& panel)> panelPopped;

    // --- the queue ---
    void PushPanel(GameObject* panel);
    bool SearchObjInStack(GameObject* obj) const;
    void PopPanel();
    void PopPanelNotShow();
    // Takes the panel out of the queue wherever it waits; it will not be shown by PopPanel.
    void RemovePanel(GameObject* panel);
    void ShowPanel(GameObject* panel);
    void ClosePanel(GameObject* panel);
    void SetZeroScale(RectTransform* rect);
    void SetZeroYScale(RectTransform* rect);

    // --- lights and the gift box ---
    Routine StartLightEffect();
    void ClearLightEffectState();
    void SetGiftOpen();
    void SetGiftEnd();

    // --- lucky spin ---
    // Bound to the showing of the win popup and of the spin panel; each runs the hook the lucky
    // spin (a subsystem above) sets when it wakes, and does nothing without one.
    void EnableButtonReward();
    void EnableSpinPanel();
    std::function<void()> enableButtonReward;
    std::function<void()> enableSpinPanel;

    // --- back key ---
    // Closes the popup on top (see the top of this file); false when none is open.
    bool CloseTopPanel();
    // The popup the back key would close, or null.
    GameObject* TopPanel();
    // True once per frame, for the first screen that asks, when the back key was released in
    // this frame and no popup was closed by it; false to everyone else.
    bool TakeScreenBack();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void references(RefTable& t) override;

private:
    RoutineHandle lightEffect_;
    // Panels shown through the manager, oldest first (the back key's order).
    std::vector<ObjectHandle> shown_;
    void noteShown(GameObject* panel);
    // Close buttons the back key pressed whose popups are still shown (closing).
    std::vector<ObjectHandle> pressed_;
    // The back key of the current frame, settled once whoever asks first (this Update or a
    // screen's): a popup closed, or the release left for one screen.
    void settleBack();
    std::uint64_t backSettledFrame_ = ~std::uint64_t{0};
    bool backForScreen_ = false;
};

// Content loaders of the panel queue and its scene hooks (UIManager, ButtonScript,
// AnimationScript, LightEffectPack), and the methods the scene binds to them.
void registerUiManagerComponents(ComponentRegistry& r);
void registerUiManagerActions(UiActions& actions);

}  // namespace velmora
