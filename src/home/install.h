// The home screens: title, chapter screen and packs, daily screen, picture room, settings.
#pragma once

namespace velmora {

class ComponentRegistry;
class UiActions;

// Registers the component types of this subsystem and the methods content binds to them.
// Called once per engine, by the composition root (game/game.h).
void installHome(ComponentRegistry& components, UiActions& actions);

}  // namespace velmora
