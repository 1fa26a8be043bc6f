#include "home/install.h"

namespace velmora {

void installHome(ComponentRegistry& components, UiActions& actions) {
    (void)components;
    (void)actions;
}

}  // namespace velmora
