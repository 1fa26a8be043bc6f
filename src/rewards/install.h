// The rewards around the puzzle: the daily bonus and the daily task bar, the lucky spin, the
// activity tracking and the comeback notifications. They sit above the level flow because each
// of them may grant a picture piece, which is GameInit's (flow) to hand out.
#pragma once

namespace velmora {

class ComponentRegistry;
class UiActions;

// Registers the component types of this subsystem and the methods content binds to them.
// Called once per engine, by the composition root (game/game.h).
void installRewards(ComponentRegistry& components, UiActions& actions);

}  // namespace velmora
