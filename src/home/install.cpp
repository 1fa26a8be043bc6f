/*
 * Hands the component registry and the action table to the home modules in turn; the chapter and
 * daily screens use both, the other two just one.
 */
#include "home/install.h"

#include "home/chapter_screen.h"
#include "home/daily_screen.h"
#include "home/scroll_view_chapter.h"
#include "home/settings_screen.h"

namespace velmora {

void installHome(ComponentRegistry& components, UiActions& actions) {
    registerChapterScreenComponents(components);
    registerChapterScreenActions(actions);
    registerDailyScreenComponents(components);
    registerDailyScreenActions(actions);
    registerScrollViewChapterComponents(components);
    registerSettingsScreenActions(actions);
}

}  // namespace velmora
