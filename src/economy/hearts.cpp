#include "economy/hearts.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/level_script.h"
#include "core/play_manager.h"
#include "economy/heart_bar.h"
#include "platform/audio.h"
#include "platform/bound_actions.h"
#include "platform/callback_event.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/singleton.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "services/bridge.h"
#include "state/date_forms.h"
#include "state/global_var_define.h"
#include "ui/ui_manager.h"

namespace velmora {

using nlohmann::json;
using GVD = GlobalVarDefine;

Hearts* Hearts::instance = nullptr;

namespace {

void storeNowAsPeriodStart(Engine& e) {
    e.prefs().setString(GVD::DATETIME_CD, ToBinaryTimeText(e.clock().now()));
}

}  // namespace

// ---------------------------------------------------------------- the heart check at level start

void LevelScript::CheckHeartEnough() {
    log::debug("CheckHeartEnough");
    Engine& e = engine();
    PrefStore& prefs = e.prefs();
    const std::int32_t h = prefs.getInt(GVD::HEART_AMOUNT);
    if (prefs.hasKey(GVD::IS_SUBSCRIPTION)) return;
    if (h <= 0) {
        // The level stays loaded behind the panel.
        if (Hearts::instance) Hearts::instance->ShowOutOfHearts();
        return;
    }
    // Spending restarts the period: time already counted toward the next heart is dropped.
    storeNowAsPeriodStart(e);
    prefs.setInt(GVD::HEART_AMOUNT, h - 1);
    // A counter showing the full look would otherwise keep showing the count before the spend
    // and run no countdown.
    if (Hearts::instance) Hearts::instance->RestartHeartBars();
}

// ---------------------------------------------------------------- the component

void Hearts::Awake() {
    claimInstance(this);
}

void Hearts::OnDestroy() {
    releaseInstance(this);
}

void Hearts::references(RefTable& t) {
    t.ref("pnOverHeart", pnOverHeart);
    t.ref("effectSpinHeart", effectSpinHeart);
    t.ref("soundSource", soundSource);
    t.ref("gamePlay", gamePlay);
    t.ref("pnDailyLvScreen", pnDailyLvScreen);
    t.ref("lvPanelCanvas", lvPanelCanvas);
    // Run-time state: content leaves it out; declared so the dump shows it.
    t.ref("listHeartBar", listHeartBar);
}

void Hearts::AddHeartBar(HeartBar* bar) {
    if (!bar || std::find(listHeartBar.begin(), listHeartBar.end(), bar) != listHeartBar.end()) return;
    listHeartBar.push_back(bar);
}

void Hearts::RemoveHeartBar(HeartBar* bar) {
    std::erase_if(listHeartBar, [bar](const Ref<HeartBar>& b) { return !b || b == bar; });
}

void Hearts::UpdateAllHeartBars() {
    for (const Ref<HeartBar>& b : listHeartBar)
        if (b) b->UpdateHeartAmount();
}

void Hearts::RestartHeartBars() {
    for (const Ref<HeartBar>& b : listHeartBar)
        if (b && b->isActiveAndEnabled()) b->Restart();
}

void Hearts::ShowOutOfHearts() {
    GameObject* panel = pnOverHeart.get();
    if (!panel) return;
    // Through the panel manager, so that the back key finds it as the popup on top.
    if (UIManager::instance)
        UIManager::instance->ShowPanel(panel);
    else
        panel->setActive(true);
    PlayPanelTween(panel, "panel_pause_fade");
}

void Hearts::onMainThread(std::function<void()> step) {
    PlayManagerScript* pm = gameObject()->getComponent<PlayManagerScript>();
    if (!pm) pm = PlayManagerScript::instance;
    if (pm)
        pm->ExecuteOnMainThread.enqueue(std::move(step));
    else
        step();
}

void Hearts::playReward() {
    if (soundSource && !buyHintSuccess.empty())
        soundSource->playOneShot(engine().audio().clip(buyHintSuccess));
}

// ---------------------------------------------------------------- gains

void Hearts::IncreaseHeart() {
    onMainThread([self = Ref<Hearts>(this)] {
        if (!self) return;
        setActive(self->effectSpinHeart.get(), true);
        self->playReward();
        PrefStore& prefs = self->engine().prefs();
        prefs.setInt(GVD::HEART_AMOUNT, prefs.getInt(GVD::HEART_AMOUNT) + 1);
        self->UpdateAllHeartBars();
    });
}

// The bridge invokes a reward's event from its own main-thread queue; the reward itself still
// waits on the controller's queue, as every reward does.

void Hearts::BuyHeart(GameObject* effectIncrease) {
    if (!Bridge::instance) return;
    CallbackEvent done([self = Ref<Hearts>(this), effect = ObjectHandle(effectIncrease)] {
        if (!self) return;
        self->onMainThread([self, effect] {
            if (!self) return;
            if (Bridge::instance) Bridge::instance->WatchAdsFreeHeartsSuccess();
            setActive(effect.get(), true);
            self->playReward();
            PrefStore& prefs = self->engine().prefs();
            prefs.setInt(GVD::HEART_AMOUNT, prefs.getInt(GVD::HEART_AMOUNT) + 3);
            self->UpdateAllHeartBars();
        });
    });
    Bridge::instance->FreeHeartPressed(done);
}

void Hearts::WatchAdsFreeHeart(GameObject* pnOutOfHeart) {
    if (!Bridge::instance) return;
    CallbackEvent done([self = Ref<Hearts>(this), panel = ObjectHandle(pnOutOfHeart)] {
        if (!self) return;
        self->onMainThread([self, panel] {
            if (!self) return;
            Engine& e = self->engine();
            PrefStore& prefs = e.prefs();
            // 1.
            if (Bridge::instance) Bridge::instance->WatchAdsFree3HeartSuccess();
            // 2.
            const std::int32_t a = prefs.getInt(GVD::HEART_AMOUNT);
            prefs.setInt(GVD::HEART_AMOUNT, a + 5);
            self->UpdateAllHeartBars();
            // 3.
            PlayPanelTween(panel.get(), "panel_pause_fadeout");
            // 4. Inside the level that opened the panel, that level takes its heart now.
            if (self->gamePlay && self->gamePlay->activeInHierarchy()) {
                storeNowAsPeriodStart(e);
                prefs.setInt(GVD::HEART_AMOUNT, prefs.hasKey(GVD::IS_SUBSCRIPTION) ? a + 5 : a + 4);
                if (self->resetTimeCd) self->resetTimeCd();
            }
        });
    });
    Bridge::instance->Free3HeartPressed(done);
}

void Hearts::ClosePnOverHeart(GameObject* /*panelActive*/) {
    if (!gamePlay || !gamePlay->activeInHierarchy() || !goHome) return;
    PlayManagerScript* pm = PlayManagerScript::instance;
    LevelScript* level = pm ? pm->levelScriptCur.get() : nullptr;
    goHome(level && level->isDailyLV ? pnDailyLvScreen.get() : lvPanelCanvas.get());
}

// ---------------------------------------------------------------- content

void registerHeartsComponents(ComponentRegistry& r) {
    r.add<Hearts>([](Component& c, const json& j, LoadContext&) {
        auto& h = static_cast<Hearts&>(c);
        h.buyHintSuccess = jsonValue(j, "buyHintSuccess", h.buyHintSuccess);
    });
    r.add<HeartBar>([](Component&, const json&, LoadContext&) {});
}

void registerHeartsActions(UiActions& a) {
    using bound::noArg;
    using bound::objectArg;
    using bound::onInstance;
    noArg<Hearts>(a, "IncreaseHeart", &Hearts::IncreaseHeart);
    objectArg<Hearts>(a, "BuyHeart", &Hearts::BuyHeart);
    objectArg<Hearts>(a, "WatchAdsFreeHeart", &Hearts::WatchAdsFreeHeart);
    objectArg<Hearts>(a, "ClosePnOverHeart", &Hearts::ClosePnOverHeart);
    // On any object: included scene files cannot reference the controller's object, so they
    // reach the single instance and pass the object the call is bound to (the effect to show,
    // the panel to close), which stays right in every copy of the file.
    onInstance<Hearts>(a, "IncreaseHeart", [](Hearts& h, GameObject&, const json&) { h.IncreaseHeart(); });
    onInstance<Hearts>(a, "BuyHeart", [](Hearts& h, GameObject& o, const json&) { h.BuyHeart(&o); });
    onInstance<Hearts>(a, "WatchAdsFreeHeart",
                       [](Hearts& h, GameObject& o, const json&) { h.WatchAdsFreeHeart(&o); });
    onInstance<Hearts>(a, "ClosePnOverHeart",
                       [](Hearts& h, GameObject& o, const json&) { h.ClosePnOverHeart(&o); });
}

}  // namespace velmora
