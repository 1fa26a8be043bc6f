#include "home/install.h"

#include "home/chapter_screen.h"
#include "home/daily_screen.h"
#include "home/scroll_view_chapter.h"

namespace velmora {

void installHome(ComponentRegistry& components, UiActions& actions) {
    registerChapterScreenComponents(components);
    registerChapterScreenActions(actions);
    registerDailyScreenComponents(components);
    registerDailyScreenActions(actions);
    registerScrollViewChapterComponents(components);
}

}  // namespace velmora
