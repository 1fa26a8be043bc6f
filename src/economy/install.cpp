#include "economy/install.h"

#include "economy/hearts.h"

namespace velmora {

void installEconomy(ComponentRegistry& components, UiActions& actions) {
    registerHeartsComponents(components);
    registerHeartsActions(actions);
}

}  // namespace velmora
