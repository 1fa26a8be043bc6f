// The rate panel's two buttons.
#include <nlohmann/json.hpp>

#include "core/play_manager.h"
#include "platform/bound_actions.h"
#include "platform/prefs.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "services/bridge.h"
#include "services/service_links.h"
#include "state/global_var_define.h"
#include "ui/ui_manager.h"

namespace velmora {

namespace {
// An unset star counts as unlit, so missing handles lead to the branch that skips the store page.
bool lit(const ObjectHandle& s) {
    return s && s->activeSelf();
}
}  // namespace

void PlayManagerScript::RateNowPressed(GameObject* panelRate) {
    ObjectHandle panel(panelRate);
    // The work takes two hops: the callback only enqueues, and the queued action writes IS_RATED
    // and closes the panel. Each hop tests self again because the controller may be destroyed in
    // between.
    CallbackEvent e([self = Ref<PlayManagerScript>(this), panel] {
        if (!self) return;
        self->ExecuteOnMainThread.enqueue([self, panel] {
            if (!self) return;
            self->engine().prefs().setInt(GlobalVarDefine::IS_RATED, 1);
            if (panel) PlayPanelTween(panel.get(), "close");
        });
    });
    // Three stars or fewer: thanked and marked rated, without the store page.
    if (!lit(star[4]) && !lit(star[3])) {
        // Invoked directly, so a low rating goes through the same queued action as one passed to
        // the bridge. With four stars, star[3] is lit and this branch is skipped.
        e.Invoke();
        return;
    }
    if (Bridge::instance) Bridge::instance->RatePressed(e);
    engine().links().open(serviceLinks().storePage);
}

void PlayManagerScript::RateLaterPressed(GameObject* panelRate) {
    PrefStore& prefs = engine().prefs();
    // The first press stores 1 and the second 2; the third makes a 3, which passes the test below
    // and marks the game rated although no rating was given.
    const int a = prefs.hasKey(GlobalVarDefine::SHOW_RATE_AMOUNT) ? prefs.getInt(GlobalVarDefine::SHOW_RATE_AMOUNT) + 1 : 1;
    prefs.setInt(GlobalVarDefine::SHOW_RATE_AMOUNT, a);
    if (a > 2) prefs.setInt(GlobalVarDefine::IS_RATED, 1);
    hintPressed = 0;
    if (imageVideoHint && !imageVideoHint->activeSelf()) {
        imageVideoHint->setActive(true);
        if (auto* img = imageVideoHint->getComponent<Image>()) engine().tweens().fade(img, 1.0f, 0.5f);
    }
    // A null panel skips only the closing tween; the count and the flag are already stored.
    if (panelRate) PlayPanelTween(panelRate, "close");
}

void registerRateActions(UiActions& a) {
    using PM = PlayManagerScript;
    // Bound in the rate panel's own scene file, with the panel's path as the argument.
    bound::onInstance<PM>(a, "RateNowPressed", [](PM& pm, GameObject&, const nlohmann::json& arg) {
        pm.RateNowPressed(boundObjectArg(pm.engine().scene(), arg));
    });
    bound::onInstance<PM>(a, "RateLaterPressed", [](PM& pm, GameObject&, const nlohmann::json& arg) {
        pm.RateLaterPressed(boundObjectArg(pm.engine().scene(), arg));
    });
}

}  // namespace velmora
