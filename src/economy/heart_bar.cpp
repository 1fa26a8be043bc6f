#include "economy/heart_bar.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/play_manager.h"
#include "economy/hearts.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "services/bridge.h"
#include "state/date_forms.h"
#include "state/global_var_define.h"

namespace velmora {

using GVD = GlobalVarDefine;

namespace {

void show(const ObjectHandle& o, bool on) {
    if (o) o->setActive(on);
}
void show(const Ref<Text>& t, bool on) {
    if (t) t->gameObject()->setActive(on);
}
void write(const Ref<Text>& t, std::int32_t n) {
    if (t) t->text = std::to_string(n);
}

std::optional<LocalDateTime> storedStart(const PrefStore& prefs) {
    if (!prefs.hasKey(GVD::DATETIME_CD)) return std::nullopt;
    return FromBinaryTimeText(prefs.getString(GVD::DATETIME_CD));
}

}  // namespace

int HeartPeriodSeconds() {
    // A period under a second would make every tick a credit; the bridge never sets one.
    return Bridge::instance ? std::max(1, Bridge::instance->timeCDHeart) : 299;
}

std::string HeartTimeText(int seconds) {
    seconds = std::max(0, seconds);
    auto part = [](int v) { return (v <= 9 ? "0" : "") + std::to_string(v); };
    // Whole minutes, so that a period of an hour or more still reads right.
    return part(seconds / 60) + " : " + part(seconds % 60);
}

LocalDateTime HeartPeriodStart(Engine& e) {
    if (auto start = storedStart(e.prefs())) return *start;
    const LocalDateTime now = e.clock().now();
    e.prefs().setString(GVD::DATETIME_CD, ToBinaryTimeText(now));
    return now;
}

// ---------------------------------------------------------------- looks

void HeartBar::showFull(std::int32_t h) {
    show(heartFull, true);
    show(TextHeart, true);
    write(TextHeart, h);
    show(heartCD, false);
    show(TextHeartCD, false);
    show(textTimeCD, false);
}

void HeartBar::showCountdownLook(std::int32_t h) {
    show(heartFull, false);
    show(TextHeart, false);
    show(heartCD, true);
    show(TextHeartCD, true);
    write(TextHeartCD, h);
    show(textTimeCD, true);
}

void HeartBar::UpdateHeartAmount() {
    const std::int32_t h = engine().prefs().getInt(GVD::HEART_AMOUNT);
    if (h > 9)
        showFull(h);
    else
        showCountdownLook(h);
}

// ---------------------------------------------------------------- enabling

void HeartBar::OnEnable() {
    // Listed from its first enabling too, so that a heart spent before its first frame (a level
    // created in the frame the play screen appeared) reaches it.
    if (Hearts::instance) Hearts::instance->AddHeartBar(this);
    Restart();
}

void HeartBar::OnDisable() {
    engine().routines().stop(countdown_);
    countdown_ = {};
}

void HeartBar::Restart() {
    engine().routines().stop(countdown_);
    countdown_ = {};
    if (!isActiveAndEnabled()) return;
    const std::int32_t h = engine().prefs().getInt(GVD::HEART_AMOUNT);
    heartAmount = h;
    if (h > 9) {
        showFull(h);
        return;
    }
    showCountdownLook(h);
    const LocalDateTime start = HeartPeriodStart(engine());
    if (heartCD && heartCD->activeSelf()) countdown_ = StartCoroutine(this, CDHeart(start));
}

bool HeartBar::countdownRunning() const {
    return gameObject() && gameObject()->scene() && engine().routines().isRunning(countdown_);
}

// ---------------------------------------------------------------- the countdown

Routine HeartBar::CDHeart(LocalDateTime dtBegin) {
    for (;;) {
        // 1. The regenerating look is what keeps the countdown going.
        if (!heartCD || !heartCD->activeSelf()) co_return;
        Engine& e = engine();
        PrefStore& prefs = e.prefs();
        // 2.
        const std::int32_t h = prefs.getInt(GVD::HEART_AMOUNT);
        heartAmount = h;
        write(TextHeartCD, h);
        if (h > GVD::HEART_FULL) {
            // More than full (a reward reached this bar before its refresh): nothing regenerates.
            showFull(h);
            co_return;
        }
        // Every bar counts from the one stored start: a credit by another bar, or a heart
        // spent, moves it for this one too, so no period is credited twice.
        if (auto stored = storedStart(prefs)) dtBegin = *stored;
        const LocalDateTime now = e.clock().now();
        // 3.
        double elapsed = static_cast<double>(toEpochSeconds(now) - toEpochSeconds(dtBegin));
        if (elapsed < 0) {
            // The clock was set back past the start: the period starts again rather than
            // taking hearts away.
            prefs.setString(GVD::DATETIME_CD, ToBinaryTimeText(now));
            dtBegin = now;
            elapsed = 0;
        }
        const double period = HeartPeriodSeconds();
        const double q = elapsed / period;
        // 4.
        if (q + h >= GVD::HEART_FULL) {
            prefs.setInt(GVD::HEART_AMOUNT, GVD::HEART_FULL);
            heartAmount = GVD::HEART_FULL;
            showFull(GVD::HEART_FULL);
            co_return;
        }
        // 5. The new period starts at the moment of crediting.
        const auto n = static_cast<std::int32_t>(q);
        if (n != 0) {
            prefs.setString(GVD::DATETIME_CD, ToBinaryTimeText(now));
            dtBegin = now;
            prefs.setInt(GVD::HEART_AMOUNT, h + n);
            heartAmount = h + n;
        }
        // 6.
        write(TextHeartCD, h + n);
        // 7. The time left of the period current at this tick.
        const int left = static_cast<int>(period - std::round(std::fmod(elapsed, period)));
        if (textTimeCD) textTimeCD->text = HeartTimeText(left);
        // 8.
        co_await WaitForSeconds(1);
    }
}

// ---------------------------------------------------------------- the list of bars

void HeartBar::Start() {
    GameObject* pm = engine().scene().findWithTag("play_manager");
    playManager = pm ? pm->getComponent<PlayManagerScript>() : nullptr;
    if (Hearts::instance) Hearts::instance->AddHeartBar(this);
}

void HeartBar::OnDestroy() {
    if (Hearts::instance) Hearts::instance->RemoveHeartBar(this);
}

void HeartBar::references(RefTable& t) {
    t.ref("heartFull", heartFull);
    t.ref("heartCD", heartCD);
    t.ref("textTimeCD", textTimeCD);
    t.ref("TextHeartCD", TextHeartCD);
    t.ref("TextHeart", TextHeart);
    t.ref("objReduceHeartEffect", objReduceHeartEffect);
    t.ref("playManager", playManager);
}

}  // namespace velmora
