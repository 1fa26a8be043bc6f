// Graphics (images, texts) and the widgets that take pointer events (buttons, event triggers).
#include "platform/ui.h"

#include <algorithm>

#include "platform/refs.h"

namespace velmora {

// ---------------------------------------------------------------- graphics

Canvas* Graphic::canvas() const {
    // Starts at the graphic's own object, so a canvas on that object wins over one further up.
    for (GameObject* o = gameObject(); o; o = o->parent())
        if (auto* c = o->getComponent<Canvas>()) return c;
    return nullptr;
}

void Image::setFillAmount(float f) {
    fillAmount_ = std::clamp(f, 0.0f, 1.0f);
}

Vec2 Image::nativeSize() const {
    if (!sprite) return {};
    // The pixel rectangle is used when it has an area; otherwise the size is converted, so 2 by 1
    // units at 100 pixels per unit gives 200 by 100.
    if (sprite->rectW > 0 && sprite->rectH > 0)
        return {static_cast<float>(sprite->rectW), static_cast<float>(sprite->rectH)};
    return sprite->size * sprite->pixelsPerUnit;
}

void Image::references(RefTable& t) {
    t.ref("sprite", sprite);
}

void Image::setNativeSize() {
    if (!sprite || !gameObject()) return;
    if (auto* rt = gameObject()->getComponent<RectTransform>()) rt->sizeDelta = nativeSize();
}

// ---------------------------------------------------------------- pointer handlers

void Button::click() {
    invokeAll(onClickCalls);
    // Copied because a listener may add or remove listeners while they run.
    auto listeners = onClick;
    for (auto& fn : listeners)
        if (fn) fn();
}

void Button::references(RefTable& t) {
    t.each("onClick", onClickCalls, boundCallReferences);
}

// Does not depend on interactable: a disabled-looking button still takes the press, so it does not
// fall through to a handler above it.
bool Button::handlesPointer(PointerEventType t) const {
    return t == PointerEventType::PointerDown || t == PointerEventType::PointerUp ||
           t == PointerEventType::PointerClick;
}

void Button::onPointer(PointerEventType t, const PointerEvent&) {
    if (t == PointerEventType::PointerClick && interactable && isActiveAndEnabled()) click();
}

EventTrigger::Entry& EventTrigger::entry(PointerEventType t) {
    // The reference is valid only until entries next grows, so callers use it at once.
    for (auto& e : entries)
        if (e.type == t) return e;
    entries.push_back({t, {}, {}});
    return entries.back();
}

void EventTrigger::addListener(PointerEventType t, Listener fn) {
    entry(t).listeners.push_back(std::move(fn));
}
void EventTrigger::addCall(PointerEventType t, BoundCall call) {
    entry(t).calls.push_back(std::move(call));
}

void EventTrigger::references(RefTable& t) {
    t.each("entries", entries, [](RefTable& t, Entry& e) { t.each("calls", e.calls, boundCallReferences); });
}

bool EventTrigger::handlesPointer(PointerEventType t) const {
    // An entry with neither listeners nor calls does not count, which leaves the event to an
    // ancestor.
    for (auto& e : entries)
        if (e.type == t && (!e.listeners.empty() || !e.calls.empty())) return true;
    return false;
}

void EventTrigger::onPointer(PointerEventType t, const PointerEvent& ev) {
    // Whole entries are copied, so callbacks may change the trigger's lists; such changes take
    // effect from the next event. Within an entry, the bound calls run before the listeners.
    std::vector<Entry> matching;
    for (auto& e : entries)
        if (e.type == t) matching.push_back(e);
    for (auto& e : matching) {
        invokeAll(e.calls);
        for (auto& fn : e.listeners)
            if (fn) fn(ev);
    }
}

}  // namespace velmora
