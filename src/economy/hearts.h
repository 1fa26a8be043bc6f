// Hearts, the lives of the game: the heart operations of the game-play controller and the list
// of heart counters (economy/heart_bar.h).
//
// Starting an ordinary level costs a heart while hearts are switched on (Bridge::isUseHeart);
// with none left the level opens behind the out-of-hearts panel (LevelScript::CheckHeartEnough,
// defined in hearts.cpp and called by the level flow when a level starts). A subscriber
// (IS_SUBSCRIPTION present) never spends one. Hearts come back one per period up to 10, also
// for the time the game was closed (HeartBar), and from rewarded ads and prizes.
//
// `Hearts` sits beside the controller on its object (Main/PlayManager) and carries the
// controller's heart fields. Rewards arrive through the bridge (a callback event, invoked once
// from the bridge's queue) and are then put on the controller's main-thread queue
// (PlayManagerScript::ExecuteOnMainThread), which changes the stored count and refreshes every
// counter. Content binds its operations by name: "BuyHeart", "WatchAdsFreeHeart",
// "ClosePnOverHeart", "IncreaseHeart" (on any object, reaching the single instance; the first
// three pass the object the call is bound to), and "Hearts.<name>" with an object argument.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/object.h"

namespace velmora {

class AudioSource;
class ComponentRegistry;
class HeartBar;
class UiActions;

class Hearts : public ComponentOf<Hearts> {
public:
    static constexpr const char* kTypeName = "Hearts";
    static Hearts* instance;

    // Scene references.
    ObjectHandle pnOverHeart;      // the out-of-hearts panel
    ObjectHandle effectSpinHeart;  // shown when a single heart is added
    Ref<AudioSource> soundSource;
    std::string buyHintSuccess;  // clip: the reward sound
    ObjectHandle gamePlay;       // the play screen: active while a level is on screen
    ObjectHandle pnDailyLvScreen;
    ObjectHandle lvPanelCanvas;

    // Every counter that has started (each adds itself).
    std::vector<Ref<HeartBar>> listHeartBar;

    // Set by the level flow, above this layer, when it wakes: leave the level for that screen
    // (GoHome), and restart the daily puzzle's heart timer (LifeTimePuzzle::ResetTimeCd).
    std::function<void(GameObject* panel)> goHome;
    std::function<void()> resetTimeCd;

    // Queues a step adding one heart (the lucky spin's prizes).
    void IncreaseHeart();
    // A rewarded ad for 3 hearts; `effectIncrease` is shown when they are added.
    void BuyHeart(GameObject* effectIncrease);
    // The out-of-hearts panel's rewarded ad: 5 hearts, of which the level on screen takes one.
    void WatchAdsFreeHeart(GameObject* pnOutOfHeart);
    // The out-of-hearts panel's way out: back to the screen the level was started from.
    void ClosePnOverHeart(GameObject* panelActive);

    // Shows the out-of-hearts panel (and lets the back key close it).
    void ShowOutOfHearts();
    // UpdateHeartAmount on every counter.
    void UpdateAllHeartBars();
    // The enable steps again on every enabled counter (after a heart is spent).
    void RestartHeartBars();
    void AddHeartBar(HeartBar* bar);
    void RemoveHeartBar(HeartBar* bar);

    void Awake() override;
    void OnDestroy() override;
    void references(RefTable& t) override;

private:
    // Runs a reward step on the controller's main-thread queue.
    void onMainThread(std::function<void()> step);
    void playReward();
};

void registerHeartsComponents(ComponentRegistry& r);
void registerHeartsActions(UiActions& a);

}  // namespace velmora
