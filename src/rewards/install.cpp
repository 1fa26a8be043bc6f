/*
 * Wires the reward components and their content-bound actions into the registries passed in, then
 * hooks activity tracking into the level flow.
 */
#include "rewards/install.h"

#include "flow/game_init.h"
#include "rewards/activity.h"
#include "rewards/daily_bonus.h"
#include "rewards/daily_task_bar.h"
#include "rewards/lucky_spin.h"
#include "rewards/notification_service.h"

namespace velmora {

void installRewards(ComponentRegistry& components, UiActions& actions) {
    registerDailyBonusComponents(components);
    registerDailyBonusActions(actions);
    registerDailyTaskBarComponents(components);
    registerDailyTaskBarActions(actions);
    registerLuckySpinComponents(components);
    registerLuckySpinActions(actions);
    registerNotificationServiceComponents(components);
    // A static function pointer lets GameInit reach the tracker without flow code depending on
    // rewards.
    GameInit::trackActivity = &TrackActivity;
}

}  // namespace velmora
