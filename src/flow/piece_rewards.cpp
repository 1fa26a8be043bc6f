// The controller's piece routines: a piece claimed a moment after the panel that granted it.
#include "flow/game_init.h"
#include "flow/level_flow.h"
#include "ui/ui_manager.h"

namespace velmora {

namespace {

void claimAndShowPiecePanel(LevelFlow& flow) {
    if (GameInit::instance) GameInit::instance->ClaimPiece();
    if (GameObject* panel = flow.panelPiece.get()) {
        panel->setActive(true);
        PlayPanelTween(panel, "panel_pause_fade");
    }
}

}  // namespace

Routine LevelFlow::WaitForEnablePiecePanel() {
    co_await WaitForSeconds(0.26f);
    claimAndShowPiecePanel(*this);
}

Routine LevelFlow::WaitForClaimPiece() {
    co_await WaitForSecondsRealtime(0.26f);
    claimAndShowPiecePanel(*this);
}

}  // namespace velmora
