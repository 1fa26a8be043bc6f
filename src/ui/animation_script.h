// Show and hide steps bound to animation events in the scene.
#pragma once

#include "platform/object.h"

namespace velmora {

// Bound to animation events.
class AnimationScript : public ComponentOf<AnimationScript> {
public:
    static constexpr const char* kTypeName = "AnimationScript";

    ObjectHandle objDisable;
    ObjectHandle objEnable;
    ObjectHandle chapterPanel;
    ObjectHandle levelPanel;  // scene reference only

    void ClosePanel();
    void OpenPanel();
    void CloseChapterPanel();

    void references(RefTable& t) override;
};

}  // namespace velmora
