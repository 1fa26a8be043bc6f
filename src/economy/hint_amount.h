// The hint count shown on a hint button or a hint counter.
#pragma once

#include "platform/object.h"

namespace velmora {

class ComponentRegistry;
class PlayManagerScript;
class Text;

// One on every hint button and hint counter. With an ad badge (`videoIcon`) it shows the badge
// instead of the count once no hint is left; without one it always shows the number.
class HintAmount : public ComponentOf<HintAmount> {
public:
    static constexpr const char* kTypeName = "HintAmount";

    ObjectHandle videoIcon;  // may be absent
    ObjectHandle hintBG;
    Ref<Text> textHint;
    Ref<PlayManagerScript> playManager;  // found at start by the tag "play_manager"

    // Registers with the hints beside the controller, so that every change of the count
    // refreshes this counter too.
    void Start() override;
    void OnEnable() override;
    void UpdateHintAmount();

    void references(RefTable& t) override;
};

void registerHintAmountComponents(ComponentRegistry& r);

}  // namespace velmora
