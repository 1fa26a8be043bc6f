#include "ui/animation_script.h"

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

}  // namespace velmora
