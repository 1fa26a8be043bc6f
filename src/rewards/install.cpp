#include "rewards/install.h"

namespace velmora {

void installRewards(ComponentRegistry& components, UiActions& actions) {
    (void)components;
    (void)actions;
}

}  // namespace velmora
