/*
 * Passes the two registries through the registration functions of the UI modules and keeps no
 * state of its own. A module with both component types and bound methods needs a call in each
 * group, as the audio switches have.
 */
#include "ui/install.h"

#include "ui/audio_manager.h"
#include "ui/effects.h"
#include "ui/localization_manager.h"
#include "ui/main_camera_script.h"
#include "ui/scroll_view_manager.h"
#include "ui/ui_manager.h"

namespace velmora {

void installUi(ComponentRegistry& components, UiActions& actions) {
    registerLocalizationComponents(components);
    registerAudioManagerComponents(components);
    registerUiManagerComponents(components);
    registerMainCameraComponents(components);
    registerEffectsComponents(components);
    registerScrollViewManagerComponents(components);
    registerUiManagerActions(actions);
    registerEffectsActions(actions);
    registerLocalizationActions(actions);
    registerAudioManagerActions(actions);
}

}  // namespace velmora
