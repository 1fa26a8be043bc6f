#include "services/install.h"

#include "services/bridge.h"

namespace velmora {

void installServices(ComponentRegistry& components, UiActions&) {
    registerBridgeComponents(components);
}

}  // namespace velmora
