#include "home/install.h"

#include "home/chapter_screen.h"

namespace velmora {

void installHome(ComponentRegistry& components, UiActions& actions) {
    registerChapterScreenComponents(components);
    registerChapterScreenActions(actions);
}

}  // namespace velmora
