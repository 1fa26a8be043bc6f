// Everything the game adds to the engine's content loader.
#pragma once

namespace velmora {

class ComponentRegistry;

void registerCoreComponents(ComponentRegistry&);
void registerGameInitComponents(ComponentRegistry&);
void registerBridgeComponents(ComponentRegistry&);
void registerLocalizationComponents(ComponentRegistry&);
void registerUiManagerComponents(ComponentRegistry&);
void registerMainCameraComponents(ComponentRegistry&);

inline void registerGameComponents(ComponentRegistry& r) {
    registerCoreComponents(r);
    registerGameInitComponents(r);
    registerBridgeComponents(r);
    registerLocalizationComponents(r);
    registerUiManagerComponents(r);
    registerMainCameraComponents(r);
}

}  // namespace velmora
