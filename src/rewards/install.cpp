#include "rewards/install.h"

#include "rewards/lucky_spin.h"

namespace velmora {

void installRewards(ComponentRegistry& components, UiActions& actions) {
    registerLuckySpinComponents(components);
    registerLuckySpinActions(actions);
}

}  // namespace velmora
