/*
 * Switches single scene objects on or off, one per call; a method whose reference is unset does
 * nothing, so a scene may wire only the ones it needs.
 */
#include "ui/animation_script.h"

#include "platform/refs.h"

namespace velmora {

void AnimationScript::ClosePanel() {
    if (objDisable) objDisable->setActive(false);
}

void AnimationScript::OpenPanel() {
    if (objEnable) objEnable->setActive(true);
}

void AnimationScript::CloseChapterPanel() {
    if (chapterPanel) chapterPanel->setActive(false);
}

void AnimationScript::references(RefTable& t) {
    t.ref("objDisable", objDisable);
    t.ref("objEnable", objEnable);
    t.ref("chapterPanel", chapterPanel);
    t.ref("levelPanel", levelPanel);
}

}  // namespace velmora
