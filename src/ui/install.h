// Presentation: the panel queue, localization, the audio switches, screen fitting and effects.
#pragma once

namespace velmora {

class ComponentRegistry;
class UiActions;

// Registers the component types of this subsystem and the methods content binds to them.
// Called once per engine, by the composition root (game/game.h).
void installUi(ComponentRegistry& components, UiActions& actions);

}  // namespace velmora
