// Rewards economy: hearts, hints, bonus and tasks, spin, pieces, activity and notifications.
#pragma once

namespace velmora {

class ComponentRegistry;
class UiActions;

// Registers the component types of this subsystem and the methods content binds to them.
// Called once per engine, by the composition root (game/game.h).
void installEconomy(ComponentRegistry& components, UiActions& actions);

}  // namespace velmora
