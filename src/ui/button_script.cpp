#include "ui/button_script.h"

#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/refs.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace velmora {

namespace {
// The hook goes in as a bound call on this object rather than a listener, so that a copy of
// the button (level buttons are cloned) remaps it to the copy's own ButtonScript.
template <class List>
void addHook(List& calls, GameObject* self, const char* method) {
    for (auto& c : calls)
        if (c.target == self && c.component == ButtonScript::kTypeName && c.method == method) return;
    calls.push_back(BoundCall{self, ButtonScript::kTypeName, method, {}});
}
}  // namespace

void ButtonScript::Start() {
    GameObject* o = gameObject();
    if (isUseAnimationEffect) animator = o->getComponent<Animator>();
    btn = o->getComponent<Button>();
    if (isUseEventTrigger) {
        eventTrigger = o->getComponent<EventTrigger>();
        if (!eventTrigger) eventTrigger = o->addComponent<EventTrigger>();
        for (auto& e : eventTrigger->entries)
            if (e.type == PointerEventType::PointerDown) {
                addHook(e.calls, o, "OnPointerDownDelegate");
                return;
            }
        eventTrigger->addCall(PointerEventType::PointerDown,
                              BoundCall{o, kTypeName, "OnPointerDownDelegate", {}});
    } else if (btn) {
        addHook(btn->onClickCalls, o, "OnClick");
    }
}

void ButtonScript::references(RefTable& t) {
    t.ref("btn", btn);
    t.ref("eventTrigger", eventTrigger);
    t.ref("animator", animator);
}

void ButtonScript::OnClick() {
    Effect();
}

void ButtonScript::OnPointerDownDelegate(const PointerEvent&) {
    Effect();
}

void ButtonScript::Effect() {
    if (isUseAnimationEffect) {
        if (animator) animator->Play(idAnimState);
        return;
    }
    // A press mid-bounce starts the bounce over instead of running two at once.
    step_.tween.kill(false);
    bounce(0);
}

void ButtonScript::bounce(int stepIndex) {
    // The rest scale is always (1, 1, 1), whatever the button's scale in the scene.
    static constexpr float kScales[] = {1.2f, 1.0f, 1.05f, 1.0f};
    GameObject* o = gameObject();
    if (stepIndex >= 4 || !o || !o->scene()) return;
    step_.tween = engine().tweens().scale(o, Vec3{1, 1, 1} * kScales[stepIndex], kStep);
    step_.tween.onComplete([this, stepIndex] { bounce(stepIndex + 1); });
}

}  // namespace velmora
