/*
 * Spends, grants and displays hints for the controller's buttons. A press either queues the hint
 * frame at once or, with the count at 0, asks the bridge for an ad whose callback queues it.
 * Grants travel from a bridge callback or a spin prize through ExecuteOnMainThread to CreditHints,
 * which writes HINT_AMOUNT and refreshes the counters. Callbacks and queued steps hold a Ref to
 * this component and test it when they run, because the object may be gone by then.
 */
#include "economy/hints.h"

#include <functional>

#include <nlohmann/json.hpp>

#include "core/level_script.h"
#include "core/play_manager.h"
#include "economy/hint_amount.h"
#include "platform/audio.h"
#include "platform/bound_actions.h"
#include "platform/callback_event.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/singleton.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "services/bridge.h"
#include "state/global_var_define.h"
#include "ui/ui_manager.h"

namespace velmora {

using nlohmann::json;

Hints* Hints::instance = nullptr;

void Hints::Awake() {
    claimInstance(this);
}

void Hints::OnDestroy() {
    releaseInstance(this);
}

// Looked up on every call and not cached, so callers test for null each time. A controller on the
// same object wins over the single instance.
PlayManagerScript* Hints::pm() const {
    if (auto* own = gameObject()->getComponent<PlayManagerScript>()) return own;
    return PlayManagerScript::instance;
}

void Hints::ShowHint(GameObject* /*panelRate*/) {
    PlayManagerScript* c = pm();
    if (!c) return;
    setActive(c->suggestHint.get(), false);
    LevelScript* level = c->levelScriptCur.get();
    // Without a level being played there is no picture to show and nothing to spend a hint on.
    if (!level) return;
    // The free levels return before HINT_AMOUNT is read, so they neither spend a hint nor ask for
    // an ad, even with a count of 0.
    if (level->chapter == 1 && level->lv <= GlobalVarDefine::MAXLV_FREE_HINT) {
        Displayhint();
        return;
    }
    PrefStore& prefs = engine().prefs();
    const int h = prefs.getInt(GlobalVarDefine::HINT_AMOUNT);
    if (h <= 0) {
        if (Bridge::instance) {
            Ref<Hints> self(this);
            // The callback goes to CallHintSuccess and not back into ShowHint: with the count
            // still at 0, ShowHint would ask for another ad.
            Bridge::instance->HintPressed(CallbackEvent([self] {
                if (self) self->CallHintSuccess();
            }));
        }
        return;
    }
    Displayhint();
    // The count drops at once, while the frame opens when the queue runs. Spending the last hint
    // stores 0, and the refresh that follows turns counters with a badge over to it.
    prefs.setInt(GlobalVarDefine::HINT_AMOUNT, h - 1);
    UpdateHintCounters();
}

void Hints::Displayhint() {
    if (PlayManagerScript* c = pm()) {
        Ref<Hints> self(this);
        c->ExecuteOnMainThread.enqueue([self] {
            if (self) self->ShowHintFrame();
        });
    }
    if (Bridge::instance) Bridge::instance->HintShowed();
}

void Hints::ShowHintFrame() {
    PlayManagerScript* c = pm();
    if (!c || !c->imageHint) return;
    GameObject* frame = c->imageHint->parent();
    // A frame that is already open ends the step here, before the sound, hintPressed and
    // HintDisplayed, so one opening is counted once however many displays were queued.
    if (!frame || frame->activeSelf()) return;
    // A display that lands after the level was left (an ad answered late) has nothing to show.
    LevelScript* level = c->levelScriptCur.get();
    if (!level) return;
    if (c->soundSource && musicHint) c->soundSource->playOneShot(musicHint);
    ++c->hintPressed;
    if (Bridge::instance) Bridge::instance->HintDisplayed(level->chapter, level->lv);
    frame->setActive(true);
    PlayPanelTween(frame, "open");
}

void Hints::CallHintSuccess() {
    Displayhint();
}

// Meant to run as a queued step. The count is read here and not when the grant was queued, so
// grants waiting together add up: from 3, a 2 and then a 1 give 5 and then 6.
void Hints::CreditHints(int n, GameObject* effect) {
    setActive(effect, true);
    PlayManagerScript* c = pm();
    if (c && c->soundSource && buyHintSuccess) c->soundSource->playOneShot(buyHintSuccess);
    PrefStore& prefs = engine().prefs();
    prefs.setInt(GlobalVarDefine::HINT_AMOUNT, prefs.getInt(GlobalVarDefine::HINT_AMOUNT) + n);
    UpdateHintCounters();
}

void Hints::BuyHint(GameObject* effect) {
    if (!Bridge::instance) return;
    Ref<Hints> self(this);
    ObjectHandle shown(effect);
    // Two hops, the bridge's callback and then the controller's queue. self is tested in both,
    // since the component can be destroyed between them; the effect is kept as a handle for the
    // same reason and resolved only when the hints are credited.
    Bridge::instance->FreeHintPressed(CallbackEvent([self, shown] {
        if (!self) return;
        PlayManagerScript* c = self->pm();
        if (!c) return;
        c->ExecuteOnMainThread.enqueue([self, shown] {
            if (!self) return;
            if (Bridge::instance) Bridge::instance->WatchAdsFreeHintsSucess();
            self->CreditHints(2, shown.get());
        });
    }));
}

void Hints::IncreaseHint() {
    PlayManagerScript* c = pm();
    if (!c) return;
    Ref<Hints> self(this);
    c->ExecuteOnMainThread.enqueue([self] {
        // Each call queues its own step of 1, so a prize of several hints is credited one by one.
        if (self) self->CreditHints(1, self->effectSpinHint.get());
    });
}

void Hints::HintLaterPressed(GameObject* panelHint) {
    PlayPanelTween(panelHint, "close");
}

// Entries whose object is gone are skipped, not removed, so the list can be walked while it holds
// dead counters.
void Hints::UpdateHintCounters() {
    for (const Ref<HintAmount>& counter : listHintBtn)
        if (counter) counter->UpdateHintAmount();
}

void Hints::references(RefTable& t) {
    t.ref("musicHint", musicHint);
    t.ref("buyHintSuccess", buyHintSuccess);
    t.ref("effectSpinHint", effectSpinHint);
    t.ref("listHintBtn", listHintBtn);
}

void registerHintsComponents(ComponentRegistry& r) {
    // No plain values are read from the content here; the fields content can fill are the ones
    // named in references().
    r.add<Hints>([](Component&, const json&, LoadContext&) {});
    // The counters are registered along with Hints, so installEconomy needs no separate call for
    // them.
    registerHintAmountComponents(r);
}

void registerHintsActions(UiActions& a) {
    using bound::onInstance;
    // On any object: the buttons live in included scene files, which cannot reference the
    // controller. The hint button and the suggest-hint button ("ShowHint"), the offer's ad button
    // ("BuyHint", the argument names the effect), and the offer's dismiss buttons
    // ("HintLaterPressed" closes the object the call is bound to).
    onInstance<Hints>(a, "ShowHint", [](Hints& h, GameObject& o, const json&) { h.ShowHint(&o); });
    onInstance<Hints>(a, "BuyHint",
                      [](Hints& h, GameObject&, const json& arg) { h.BuyHint(bound::object(h, arg)); });
    onInstance<Hints>(a, "HintLaterPressed",
                      [](Hints& h, GameObject& o, const json&) { h.HintLaterPressed(&o); });
}

}  // namespace velmora
