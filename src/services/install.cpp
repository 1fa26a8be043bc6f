#include "services/install.h"

#include "services/bridge.h"

namespace velmora {

void installServices(ComponentRegistry& components, UiActions& actions) {
    registerBridgeComponents(components);
    registerBridgeActions(actions);
}

}  // namespace velmora
