/*
 * Calls ClearLightEffectState whenever its object is enabled, on the referenced UIManager or else
 * the shared instance; with neither, nothing happens.
 */
#include "ui/light_effect_pack.h"

#include "platform/refs.h"
#include "ui/ui_manager.h"

namespace velmora {

void LightEffectPack::OnEnable() {
    if (UIManager* u = uIManager ? uIManager.get() : UIManager::instance) u->ClearLightEffectState();
}

void LightEffectPack::references(RefTable& t) {
    t.ref("uIManager", uIManager);
}

}  // namespace velmora
