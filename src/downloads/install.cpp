/*
 * Passes each registry on to its own registration function, components before actions.
 */
#include "downloads/install.h"

#include "downloads/bundle_downloads.h"

namespace velmora {

void installDownloads(ComponentRegistry& components, UiActions& actions) {
    registerDownloadComponents(components);
    registerDownloadActions(actions);
}

}  // namespace velmora
