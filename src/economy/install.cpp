#include "economy/install.h"

#include "economy/hints.h"

namespace velmora {

void installEconomy(ComponentRegistry& components, UiActions& actions) {
    registerHintsComponents(components);
    registerHintsActions(actions);
}

}  // namespace velmora
