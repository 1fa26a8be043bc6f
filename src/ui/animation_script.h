// Show and hide steps bound to animation events in the scene.
#pragma once

#include "platform/object.h"

namespace velmora {

// Bound to animation events.
class AnimationScript : public ComponentOf<AnimationScript> {
public:
    static constexpr const char* kTypeName = "AnimationScript";

    GameObject* objDisable = nullptr;
    GameObject* objEnable = nullptr;
    GameObject* chapterPanel = nullptr;
    GameObject* levelPanel = nullptr;  // scene reference only

    void ClosePanel();
    void OpenPanel();
    void CloseChapterPanel();

    void remap(const Remapper& r) override { r(objDisable), r(objEnable), r(chapterPanel), r(levelPanel); }
};

}  // namespace velmora
