// The press effect of a button: a quick bounce of its scale on finger down (or on click), or an
// animator state.
#pragma once

#include <string>

#include "platform/object.h"
#include "platform/tween.h"

namespace velmora {

class Button;
class EventTrigger;
class Animator;
struct PointerEvent;

// The press effect of a button: a quick bounce of its scale, or an animator state.
class ButtonScript : public ComponentOf<ButtonScript> {
public:
    static constexpr const char* kTypeName = "ButtonScript";

    bool isUseEventTrigger = true;  // effect on finger down (else on click)
    bool isUseAnimationEffect = false;
    std::string idAnimState;
    // Fetched from the same object when the component starts.
    Ref<Button> btn;
    Ref<EventTrigger> eventTrigger;
    Ref<Animator> animator;

    // Seconds of each of the four steps of the bounce.
    static constexpr float kStep = 0.08f;

    void Start() override;
    void OnClick();
    void OnPointerDownDelegate(const PointerEvent& data);
    void Effect();

    void references(RefTable& t) override;

private:
    // The step of the bounce under way; a new press replaces the bounce. Not copied.
    struct Step {
        Step() = default;
        Step(const Step&) {}
        Step& operator=(const Step&) { return *this; }
        TweenHandle tween;
    };
    Step step_;
    void bounce(int stepIndex);
};

}  // namespace velmora
