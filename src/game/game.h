// The composition root: the one place that puts the game together on an engine.
//
// Both apps (the desktop game and the headless simulator) and the tests start the game through
// here. It registers every component type and bound method of every subsystem, once, in layer
// order (docs/architecture.md), and loads the main scene. Nothing else registers anything.
#pragma once

#include <string>

namespace velmora {

class Engine;

// Registers the game's component types and bound methods with the engine. Once per engine.
void installGame(Engine& engine);

// installGame, then the main scene ("Scenes/main") created in the engine's scene; its start-up
// runs in the next frame. False, with the reason in `error` when given, when the main scene
// cannot be loaded.
bool startGame(Engine& engine, std::string* error = nullptr);

}  // namespace velmora
