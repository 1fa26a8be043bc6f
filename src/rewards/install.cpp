#include "rewards/install.h"

#include "flow/game_init.h"
#include "rewards/activity.h"
#include "rewards/notification_service.h"

namespace velmora {

void installRewards(ComponentRegistry& components, UiActions& actions) {
    (void)actions;
    registerNotificationServiceComponents(components);
    GameInit::trackActivity = &TrackActivity;
}

}  // namespace velmora
