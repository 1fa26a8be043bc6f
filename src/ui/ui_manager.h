// The panel stack and navigation of the main scene.
#pragma once

#include "platform/object.h"

namespace velmora {

class UIManager : public ComponentOf<UIManager> {
public:
    static constexpr const char* kTypeName = "UIManager";
    static UIManager* instance;

    // The spin panel will offer its first-spin button (set by a win).
    bool isShowSpinBtn = false;

    void Awake() override;
    void OnDestroy() override;
};

}  // namespace velmora
