// Piece rotation gestures: one finger as a knob, two fingers twisting, the mouse with the space
// key, the circle guide and the rotate button's animation.
#include <algorithm>
#include <cmath>

#include "core/level_script.h"
#include "core/play_manager.h"
#include "platform/animator.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/sprite_renderer.h"

namespace velmora {

namespace {
// With no level loaded, or in the first level of chapter 1, the touch, twist and mouse handlers
// all return before changing any gesture state.
bool rotationLocked(const LevelScript* ls) { return !ls || (ls->chapter == 1 && ls->lv == 1); }

// The hit list is kept between calls to reuse its storage, so it must be cleared first or hits
// from an earlier cast would count. One collider whose object name contains the text is enough.
bool castHitsRoratec(Engine& e, Vec2 worldPoint) {
    static thread_local std::vector<Collider2D*> hits;
    hits.clear();
    e.physics().castAtPoint(worldPoint, hits);
    for (Collider2D* h : hits)
        if (h->gameObject()->name().find("roratec") != std::string::npos) return true;
    return false;
}

Vec2 pointerPosition(Input& in) { return in.touchCount() > 0 ? in.getTouch(0).position : in.mousePosition(); }
}  // namespace

// The result is in degrees, within -180 to 180. A pointer straight left of the piece has dx = -1
// and dy = 0, atan2 gives -90 degrees, and the negative factor turns that into +90.
float PlayManagerScript::PointerAngle(Vec2 screenPos, GameObject* piece) const {
    Vec2 d = ScreenToWorld(screenPos) - piece->position().xy();
    // atan2 takes dx first: 0 when the pointer is straight above the piece, growing
    // counter-clockwise.
    return -57.29578f * std::atan2(d.x, d.y);
}

// Reads touches 0 and 1, so the caller must first make sure that two fingers are down. Zero here
// lies along the x axis, unlike PointerAngle, so an angle from one must not be compared with a
// start angle from the other.
float PlayManagerScript::TwistAngle() const {
    Input& in = engine().input();
    Vec2 d = ScreenToWorld(in.getTouch(1).position) - ScreenToWorld(in.getTouch(0).position);
    return 57.29578f * std::atan2(d.y, d.x);
}

// Moves the piece part of the way to the target, then has the new pose checked against the picture
// and makes sure the guide is shown. The fraction is capped at 1, so a long frame lands on the
// target instead of passing it.
void PlayManagerScript::RotationStep(float targetAngle) {
    if (!lastObj) return;
    // Slerp about the view axis: for rotations about one axis this is the shorter-way
    // interpolation of the angle.
    float t = std::min(1.0f, SPEED_MOVE_RORATE * engine().time().deltaTime);
    // With t = 0.25, a piece at 10 degrees and a target of 50 goes to 20 in this step.
    float from = lastObj->angle();
    lastObj->setAngle(from + deltaAngle(from, targetAngle) * t);
    Input& in = engine().input();
    CheckCorrectPicture(lastObj.get(), Vec3(ScreenToWorld(pointerPosition(in))), false, false);
    EnableCircleGuild(lastObj.get());
}

// The gesture is relative: the start records the finger's angle and the piece's angle, and each
// move adds only the change, so the piece doesn't jump to face the finger. A finger going from 30
// to 50 degrees gives a piece that started at 90 a target of 110.
void PlayManagerScript::TouchRorate() {
    Input& in = engine().input();
    if (in.touchCount() != 1 || !lastObj || rotationLocked(levelScriptCur.get())) return;
    const Touch& t = in.getTouch(0);
    const Vec2 world = ScreenToWorld(t.position);
    // 1. start
    if (t.phase == TouchPhase::Began) {
        // A press on the rotate button starts the turn even if a roratec collider lies under it,
        // since the cast is made only off the button.
        bool on = coBtnRorate && coBtnRorate->OverlapPoint(world);
        if (!curObjSelected) {
            curAngleTouch = PointerAngle(t.position, lastObj.get());
            curZObj = lastObj->angle();
            isRorate = true;
            if (!on && castHitsRoratec(engine(), world)) isRorate = false;
        }
    }
    // 2. turn
    if (t.phase == TouchPhase::Moved && isRorate) {
        bool on = coBtnRorate && coBtnRorate->OverlapPoint(world);
        // Returning here keeps the start angles, so the turn goes on from the same reference once
        // the finger leaves the button or the interface.
        if (curObjSelected || on || IsPointerOverUIObject()) return;
        // PointerAngle jumps between 180 and -180 straight below the piece. Going from 179 to -179
        // gives a change of -358, which the shorter-way step treats as +2.
        RotationStep(curZObj + std::fmod(PointerAngle(t.position, lastObj.get()) - curAngleTouch, 360.0f));
    }
}

void PlayManagerScript::TwoTouchRorate() {
    Input& in = engine().input();
    if (in.touchCount() < 2 || rotationLocked(levelScriptCur.get())) return;
    const Touch& t0 = in.getTouch(0);
    const Touch& t1 = in.getTouch(1);
    auto began = [](const Touch& t) { return t.phase == TouchPhase::Began; };
    auto moved = [](const Touch& t) { return t.phase == TouchPhase::Moved; };
    auto ended = [](const Touch& t) { return t.phase == TouchPhase::Ended; };
    // 1.
    if ((began(t0) || began(t1)) && lastObj) {
        // Ends the one-finger turn. The start angle is about to hold a twist angle, which would be
        // a wrong reference for the finger left after the other lifts.
        isRorate = false;
        // Both references are taken again whenever either finger lands. The step below doubles the
        // change, so twisting the fingers by 15 degrees moves the target by 30.
        curAngleTouch = TwistAngle();
        curZObj = lastObj->angle();
    }
    // 2.
    if ((moved(t0) || moved(t1)) && lastObj)
        RotationStep(curZObj + 2 * std::fmod(TwistAngle() - curAngleTouch, 360.0f));
    // 3.
    if ((ended(t0) || ended(t1)) && EndsGesture()) EndTouch(Vec3(t0.position));
}

// Unlike the touch version, this steps on every call while the button is held, moving or not, so
// the piece keeps closing in on its target. Holding Space lets the turn go on over the interface.
void PlayManagerScript::MouseRorate() {
    Input& in = engine().input();
    if (!lastObj || rotationLocked(levelScriptCur.get())) return;
    const Vec2 mouse = in.mousePosition();
    // 1.
    if (in.getMouseButtonDown(0) && !curObjSelected) {
        curAngleTouch = PointerAngle(mouse, lastObj.get());
        curZObj = lastObj->angle();
        isRorate = true;
        if (castHitsRoratec(engine(), ScreenToWorld(mouse))) isRorate = false;
    }
    // 2.
    if (in.getMouseButton(0) && !curObjSelected && isRorate &&
        (in.getKey(Key::Space) || !IsPointerOverUIObject()))
        RotationStep(curZObj + std::fmod(PointerAngle(mouse, lastObj.get()) - curAngleTouch, 360.0f));
}

// RotationStep calls this on every step, so an active guide ends it early and no second copy is
// made. The copy is a child of the piece and therefore turns and moves with it.
void PlayManagerScript::EnableCircleGuild(GameObject* curObj) {
    if (!curObj || !objCircle) return;
    if (objCircleTemp && objCircleTemp->activeInHierarchy()) return;
    GameObject* guide = engine().scene().instantiate(*objCircle, curObj);
    guide->setLocalPosition({0, 0, 0});
    guide->setLocalAngle(0);
    objCircleTemp = guide;
    auto* pieceSprite = curObj->getComponent<SpriteRenderer>();
    auto* guideSprite = guide->getComponent<SpriteRenderer>();
    float s = 1;
    if (pieceSprite && guideSprite) {
        Vec2 p = pieceSprite->spriteSize();
        Vec2 c = guideSprite->spriteSize();
        // The larger ratio makes the ring cover the piece both ways, and 0.2 adds a margin: a 3 by
        // 2 piece with a 2 by 2 guide gives 1.5 + 0.2 = 1.7. The size test avoids a division by
        // zero and leaves the scale at 1.
        if (c.x > 0 && c.y > 0) s = std::max(p.x / c.x, p.y / c.y) + 0.2f;
    }
    guide->setLocalScale({s, s, 1});
    guide->setActive(true);
}

void PlayManagerScript::DisableCircleGuide() {
    if (GameObject* guide = objCircleTemp.get()) engine().scene().destroy(guide);
    // Clearing the handle lets the next rotation step create a new guide, sized for the piece then
    // held.
    objCircleTemp = nullptr;
}

// Changes only the button's animation; the turning itself is decided in TouchRorate, which tests
// the same collider.
void PlayManagerScript::CheckRoratePressed() {
    if (!coBtnRorate) return;
    Input& in = engine().input();
    for (const Touch& t : in.touches()) {
        Vec2 w = ScreenToWorld(t.position);
        if (t.phase == TouchPhase::Began && coBtnRorate->OverlapPoint(w)) {
            if (aniBtnRorate) aniBtnRorate->Play("BtnRoratePressed");
        } else if (t.phase == TouchPhase::Ended && coBtnRorate->OverlapPoint(w)) {
            if (aniBtnRorate) aniBtnRorate->Play("normal");
        }
    }
}

}  // namespace velmora
