// Chapter and pack bundles: content server, checks, disk cache, progress and failure panels.
#pragma once

namespace velmora {

class ComponentRegistry;
class UiActions;

// Registers the component types of this subsystem and the methods content binds to them.
// Called once per engine, by the composition root (game/game.h).
void installDownloads(ComponentRegistry& components, UiActions& actions);

}  // namespace velmora
