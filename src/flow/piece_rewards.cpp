// The controller's piece routines: a piece claimed a moment after the panel that granted it; the
// picture room's entry and the piece hint's glow.
#include "flow/game_init.h"
#include "flow/level_flow.h"
#include "platform/engine.h"
#include "platform/sprite_renderer.h"
#include "platform/tween.h"
#include "platform/ui.h"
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

void LevelFlow::EnablePieceHint(GameObject* sr) {
    if (!sr) return;
    ColorTarget* target = sr->getComponent<SpriteRenderer>();
    if (!target) target = sr->getComponent<Image>();
    if (!target) return;
    sr->setActive(true);
    Color c = target->color();
    c.a = 0;
    target->setColor(c);
    engine().tweens().fade(target, 0.08f, 0.5f);
}

void LevelFlow::ShowTransitionPictureRoom(GameObject* switchTo) {
    Image* from = imageTransition.get();
    Image* veil = imageTransition2.get();
    if (!veil) {
        // Without its veil the room still opens and closes.
        if (switchTo) switchTo->setActive(!switchTo->activeSelf());
        return;
    }
    GameObject* obj = veil->gameObject();
    TweenManager& tm = engine().tweens();
    tm.killTarget(obj->id());
    obj->setActive(true);
    Color c = from ? from->color() : veil->color();
    c.a = 0;
    veil->setColor(c);
    ObjectHandle room(switchTo);
    tm.fade(veil, 1, 0.5f).onComplete([&tm, veil, obj, room] {
        // The room opens or closes while the screen is covered.
        if (GameObject* r = room.get()) r->setActive(!r->activeSelf());
        tm.fade(veil, 0, 0.5f).onComplete([obj] { obj->setActive(false); });
    });
}

}  // namespace velmora
