#include "services/install.h"

#include "services/bridge.h"
#include "services/show_ads.h"
#include "services/purchase_inapp_handler.h"
#include "services/store_sheet.h"

namespace velmora {

void installServices(ComponentRegistry& components, UiActions& actions) {
    registerBridgeComponents(components);
    registerShowAdsComponents(components, actions);
    registerBridgeActions(actions);
    registerPurchaseComponents(components);
    registerStoreSheet(components, actions);
}

}  // namespace velmora
