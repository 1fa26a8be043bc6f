#include "home/install.h"

#include "home/chapter_screen.h"
#include "home/settings_screen.h"

namespace velmora {

void installHome(ComponentRegistry& components, UiActions& actions) {
    registerChapterScreenComponents(components);
    registerChapterScreenActions(actions);
    registerSettingsScreenActions(actions);
}

}  // namespace velmora
