/*
 * Charges hearts for time spent in a daily puzzle. LoadLV takes the entry heart and calls
 * ResetTimeCd, which opens a period; FixedUpdate fills the ring and, once the period is over,
 * takes the next heart and calls ResetTimeCd again. The count is kept in the preferences, not in
 * this object, and isCD decides whether the clock runs at all.
 */
#include "flow/life_time_puzzle.h"

#include <algorithm>
#include <string>

#include "core/play_manager.h"
#include "economy/hearts.h"
#include "flow/level_flow.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "state/date_forms.h"
#include "state/global_var_define.h"
#include "ui/ui_manager.h"

namespace velmora {

using GVD = GlobalVarDefine;

namespace {

// The key's presence alone counts; its value is not read.
bool subscribed(PrefStore& prefs) {
    return prefs.hasKey(GVD::IS_SUBSCRIPTION);
}

// The counters elsewhere on screen (the heart bars) show the new count too.
void heartsChanged() {
    if (Hearts::instance) Hearts::instance->UpdateAllHeartBars();
}

}  // namespace

void LifeTimePuzzle::LoadLV() {
    Engine& e = engine();
    PrefStore& prefs = e.prefs();
    const int h = prefs.getInt(GVD::HEART_AMOUNT);
    if (!subscribed(prefs)) {
        // With no heart nothing is stored and no period starts. With 3 hearts, 2 are stored along
        // with the time of the charge.
        if (h <= 0) {
            showOutOfHearts();
            isCD = false;
            return;
        }
        prefs.setString(GVD::DATETIME_CD, ToBinaryTimeText(e.clock().now()));
        prefs.setInt(GVD::HEART_AMOUNT, h - 1);
    } else if (h <= 0) {
        prefs.setInt(GVD::HEART_AMOUNT, GVD::HEART_FULL);
    }
    heartsChanged();
    ResetTimeCd();
}

void LifeTimePuzzle::ResetTimeCd() {
    showCount();
    beginTime = engine().clock().now();
    if (imgHeartCD) imgHeartCD->setFillAmount(0);
    isCD = true;
}

void LifeTimePuzzle::CloseOutOfHeartPanel() {
    LevelFlow* flow = LevelFlow::instance;
    if (!flow) return;
    GameObject* daily = pnDailyLVScreen ? pnDailyLVScreen.get() : flow->pnDailyLvScreen.get();
    flow->GoHome(daily);
}

void LifeTimePuzzle::OnEnable() {
    // Starts the clock without charging. LoadLV therefore has to run after the object is enabled,
    // or a clock it stopped would start again here.
    ResetTimeCd();
}

void LifeTimePuzzle::FixedUpdate() {
    if (!isCD) return;
    Engine& e = engine();
    const LocalDateTime now = e.clock().now();
    const auto elapsed = toEpochSeconds(now) - toEpochSeconds(beginTime);
    if (elapsed < 0) {
        // The clock went back: the period starts over from the new time.
        beginTime = now;
        if (imgHeartCD) imgHeartCD->setFillAmount(0);
        return;
    }
    // 45 seconds give 0.5. A gap of 200 seconds is clamped to 1 and costs one heart, not two,
    // since the next period starts from now.
    const float x = std::clamp(static_cast<float>(elapsed) / static_cast<float>(LIFE_TIME), 0.0f, 1.0f);
    if (imgHeartCD) imgHeartCD->setFillAmount(x);
    if (x < 1) return;
    PrefStore& prefs = e.prefs();
    if (subscribed(prefs)) return;  // stays full, costs nothing
    const int h = prefs.getInt(GVD::HEART_AMOUNT);
    if (h > 0) {
        prefs.setInt(GVD::HEART_AMOUNT, h - 1);
        prefs.setString(GVD::DATETIME_CD, ToBinaryTimeText(now));
        heartsChanged();
        ResetTimeCd();
    } else {
        showOutOfHearts();
        // Stopping the clock keeps the panel from being opened again at each fixed step.
        isCD = false;
    }
}

void LifeTimePuzzle::showCount() {
    if (textHeartAmount)
        textHeartAmount->text = std::to_string(std::max(0, engine().prefs().getInt(GVD::HEART_AMOUNT)));
}

// The panel is the tween's own object, else the one Hearts holds; with neither, nothing opens.
void LifeTimePuzzle::showOutOfHearts() {
    GameObject* panel = animOutOfHeart ? animOutOfHeart->gameObject() : nullptr;
    if (!panel && Hearts::instance) panel = Hearts::instance->pnOverHeart.get();
    if (!panel) return;
    // Through the panel manager, so the back key finds it as the popup on top.
    if (UIManager::instance)
        UIManager::instance->ShowPanel(panel);
    else
        panel->setActive(true);
    PlayPanelTween(panel, "panel_pause_fade");
}

void LifeTimePuzzle::references(RefTable& t) {
    t.ref("textHeartAmount", textHeartAmount);
    t.ref("imgHeartCD", imgHeartCD);
    t.ref("animOutOfHeart", animOutOfHeart);
    t.ref("playManager", playManager);
    t.ref("pnDailyLVScreen", pnDailyLVScreen);
}

}  // namespace velmora
