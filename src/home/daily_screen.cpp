/*
 * Keeps a countdown to local midnight on screen with a routine that ticks once a second, and has
 * the level screen draw its daily levels again when the date text changes. Awake claims the shared
 * instance and OnDestroy releases it; the button action registered at the end finds the component
 * through it. A press goes to the bridge for an ad, and the ad's callback comes back through the
 * controller's main-thread queue to NextDaily.
 */
#include "home/daily_screen.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/play_manager.h"
#include "flow/daily_levels.h"
#include "flow/level_screen.h"
#include "platform/animator.h"
#include "platform/bound_actions.h"
#include "platform/callback_event.h"
#include "platform/engine.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/singleton.h"
#include "platform/ui.h"
#include "services/bridge.h"
#include "state/catalogue.h"
#include "state/date_forms.h"
#include "ui/ui_manager.h"

namespace velmora {

TimeNextDaily* TimeNextDaily::instance = nullptr;

int SecondsToMidnight(const LocalDateTime& now) {
    // At 00:00:00 the result is the full 86400, and at 23:59:59 it is 1, so zero does not occur
    // for a valid time of day.
    return 86400 - (now.hour * 3600 + now.minute * 60 + now.second);
}

std::string CountdownText(int secondsLeft, char separator) {
    // Leftover seconds are dropped: 3661 with ':' gives "01:01", 59 gives "00:00", and a full day
    // gives "24:00".
    return fmt::format("{:02}{}{:02}", secondsLeft / 3600, separator, secondsLeft / 60 % 60);
}

ChapterScript* TimeNextDaily::catalogue() {
    if (!cs && PlayManagerScript::instance) cs = PlayManagerScript::instance->cs;
    return cs.get();
}

void TimeNextDaily::Awake() {
    claimInstance(this);
}

void TimeNextDaily::OnDestroy() {
    releaseInstance(this);
}

void TimeNextDaily::OnEnable() {
    day_ = ShortDateText(engine().clock().now());
    // The running routine is stopped first, since two of them would flip the separator twice a
    // second. day_ is set beforehand so that the first tick does not pass for a change of day.
    StopCoroutine(this, ticking_);
    ticking_ = StartCoroutine(this, TimeLeft());
}

void TimeNextDaily::ShowTimeLeft(const LocalDateTime& now) {
    const int r = SecondsToMidnight(now);
    if (txtTimeLeft) {
        // The text itself holds the blink state: a colon found there is replaced by a space on
        // this tick, and put back on the next.
        const bool colon = txtTimeLeft->text.find(':') != std::string::npos;
        txtTimeLeft->text = CountdownText(r, colon ? ' ' : ':');
    }
    // Six degrees a second make a full turn each minute: with 45 seconds left in the minute the
    // angle is -270.
    if (finger) finger->setLocalAngle(-6.0f * static_cast<float>(r % 60));
}

Routine TimeNextDaily::TimeLeft() {
    // Ends with its owner: the routines of an inactive object do not run on.
    while (gameObject()->activeInHierarchy()) {
        const LocalDateTime now = engine().clock().now();
        ShowTimeLeft(now);
        // Past midnight with the screen open: the new day's set is drawn there and then.
        const std::string day = ShortDateText(now);
        // Comparing dates, not waiting for zero seconds, also catches a midnight skipped between
        // two ticks.
        if (day != day_) {
            day_ = day;
            if (levelScreen) levelScreen->CreateDailyLV();
        }
        co_await WaitForSeconds(1);
    }
}

void TimeNextDaily::NextDaily() {
    if (btnNextDaily) PlayPanelTween(btnNextDaily.get(), "disable");
    // The set must be drawn before CreateDailyLV, which rebuilds the screen for it.
    DrawDailySet(engine(), catalogue(), /*generalRule=*/true);
    if (!levelScreen) return;
    levelScreen->CreateDailyLV();
    if (auto* anim = levelScreen->gameObject()->getComponent<Animator>()) anim->Play("LevelScreenEnable2");
}

void TimeNextDaily::WatchAdsNextDailyPuzzle() {
    if (!Bridge::instance) return;
    // The callback holds a Ref and tests it when the queued work runs, because the screen may be
    // gone by the time the ad ends.
    CallbackEvent e([self = Ref<TimeNextDaily>(this)] {
        PlayManagerScript* pm = PlayManagerScript::instance;
        if (!pm) return;
        pm->ExecuteOnMainThread.enqueue([self] {
            if (!self) return;
            self->NextDaily();
            if (Bridge::instance) Bridge::instance->WatchAdsFreeNextDailyChallengeSuccess();
        });
    });
    Bridge::instance->FreeNextDailyChallenge(std::move(e));
}

void TimeNextDaily::references(RefTable& t) {
    t.ref("txtTimeLeft", txtTimeLeft);
    t.ref("levelScreen", levelScreen);
    t.ref("btnNextDaily", btnNextDaily);
    t.ref("finger", finger);
    t.ref("cs", cs);
}

void registerDailyScreenComponents(ComponentRegistry& r) {
    r.add<TimeNextDaily>([](Component&, const nlohmann::json&, LoadContext&) {});
}

void registerDailyScreenActions(UiActions& a) {
    using nlohmann::json;
    // On any object: the daily screen is a file of its own and reaches the countdown's instance.
    a.addObject("WatchAdsNextDailyPuzzle", [](GameObject&, const json&) {
        if (TimeNextDaily::instance) TimeNextDaily::instance->WatchAdsNextDailyPuzzle();
    });
}

}  // namespace velmora
