/*
 * Registers the play components, their bound UI actions and the purchase-button actions together.
 */
#include "core/install.h"

#include "core/play_manager.h"

namespace velmora {

void installCore(ComponentRegistry& components, UiActions& actions) {
    registerCoreComponents(components);
    registerCoreActions(actions);
    registerPurchaseButtonActions(actions);
}

}  // namespace velmora
