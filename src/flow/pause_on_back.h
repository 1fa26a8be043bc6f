// The play screen's back key: with a level in play and no popup open, it opens the pause panel
// (a desktop's Escape, a phone's back button). A popup on top takes the key first and closes.
#pragma once

#include "platform/object.h"

namespace velmora {

class ComponentRegistry;

class PauseOnBack : public ComponentOf<PauseOnBack> {
public:
    static constexpr const char* kTypeName = "PauseOnBack";
    void Update() override;
};

void registerPauseOnBack(ComponentRegistry& r);

}  // namespace velmora
