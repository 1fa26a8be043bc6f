// The lucky spin: the win popup's reward buttons, the spin offer (a rewarded ad, or free once
// after chapter 1 level 3), and the wheel of six prizes that spins, slows down and stops on a
// prize drawn in advance by weighted chance.
//
// One component beside the game-play controller on its object (Main/PlayManager). It answers
// UIManager's EnableButtonReward and EnableSpinPanel through the hooks it sets when it wakes.
// The wheel moves on the engine's fixed step (FixedUpdate), so a spin takes the same number of
// steps whatever the frame rate. Content binds "FreeSpin" (on the spin offer and the spin-again
// button: the object bound is the button whose "click" tween leads on) and "SpinEffect" (its
// argument the wheel) on any object, and "OnShowCalls" runs calls bound to a panel's showing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/bound_call.h"
#include "platform/object.h"

namespace velmora {

class AudioSource;
class Button;
class ComponentRegistry;
class LevelScript;
class PlayManagerScript;
class Random;
class UiActions;

class LuckySpin : public ComponentOf<LuckySpin> {
public:
    static constexpr const char* kTypeName = "LuckySpin";
    static LuckySpin* instance;

    // One row of the prize table: draws b in [drawFrom, drawTo] (of 0 to 99) give `result`.
    struct Prize {
        int result;
        int drawFrom, drawTo;
        int hints, hearts, pieces;
    };
    static const std::vector<Prize>& PrizeTable();
    // The result (1 to 6) of a draw b in 0..99; 0 for a draw outside.
    static int ResultOfDraw(int b);
    static const Prize* PrizeOf(int result);

    // The draws of one spin, in the order Spin takes them from the random source: a (85 to 149,
    // the length of the speed-up), b (0 to 99, the prize), then the target angle (an integer from
    // 60r - 55 to 60r - 6 for the result r, which `forced`, when not 0, replaces).
    struct Draw {
        int a = 0, b = 0, result = 0;
        float targetAngle = 0;
    };
    static Draw DrawSpin(Random& rnd, int forced = 0);

    // Scene references.
    ObjectHandle panelSpin;
    ObjectHandle btnSpin;
    ObjectHandle btnSpinAgain;
    Ref<Button> spinAgain;  // made interactive when a spin ends
    Ref<AudioSource> soundSource;
    std::string spinSound;     // clip: a tick per sector passed
    std::string winItemSound;  // clip: the prize

    // The spin under way, advanced once per fixed step; empty between spins.
    struct SpinState {
        ObjectHandle wheel;
        std::int32_t step = 0;
        float speed = 0.4f;
        float acceleration = 0.4f;
        float deceleration = 0.1f;
        std::int32_t result = 0;
        float targetAngle = 0;
        float stopSpeed = 3.0f;
        std::int32_t accelerationSteps = 0;
        bool stopStarted = false;
        float lastTickAngle = 0;
        float turnedAngle = 0;
    };
    const std::optional<SpinState>& spin() const { return spin_; }
    // The prize of the last spin that ended with one (0 before any).
    int lastResult() const { return lastResult_; }

    // The win popup shows: which reward buttons, daily suggestion and ad badge come with it.
    void EnableButtonReward();
    // The spin panel shows: the first-spin button or the spin-again button.
    void EnableSpinPanel();
    // Pays for a spin (a rewarded ad, or nothing for the free first one) and leaves the win
    // popup; `btnSpin` plays "click", which leads on (bound in the scene).
    void FreeSpin(GameObject* btnSpin);
    // Starts a spin of the wheel; nothing while one is under way.
    void SpinEffect(GameObject* wheel);
    // The spin's first step: the prize and target drawn, the wheel's angle read.
    void Spin(GameObject* wheel);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void FixedUpdate() override;
    void references(RefTable& t) override;

private:
    PlayManagerScript* pm() const;
    LevelScript* level() const;
    void linkUi();
    // Chapter 1 level 3 with the free spin not used yet.
    bool freeSpinDue() const;
    void playOnce(const std::string& clip);
    // One fixed step of the spin (steps 6 to 10); false once it has ended.
    bool advance(SpinState& s);
    void finish(SpinState& s);
    std::optional<SpinState> spin_;
    int lastResult_ = 0;
};

// Runs the calls bound in content each time its object is shown (becomes active in the
// hierarchy): the win popup's choice of reward buttons, the spin panel's choice of button.
class OnShowCalls : public ComponentOf<OnShowCalls> {
public:
    static constexpr const char* kTypeName = "OnShowCalls";
    std::vector<BoundCall> onShow;
    void OnEnable() override;
    void references(RefTable& t) override;
};

void registerLuckySpinComponents(ComponentRegistry& r);
void registerLuckySpinActions(UiActions& a);

}  // namespace velmora
