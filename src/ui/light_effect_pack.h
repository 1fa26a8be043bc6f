// The looping light effect of the offer panels: restarted each time a panel is shown.
#pragma once

#include "platform/object.h"

namespace velmora {

class UIManager;

// Restarts the offer panels' light effect each time its object is enabled.
class LightEffectPack : public ComponentOf<LightEffectPack> {
public:
    static constexpr const char* kTypeName = "LightEffectPack";

    Ref<UIManager> uIManager;  // null: the single instance

    void OnEnable() override;
    void references(RefTable& t) override;
};

}  // namespace velmora
