/*
 * Hands the component registry and the UI action table to each service's register function in
 * turn, so one call makes the bridge, ads, purchases, store sheet, service control and
 * cross-promotion available to the game.
 */
#include "services/install.h"

#include "services/bridge.h"
#include "services/cross_promotion.h"
#include "services/purchase_inapp_handler.h"
#include "services/service_control.h"
#include "services/show_ads.h"
#include "services/store_sheet.h"

namespace velmora {

void installServices(ComponentRegistry& components, UiActions& actions) {
    registerBridgeComponents(components);
    registerShowAdsComponents(components, actions);
    registerBridgeActions(actions);
    registerPurchaseComponents(components);
    registerStoreSheet(components, actions);
    registerServiceControlComponents(components, actions);
    registerCrossPromotion(components, actions);
}

}  // namespace velmora
