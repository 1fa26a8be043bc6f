/*
 * Fills the two registries by calling each flow part's own register function, component loaders
 * first, then button actions; a new part needs its call added here.
 */
#include "flow/install.h"

#include "flow/game_init.h"
#include "flow/level_flow.h"
#include "flow/level_screen.h"
#include "flow/pause_on_back.h"

namespace velmora {

void installFlow(ComponentRegistry& components, UiActions& actions) {
    registerGameInitComponents(components);
    registerLevelFlowComponents(components);
    registerLevelScreenComponents(components);
    registerPauseOnBack(components);
    registerLevelFlowActions(actions);
    registerGameInitActions(actions);
    registerLevelScreenActions(actions);
}

}  // namespace velmora
