#include "rewards/install.h"

#include "rewards/daily_bonus.h"
#include "rewards/daily_task_bar.h"

namespace velmora {

void installRewards(ComponentRegistry& components, UiActions& actions) {
    registerDailyBonusComponents(components);
    registerDailyBonusActions(actions);
    registerDailyTaskBarComponents(components);
    registerDailyTaskBarActions(actions);
}

}  // namespace velmora
