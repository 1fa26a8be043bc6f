// Piece selection and dragging: the input step, picking, the grip, the glide and the release.
#include <algorithm>
#include <cmath>

#include "core/level_script.h"
#include "core/play_manager.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/sprite_renderer.h"
#include "platform/ui.h"
#include "platform/util.h"

namespace velmora {

namespace {
// A null object or one without a sprite renderer reads as order 0, which PickPiece's starting
// layer still accepts, so such a piece can be picked.
int sortingOrderOf(GameObject* o) {
    auto* sr = o ? o->getComponent<SpriteRenderer>() : nullptr;
    return sr ? sr->sortingOrder() : 0;
}

void setSortingOrder(GameObject* o, int order) {
    if (auto* sr = o ? o->getComponent<SpriteRenderer>() : nullptr) sr->setSortingOrder(order);
}
}  // namespace

// ---------------------------------------------------------------- the input step

void PlayManagerScript::CheckInput() {
    Input& in = engine().input();
    // 1.
    CheckRoratePressed();
    // 2. Touches take precedence; the mouse steps do not run while a finger is down.
    if (in.touchCount() > 0) {
        if (in.getTouch(0).phase == TouchPhase::Began) {
            // Decided once, in the frame finger 0 lands, and kept for the whole gesture:
            // EndsGesture reads it at the lift, when the pointer may be somewhere else.
            gestureOnField_ = !IsPointerOverUIObject();
            if (!gestureOnField_) return;
        }
        TouchToMove();
        TouchRorate();
        TwoTouchRorate();
        return;
    }
    // 3.
    const bool down = in.getMouseButtonDown(0);
    if (down) {
        gestureOnField_ = !IsPointerOverUIObject();
        if (!gestureOnField_) return;
    }
    const bool space = in.getKey(Key::Space);
    const Vec2 mouse = in.mousePosition();
    // 4.
    if (down && !objMove && !space) {
        // objMove stays set until ReleaseMoveObj ends the glide, so a press made while a piece is
        // still gliding picks nothing.
        if (GameObject* piece = PickPiece(mouse)) SelectPiece(piece, ScreenToWorld(mouse));
    }
    // 5.
    MouseRorate();
    // 6.
    if (in.getMouseButton(0) && !space && curObjSelected) {
        Vec2 world = ScreenToWorld(mouse);
        targetPos = world - disTouch2Center;
        objMove = curObjSelected;
        // The last argument is false, so a check made during the drag only refreshes the progress;
        // CheckCorrectPicture also drops calls closer together than TIME_RESET_CHECK.
        CheckCorrectPicture(curObjSelected.get(), Vec3(world), false, false);
    }
    // 7.
    if (in.getMouseButtonUp(0) && EndsGesture()) EndTouch(Vec3(mouse));
}

void PlayManagerScript::TouchToMove() {
    Input& in = engine().input();
    if (in.touchCount() != 1) return;
    const Touch& t = in.getTouch(0);
    // 1.
    if (t.phase == TouchPhase::Began && !objMove) {
        if (GameObject* piece = PickPiece(t.position)) SelectPiece(piece, ScreenToWorld(t.position));
    }
    // 2.
    if (t.phase == TouchPhase::Moved && curObjSelected) {
        Vec2 world = ScreenToWorld(t.position);
        targetPos = world - disTouch2Center;
        // MoveCurObjSelected moves nothing until this is set, so a tap without a Moved phase
        // selects the piece but does not shift it.
        objMove = curObjSelected;
        CheckCorrectPicture(curObjSelected.get(), Vec3(world), false, false);
    }
    // 3.
    if (t.phase == TouchPhase::Ended && EndsGesture()) EndTouch(Vec3(t.position));
}

// ---------------------------------------------------------------- picking and selecting

GameObject* PlayManagerScript::PickPiece(Vec2 screenPos) {
    const Vec2 p = ScreenToWorld(screenPos);
    // The camera looks straight along the depth axis: the cast along its ray is the set of
    // shapes containing p, in the physics layer's documented order.
    static thread_local std::vector<Collider2D*> hits;
    hits.clear();
    engine().physics().castAtPoint(p, hits);
    GameObject* candidate = nullptr;
    int bestLayer = 0;
    for (Collider2D* hit : hits) {
        GameObject* shape = hit->gameObject();
        if (contains(shape->name(), "roratec")) continue;
        // The colliders hit belong to child shapes; the piece is the parent, and its tag is the
        // one tested.
        GameObject* parent = shape->parent();
        if (!parent || !contains(parent->tag(), "Moveable")) continue;
        int layer = sortingOrderOf(parent);
        // On equal layers the later hit wins: orders 2, 3, 3 give the third. A piece with a
        // negative order is never picked, because bestLayer starts at 0.
        if (layer >= bestLayer) {
            candidate = parent;
            bestLayer = layer;
        }
    }
    if (candidate && contains(candidate->tag(), "Moveable")) return candidate;
    return nullptr;
}

// From level 3 of chapter 1, a piece returns to its originLayer when it is picked or dropped
// outside the frame, which undoes an order given by SwapLayer.
void PlayManagerScript::ApplyChapter1LayerRule(GameObject* piece) {
    if (!piece || !levelScriptCur) return;
    if (levelScriptCur->chapter == 1 && levelScriptCur->lv >= 3) {
        if (auto* m = piece->getComponent<MoveableObj>()) setSortingOrder(piece, m->originLayer);
    }
}

void PlayManagerScript::SelectPiece(GameObject* piece, Vec2 worldPoint) {
    curObjSelected = piece;
    ApplyChapter1LayerRule(piece);
    // The grip offset keeps the piece from jumping to the pointer. A piece at (2, 1) pressed at
    // (2.5, 1.5) stores (0.5, 0.5); moving the pointer to (4, 3) then sets targetPos to (3.5,
    // 2.5).
    disTouch2Center = worldPoint - piece->position().xy();
    posOld = piece->position();
    AddSelectedEffect(piece);
    // Must follow AddSelectedEffect: its KillEffect whitens lastObj, which has to be the previous
    // piece until then.
    lastObj = piece;
}

// ---------------------------------------------------------------- select effect

void PlayManagerScript::AddSelectedEffect(GameObject* obj) {
    KillEffect();
    auto* sr = obj ? obj->getComponent<SpriteRenderer>() : nullptr;
    if (!sr) return;
    lastEffect = engine().tweens().fade(sr, 0.5f, 2.0f).setTarget(obj).setLoops(-1, LoopType::Yoyo);
}

void PlayManagerScript::KillEffect() {
    lastEffect.kill(false);
    if (lastObj) {
        // The fade can be stopped at any point of its loop, so full white is put back by hand.
        if (auto* sr = lastObj->getComponent<SpriteRenderer>()) sr->setColor(Color::white());
    }
    lastEffect = TweenHandle{};
}

// ---------------------------------------------------------------- movement and release

void PlayManagerScript::MoveCurObjSelected() {
    if (!objMove) return;
    step = SPEED_MOVE_RORATE * engine().time().deltaTime;
    Vec2 cur = objMove->position().xy();
    Vec2 d = targetPos - cur;
    float dist = d.length();
    // Within one step the piece lands exactly on the target, which prevents overshoot and a
    // division by zero. At 90 units per second and a 0.02 s frame, step is 1.8: a distance of 9 is
    // cut by a fifth, a distance of 1 is closed at once.
    Vec2 next = dist <= step || dist == 0 ? targetPos : cur + d * (step / dist);
    objMove->setPosition({next.x, next.y, 0});
}

void PlayManagerScript::EndTouch(Vec3 pos) {
    // 1.
    DisableCircleGuide();
    // 2.
    const Vec2 p = ScreenToWorld(pos.xy());
    // 3.
    if (curObjSelected) {
        if (frameCollider && frameCollider->OverlapPoint(p)) {
            // WaitForCheck scores only once objMove is null, so it depends on the ReleaseMoveObj
            // started below.
            StartCoroutine(LevelOwner(), WaitForCheck(objMove));
            if (soundSource) soundSource->playOneShot(engine().audio().clip(musicDraged));
            EndTouchTutorial(curObjSelected.get());
        } else {
            // The piece was dragged out of the frame, so the picture changed and needs a new
            // score. A drag that starts and ends outside changes nothing and is not checked.
            if (frameCollider && frameCollider->OverlapPoint(posOld.xy()))
                StartCoroutine(LevelOwner(), WaitForCheck(objMove));
            ApplyChapter1LayerRule(curObjSelected.get());
        }
        // From here input no longer changes targetPos for this piece; it glides to the last one
        // set.
        curObjSelected = nullptr;
        StartCoroutine(LevelOwner(), ReleaseMoveObj());
    } else if (lastObj) {
        // 4. A release after a rotation re-checks the level and may win it.
        StartCoroutine(LevelOwner(), CheckDraggedToFrameSync2(lastObj, true));
    }
}

Routine PlayManagerScript::ReleaseMoveObj() {
    co_await WaitUntil([this] { return CheckMoveCompleted(); });
    objMove = nullptr;
}

bool PlayManagerScript::CheckMoveCompleted() {
    // A piece destroyed during the glide reads null and counts as arrived, so the waiting routine
    // can finish.
    if (!objMove) return true;
    if ((objMove->position().xy() - targetPos).length() < 0.05f) {
        objMove->setPosition({targetPos.x, targetPos.y, 0});
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- the UI test

bool PlayManagerScript::EndsGesture() {
    // A drag or a turn begun on the field ends wherever the finger lifts, over the UI too: a
    // piece kept held would follow the next touch from wherever that lands, a guide would stay
    // up and the turn go unchecked. A touch begun on the UI is the UI's.
    return gestureOnField_ || curObjSelected || !IsPointerOverUIObject();
}

bool PlayManagerScript::IsPointerOverUIObject() {
    Input& in = engine().input();
    Vec2 pointer = in.touchCount() > 0 ? in.getTouch(0).position : in.mousePosition();
    std::vector<GameObject*> hits = engine().ui().raycastAll(pointer);
    if (hits.empty()) return false;
    // Only the topmost hit decides: the key word and the play background count as field, even with
    // other UI objects beneath them.
    const std::string& top = hits.front()->name();
    if (keyWord && contains(top, keyWord->gameObject()->name())) return false;
    if (contains(top, "BGGamePlay")) return false;
    return true;
}

// ---------------------------------------------------------------- layer button

void PlayManagerScript::SwapLayer() {
    if (!lastObj) return;
    // Works on the last selected piece, even after its release. Orders cycle through 1 to 4: 3
    // becomes 4, and 4 would become 5 and wraps to 1.
    int layer = sortingOrderOf(lastObj.get()) + 1;
    if (layer >= 5) layer = 1;
    setSortingOrder(lastObj.get(), layer);
}

}  // namespace velmora
