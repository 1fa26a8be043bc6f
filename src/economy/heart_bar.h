// The heart counter shown on every screen that has hearts (the play screen, the level
// selection, the out-of-hearts panel, ...). Each copy runs its own countdown while it is enabled
// and shows the regenerating look; the hearts it credits go to the one stored count.
//
// Looks: `heartFull` (more than 9 hearts: the count in `TextHeart`) and `heartCD` (the count in
// `TextHeartCD` and the time left of the current period in `textTimeCD`, "04 : 59"). The
// regenerating look is what keeps the countdown running: hiding `heartCD` ends it at its next
// tick.
//
// Stored state: HEART_AMOUNT (the count) and DATETIME_CD (the start of the current period, a
// binary time text, state/date_forms.h). The period is Bridge::timeCDHeart seconds.
#pragma once

#include <cstdint>
#include <string>

#include "platform/object.h"
#include "platform/routine.h"
#include "platform/time.h"

namespace velmora {

class Engine;
class PlayManagerScript;
class Text;

class HeartBar : public ComponentOf<HeartBar> {
public:
    static constexpr const char* kTypeName = "HeartBar";

    // Scene references.
    ObjectHandle heartFull;
    ObjectHandle heartCD;
    Ref<Text> textTimeCD;
    Ref<Text> TextHeartCD;
    Ref<Text> TextHeart;
    ObjectHandle objReduceHeartEffect;   // scene reference only
    Ref<PlayManagerScript> playManager;  // found at start by the tag "play_manager"

    // The heart count read at the last refresh or tick.
    std::int32_t heartAmount = 0;

    // Refreshes the look from HEART_AMOUNT; starts no countdown.
    void UpdateHeartAmount();
    // The countdown, one tick per second (see heart_bar.cpp).
    Routine CDHeart(LocalDateTime dtBegin);
    // The steps of a bar becoming enabled: the look, the period start, the countdown. Also run
    // again when a heart is spent, so that a bar showing the full look follows the count.
    void Restart();
    bool countdownRunning() const;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void OnDestroy() override;
    void references(RefTable& t) override;

private:
    void showFull(std::int32_t h);
    void showCountdownLook(std::int32_t h);
    RoutineHandle countdown_;
};

// The regeneration period in seconds (Bridge::timeCDHeart; 299 without a bridge).
int HeartPeriodSeconds();
// "MM : SS" of a time left in whole seconds: each part in decimal, "0" in front when 9 or less
// ("04 : 59"; "120 : 00" for two hours).
std::string HeartTimeText(int seconds);
// The start of the current period: DATETIME_CD when it holds a readable moment; otherwise now,
// which is then stored (an absent or unreadable start restarts the period).
LocalDateTime HeartPeriodStart(Engine& e);

}  // namespace velmora
