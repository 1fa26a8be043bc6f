// The settings screen, reached from the chapter screen: the language picker, the sound and music
// switches (GameInit and AudioManager own those), full screen, restoring purchases and the
// privacy policy.
#pragma once

namespace velmora {

class UiActions;

// On any object: "ToggleFullScreen" asks the front end to switch between window and full screen;
// "OpenPrivacy" opens the privacy policy link of the build settings.
void registerSettingsScreenActions(UiActions& a);

}  // namespace velmora
