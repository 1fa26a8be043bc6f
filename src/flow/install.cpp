#include "flow/install.h"

#include "flow/game_init.h"
#include "flow/level_flow.h"
#include "flow/level_screen.h"

namespace velmora {

void installFlow(ComponentRegistry& components, UiActions& actions) {
    registerGameInitComponents(components);
    registerLevelFlowComponents(components);
    registerLevelScreenComponents(components);
    registerLevelFlowActions(actions);
    registerLevelScreenActions(actions);
}

}  // namespace velmora
