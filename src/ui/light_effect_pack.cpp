#include "ui/light_effect_pack.h"

#include "ui/ui_manager.h"

namespace velmora {

void LightEffectPack::OnEnable() {
    if (UIManager* u = uIManager ? uIManager : UIManager::instance) u->ClearLightEffectState();
}

}  // namespace velmora
