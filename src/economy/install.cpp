/*
 * Passes the component registry and the action table on to hearts and hints, which register
 * themselves.
 */
#include "economy/install.h"

#include "economy/hearts.h"
#include "economy/hints.h"

namespace velmora {

void installEconomy(ComponentRegistry& components, UiActions& actions) {
    registerHeartsComponents(components);
    registerHeartsActions(actions);
    registerHintsComponents(components);
    registerHintsActions(actions);
}

}  // namespace velmora
