// The controller's purchase buttons and its subscription check. Every grant is one action on
// ExecuteOnMainThread, put there by the success callback the purchase layer invokes once.
#include <nlohmann/json.hpp>

#include "core/play_manager.h"
#include "platform/bound_actions.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "services/bridge.h"
#include "state/catalogue.h"
#include "state/date_forms.h"
#include "state/global_var.h"
#include "state/global_var_define.h"

namespace velmora {

using GVD = GlobalVarDefine;

namespace {

void hide(GameObject* o) {
    if (o && o->activeSelf()) o->setActive(false);
}

// An event whose one callback puts `grant` on the controller's main-thread queue; nothing once
// the controller is gone.
CallbackEvent grantOnMainThread(PlayManagerScript& pm, std::function<void(PlayManagerScript&)> grant) {
    Ref<PlayManagerScript> self(&pm);
    return CallbackEvent([self, grant = std::move(grant)] {
        if (PlayManagerScript* p = self.get())
            p->ExecuteOnMainThread.enqueue([self, grant] {
                if (self) grant(*self.get());
            });
    });
}

void removeAdsGrant(PlayManagerScript& pm, ObjectHandle pressed) {
    PrefStore& prefs = pm.engine().prefs();
    prefs.setInt(GVD::REMOVE_ADS_KEY, 1);
    if (Bridge::instance) Bridge::instance->CallRemoveAds();
    hide(pressed.get());
    hide(pm.btnRemoveAds.get());
    hide(pm.btnRemoveAds2.get());
    GlobalVar::isRemoveAdsPressed = 1;
    prefs.setInt(GVD::IS_REMOVEADS_PRESSED, 1);
}

void renewalGrant(PlayManagerScript& pm) {
    PrefStore& prefs = pm.engine().prefs();
    hide(pm.btnSubscription.get());
    prefs.setInt(GVD::IS_SUBSCRIPTION, 1);
    if (prefs.getInt(GVD::HEART_AMOUNT) <= 0) prefs.setInt(GVD::HEART_AMOUNT, GVD::HEART_FULL);
    const std::string today = ShortDateText(pm.engine().clock().now());
    if (prefs.hasKey(GVD::DAILY_SUBSCRIPTION_REWARD) &&
        prefs.getString(GVD::DAILY_SUBSCRIPTION_REWARD) == today)
        return;
    prefs.setString(GVD::DAILY_SUBSCRIPTION_REWARD, today);
    prefs.setInt(GVD::HINT_AMOUNT, prefs.getInt(GVD::HINT_AMOUNT) + 3);
    prefs.setInt(GVD::PIECE_REWARD_DAILY, 1);
    pm.SubscriptionActived();
}

// The store answered at start-up without a running subscription: one bought earlier has run
// out, and what it gave stops (the packs it opened; the offer button is shown at every start).
void subscriptionEnded(PlayManagerScript& pm) {
    pm.engine().prefs().deleteKey(GVD::IS_SUBSCRIPTION);
}

}  // namespace

void PlayManagerScript::RemoveAdsPressed(GameObject* btnDeactive) {
    if (!Bridge::instance) return;
    ObjectHandle pressed(btnDeactive);
    Bridge::instance->RemoveAdsPressed(
        grantOnMainThread(*this, [pressed](PlayManagerScript& pm) { removeAdsGrant(pm, pressed); }));
}

void PlayManagerScript::RestorePurchasePressed(GameObject* btnDeactive) {
    if (!Bridge::instance) return;
    ObjectHandle pressed(btnDeactive);
    Bridge::instance->RestorePurchasePressed(
        grantOnMainThread(*this, [pressed](PlayManagerScript& pm) { removeAdsGrant(pm, pressed); }));
}

void PlayManagerScript::CheckSubsciption() {
    if (GameObject* b = btnSubscription.get()) b->setActive(true);
    // What is owned stays off the shelf across restarts.
    const PrefStore& prefs = engine().prefs();
    if (prefs.getInt(GVD::IS_REMOVEADS_PRESSED) == 1) {
        hide(btnRemoveAds.get());
        hide(btnRemoveAds2.get());
    }
    if (!Bridge::instance) return;
    Bridge::instance->eventchecksubscription = grantOnMainThread(*this, renewalGrant);
    Bridge::instance->eventsubscriptionended = grantOnMainThread(*this, subscriptionEnded);
}

void PlayManagerScript::SubscriptionActived() {
    hide(btnRemoveAds.get());
    hide(btnRemoveAds2.get());
    if (ChapterScript* c = cs.get())
        for (std::size_t i = c->effectPack.size(); i-- > 0;) hide(c->effectPack[i].get());
}

void registerPurchaseButtonActions(UiActions& a) {
    using PM = PlayManagerScript;
    bound::onInstance<PM>(a, "RemoveAdsPressed",
                          [](PM& pm, GameObject& o, const nlohmann::json&) { pm.RemoveAdsPressed(&o); });
    bound::onInstance<PM>(a, "RestorePurchasePressed", [](PM& pm, GameObject& o, const nlohmann::json&) {
        pm.RestorePurchasePressed(&o);
    });
}

}  // namespace velmora
