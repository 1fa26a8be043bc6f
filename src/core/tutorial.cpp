// Tutorial hooks of chapter 1 levels 1 and 2.
#include "core/play_manager.h"

namespace velmora {

// Advances the tutorial steps after a piece is dropped in the frame; comes with the tutorial levels.
void PlayManagerScript::EndTouchTutorial(GameObject* /*obj*/) {}

// Hides the tutorial hints when the level is won; comes with the tutorial levels.
void PlayManagerScript::TurnOffTutorial() {}

}  // namespace velmora
