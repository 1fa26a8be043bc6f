/*
 * Turns the back key on the play screen into the pause panel, after checking that a level is in
 * play, not yet won, and that the panel is not already open.
 */
#include "flow/pause_on_back.h"

#include <nlohmann/json.hpp>

#include "core/level_script.h"
#include "core/play_manager.h"
#include "flow/level_flow.h"
#include "platform/resources.h"
#include "ui/ui_manager.h"

namespace velmora {

void PauseOnBack::Update() {
    if (!TakeScreenBack(*this)) return;
    LevelFlow* flow = LevelFlow::instance;
    PlayManagerScript* pm = PlayManagerScript::instance;
    if (!flow || !pm || !UIManager::instance) return;
    // Not once the picture is won: the win sequence leads on to its own popup.
    LevelScript* level = pm->levelScriptCur.get();
    if (!level || level->isPlayedWinEffect) return;
    GameObject* panel = flow->panelPause.get();
    // A panel already on screen is left alone, so its opening tweens do not restart.
    if (!panel || panel->activeInHierarchy()) return;
    UIManager::instance->ShowPanel(panel);
    PlayPanelTween(panel, "enable");
    PlayPanelTween(panel, "panel_pause_fade");
}

void registerPauseOnBack(ComponentRegistry& r) {
    // The component has no settings to read from content.
    r.add<PauseOnBack>([](Component&, const nlohmann::json&, LoadContext&) {});
}

}  // namespace velmora
