#include "downloads/install.h"

namespace velmora {

void installDownloads(ComponentRegistry& components, UiActions& actions) {
    (void)components;
    (void)actions;
}

}  // namespace velmora
