#include "economy/install.h"

namespace velmora {

void installEconomy(ComponentRegistry& components, UiActions& actions) {
    (void)components;
    (void)actions;
}

}  // namespace velmora
