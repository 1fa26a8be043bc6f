// Everything the game adds to the engine: component loaders and the methods scenes bind to.
#pragma once

#include "platform/engine.h"
#include "platform/resources.h"
#include "platform/ui.h"

namespace velmora {

// Declared together so the inline functions below can call them without including the headers of
// the components themselves.
void registerCoreComponents(ComponentRegistry&);
void registerGameInitComponents(ComponentRegistry&);
void registerBridgeComponents(ComponentRegistry&);
void registerLocalizationComponents(ComponentRegistry&);
void registerUiManagerComponents(ComponentRegistry&);
void registerMainCameraComponents(ComponentRegistry&);
void registerLevelScreenComponents(ComponentRegistry&);
void registerLevelScreenActions(UiActions&);
void registerFlowActions(UiActions&);
void registerEffectsComponents(ComponentRegistry&);
void registerEffectsActions(UiActions&);

inline void registerGameComponents(ComponentRegistry& r) {
    registerCoreComponents(r);
    registerGameInitComponents(r);
    registerBridgeComponents(r);
    registerLocalizationComponents(r);
    registerUiManagerComponents(r);
    registerMainCameraComponents(r);
    registerLevelScreenComponents(r);
    registerEffectsComponents(r);
}

// Runs the level-screen and effects registrations; the actions of the play controller are
// registered by installCore instead.
inline void registerGameActions(UiActions& a) {
    registerLevelScreenActions(a);
    registerEffectsActions(a);
}

// Both, before the main scene is loaded.
inline void installGame(Engine& e) {
    // Loaders go into the resource system's registry and actions into the UI system's table. A new
    // component type therefore belongs in the first function, a new method that scenes bind to in
    // the second.
    registerGameComponents(e.resources().registry());
    registerGameActions(e.ui().actions());
}

}  // namespace velmora
