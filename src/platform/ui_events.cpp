// The UI event system: methods bound in content and the calls to them, and the dispatch of
// pointer presses, drags and clicks to the handlers under the pointer.
#include "platform/ui.h"

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"

namespace velmora {

using nlohmann::json;

// ---------------------------------------------------------------- bound calls

UiActions::UiActions() {
    // Anything but a JSON boolean counts as true, so a binding without an argument activates its
    // object; only an explicit false deactivates it.
    auto setActive = [](GameObject& o, const json& a) { o.setActive(a.is_boolean() ? a.get<bool>() : true); };
    addObject("SetActive", setActive);
    addObject("setActive", setActive);
}

void UiActions::add(const std::string& type, const std::string& method, Fn fn) {
    // Component type and method are joined into one key, such as "Button.click", which invoke()
    // rebuilds from the call. Adding the same pair again replaces the earlier function.
    methods_[type + "." + method] = std::move(fn);
}

void UiActions::addObject(const std::string& method, ObjectFn fn) {
    objectMethods_[method] = std::move(fn);
}

bool UiActions::invoke(const BoundCall& call) const {
    std::string name = call.component + "." + call.method;
    if (!call.target) {
        log::warn("ui: bound call " + name + " has no target");
        return false;
    }
    // GameObject is not a component, so its methods have their own table and receive the object
    // itself. The target's active state is not checked here, which is what lets SetActive turn on
    // an inactive object.
    if (call.component == "GameObject") {
        auto it = objectMethods_.find(call.method);
        if (it == objectMethods_.end()) {
            log::warn("ui: unknown bound method " + name);
            return false;
        }
        it->second(*call.target, call.arg);
        return true;
    }
    auto it = methods_.find(name);
    if (it == methods_.end()) {
        log::warn("ui: unknown bound method " + name);
        return false;
    }
    // Type names are compared exactly, including case, and the first matching component alone gets
    // the call. Returning right after it also means the loop does not go on over a component list
    // that the call may have changed.
    for (auto& c : call.target->components()) {
        if (c->typeName() == call.component) {
            it->second(*c, call.arg);
            return true;
        }
    }
    log::warn("ui: no " + call.component + " on '" + call.target->name() + "' for " + name);
    return false;
}

void invokeAll(const std::vector<BoundCall>& calls) {
    // Copied: a call may rebuild the list it came from.
    std::vector<BoundCall> copy = calls;
    for (auto& call : copy) {
        // Chosen anew for each call, since an earlier one may have destroyed this target or taken
        // it out of its scene. A call without a target still reaches the current engine, where
        // invoke() warns about it; with no engine at all it is skipped silently.
        Engine* e = call.target && call.target->scene() ? &call.target->scene()->engine() : Engine::current();
        if (e) e->ui().actions().invoke(call);
    }
}

GameObject* boundObjectArg(Scene& scene, const nlohmann::json& arg) {
    // An argument that is not a string gives null without a warning; the warning below is for
    // paths that were given but not found.
    if (!arg.is_string()) return nullptr;
    const std::string& path = arg.get_ref<const std::string&>();
    // The path from the root is tried first, so it wins over an equal path below a top object.
    if (GameObject* o = scene.findPath(path)) return o;
    for (auto& top : scene.root()->children()) {
        if (top->isDestroyed()) continue;
        if (GameObject* o = top->find(path); o && !o->isDestroyed()) return o;
    }
    log::warn("ui: no object at '" + path + "' for a bound call");
    return nullptr;
}

// ---------------------------------------------------------------- pointer dispatch

GameObject* UISystem::handlerObject(GameObject* from, PointerEventType t) const {
    GameObject* root = engine_.scene().root();
    // The walk stops before the scene root, so handlers on the root itself get no pointer events.
    // A null start gives null.
    for (GameObject* o = from; o && o != root; o = o->parent()) {
        if (!o->activeInHierarchy()) continue;
        for (auto& c : o->components()) {
            // PointerHandler does not derive from Component, so the handler side is found by a
            // cross-cast. An object whose handlers all decline this type is passed over: a press
            // on a label inside a Button finds the Button for the click, while the search for a
            // Drag target goes on to its ancestors.
            auto* h = dynamic_cast<PointerHandler*>(c.get());
            if (h && c->isActiveAndEnabled() && h->handlesPointer(t)) return o;
        }
    }
    return nullptr;
}

void UISystem::execute(const ObjectHandle& target, PointerEventType t, const PointerEvent& e) {
    // The handle was stored at press time, so the object may have been destroyed or deactivated
    // since; the event is then dropped, not passed to a parent.
    GameObject* o = target.get();
    if (!o || !o->activeInHierarchy()) return;
    // Collected before the first callback runs, so a handler that adds a component to this object
    // does not disturb the loop over its components.
    std::vector<std::pair<Component*, PointerHandler*>> handlers;
    for (auto& c : o->components()) {
        auto* h = dynamic_cast<PointerHandler*>(c.get());
        if (h && c->isActiveAndEnabled() && h->handlesPointer(t)) handlers.emplace_back(c.get(), h);
    }
    // Checked again because an earlier handler of the same event may have disabled this one.
    for (auto& [c, h] : handlers)
        if (c->isActiveAndEnabled()) h->onPointer(t, e);
}

PointerEvent UISystem::eventFor(int id, const Pointer& p, Vec2 pos) const {
    // The delta stays zero here; move() fills it in for the events it sends.
    PointerEvent e;
    e.pointerId = id;
    e.position = pos;
    e.pressPosition = p.pressPosition;
    e.hit = p.hit;
    return e;
}

void UISystem::press(int id, Vec2 pos) {
    Pointer p;
    p.pressPosition = p.lastPosition = pos;
    // The raycast and the three handler searches happen once per press, and later events reuse the
    // results. A drag thus stays with its object after the pointer has left it. With no hit the
    // targets stay null, and events to them go nowhere.
    auto hits = raycastAll(pos);
    if (!hits.empty()) {
        GameObject* top = hits.front();
        p.hit = top;
        p.downTarget = handlerObject(top, PointerEventType::PointerDown);
        p.clickTarget = handlerObject(top, PointerEventType::PointerClick);
        p.dragTarget = handlerObject(top, PointerEventType::Drag);
    }
    pointers_[id] = p;
    execute(p.downTarget, PointerEventType::PointerDown, eventFor(id, p, pos));
}

void UISystem::move(int id, Vec2 pos) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    Pointer& p = it->second;
    Vec2 delta = pos - p.lastPosition;
    // A pointer that is held still sends no Drag events.
    if (delta == Vec2{}) return;
    p.lastPosition = pos;
    PointerEvent e = eventFor(id, p, pos);
    e.delta = delta;
    // The distance is measured from the press, not from the last event, so slow movement adds up:
    // steps of 4 pixels in a straight line reach 4, 8 and 12, and with a threshold of 10 the drag
    // starts at the third. Without a drag target the press stays a possible click however far it
    // moves.
    if (!p.dragging && p.dragTarget && (pos - p.pressPosition).length() >= dragThreshold) {
        // A drag ends the press: the pressed element is released and will not click.
        p.dragging = true;
        p.eligibleForClick = false;
        // Copied because a handler may remove this pointer's entry, after which p no longer refers
        // to anything. Clearing downTarget before the call keeps release() from sending a second
        // PointerUp. An object that is both press and drag target keeps its press until the
        // release.
        ObjectHandle down = p.downTarget, drag = p.dragTarget;
        if (down && down != drag) {
            p.downTarget = nullptr;
            execute(down, PointerEventType::PointerUp, e);
        }
        execute(drag, PointerEventType::BeginDrag, e);
    }
    // The handlers above may have ended this pointer's state; look it up again.
    it = pointers_.find(id);
    // The move that starts a drag also sends its first Drag, with the same event as BeginDrag.
    if (it != pointers_.end() && it->second.dragging)
        execute(it->second.dragTarget, PointerEventType::Drag, e);
}

void UISystem::release(int id, Vec2 pos, bool canceled) {
    // The last movement counts before the click is decided. Pressed at (100, 100) and released at
    // (100, 112), an element with a drag target gets BeginDrag and Drag here and no click, even if
    // no move came between.
    move(id, pos);
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    // Copied and erased before any handler runs, so the handlers already find this pointer ended.
    Pointer p = it->second;
    pointers_.erase(it);
    PointerEvent e = eventFor(id, p, pos);
    execute(p.downTarget, PointerEventType::PointerUp, e);
    if (!canceled && p.eligibleForClick && p.clickTarget) {
        // A new raycast, made after PointerUp, so it sees what that handler changed. Handler
        // objects are compared, not the graphics hit: pressing a button's label and releasing on
        // its icon is still a click.
        auto hits = raycastAll(pos);
        GameObject* now =
            hits.empty() ? nullptr : handlerObject(hits.front(), PointerEventType::PointerClick);
        if (now && p.clickTarget == now) execute(p.clickTarget, PointerEventType::PointerClick, e);
    }
    // Sent for canceled touches too, so a started drag is also ended. Click and EndDrag exclude
    // each other, since starting a drag clears eligibleForClick.
    if (p.dragging) execute(p.dragTarget, PointerEventType::EndDrag, e);
}

void UISystem::update() {
    Input& in = engine_.input();
    Vec2 mp = in.mousePosition();
    // One branch runs per frame, and the press is tested first so that its frame does not also
    // count as a move.
    if (in.getMouseButtonDown(0)) {
        press(kMousePointerId, mp);
    } else if (in.getMouseButton(0)) {
        move(kMousePointerId, mp);
    } else if (in.getMouseButtonUp(0)) {
        release(kMousePointerId, mp, false);
    } else {
        // The button is neither held nor just released, so a leftover press is dropped without
        // PointerUp or EndDrag.
        pointers_.erase(kMousePointerId);
    }

    for (const Touch& t : in.touches()) {
        switch (t.phase) {
            case TouchPhase::Began:
                press(t.fingerId, t.position);
                break;
            case TouchPhase::Moved:
                move(t.fingerId, t.position);
                break;
            case TouchPhase::Ended:
                release(t.fingerId, t.position, false);
                break;
            case TouchPhase::Canceled:
                release(t.fingerId, t.position, true);
                break;
            case TouchPhase::Stationary:
                break;
        }
    }
    // Presses whose finger is gone without an end (should not happen) are dropped quietly.
    std::erase_if(pointers_,
                  [&](const auto& kv) { return kv.first != kMousePointerId && !in.touchById(kv.first); });
}

}  // namespace velmora
