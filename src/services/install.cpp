#include "services/install.h"

#include "services/bridge.h"
#include "services/show_ads.h"

namespace velmora {

void installServices(ComponentRegistry& components, UiActions& actions) {
    registerBridgeComponents(components);
    registerShowAdsComponents(components, actions);
    registerBridgeActions(actions);
}

}  // namespace velmora
