// Level flow: start-up, loading and leaving levels, the win popup, the selection screens.
#pragma once

namespace velmora {

class ComponentRegistry;
class UiActions;

// Registers the component types of this subsystem and the methods content binds to them.
// Called once per engine, by the composition root (game/game.h).
void installFlow(ComponentRegistry& components, UiActions& actions);

}  // namespace velmora
