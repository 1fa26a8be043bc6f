/*
 * Moves one position, measured in cells, by drag, by glide or by timed animation. Pointer events
 * place it directly while a finger holds the row; after the release Update carries it on by
 * velocity_ until startSnap sets up an animation onto a cell. Update tests the drag first, then
 * the animation, then the glide, so at most one of them acts in a frame. The position is written
 * only in setPosition, which also tells onUpdatePosition.
 */
#include "platform/scroll_position_controller.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/resources.h"

namespace velmora {

namespace {
constexpr float kVelocityResponse = 10;  // how fast the measured drag speed follows the finger
}

// The position stays where it is; the new count counts from the next clamp, drag or glide on.
void ScrollPositionController::SetTotalCount(int count) {
    count_ = std::max(0, count);
}

// An empty row gives 0, since std::clamp with an upper bound of -1 below its lower bound of 0 is
// undefined.
int ScrollPositionController::clampIndex(int i) const {
    return count_ > 0 ? std::clamp(i, 0, count_ - 1) : 0;
}

void ScrollPositionController::setPosition(float p) {
    position_ = p;
    if (onUpdatePosition) onUpdatePosition(p);
}

void ScrollPositionController::JumpTo(int index) {
    animating_ = false;
    velocity_ = 0;
    setPosition(static_cast<float>(clampIndex(index)));
}

void ScrollPositionController::ScrollTo(int index, float duration) {
    velocity_ = 0;
    if (duration <= 0) {
        JumpTo(index);
        return;
    }
    startSnap(clampIndex(index), duration, false);
}

// Only records the course; Update does the moving. Callers zero velocity_ first, or the old glide
// would resume once the animation is over.
void ScrollPositionController::startSnap(int index, float duration, bool report) {
    animating_ = true;
    reportWhenDone_ = report;
    animFrom_ = position_;
    animTo_ = static_cast<float>(index);
    animTime_ = 0;
    animDuration_ = duration;
}

void ScrollPositionController::Update() {
    if (dragging_) {
        // The speed the finger moves the row at, smoothed over the last frames.
        const float dt = engine().time().unscaledDeltaTime;
        if (dt > 0) {
            const float v = (position_ - lastPosition_) / dt;
            // With a frame of 0.02 s this closes 20% of the gap to the measured speed. The cap at
            // 1 keeps frames longer than 0.1 s from overshooting it.
            velocity_ += (v - velocity_) * std::min(1.0f, kVelocityResponse * dt);
        }
        lastPosition_ = position_;
        return;
    }
    const float dt = engine().time().unscaledDeltaTime;
    if (animating_) {
        animTime_ += dt;
        const float t = animDuration_ > 0 ? std::min(1.0f, animTime_ / animDuration_) : 1.0f;
        // Cubic ease-out: at half the time (t = 0.5) the row has covered 1 - 0.125 = 87.5% of the
        // way.
        const float eased = 1 - (1 - t) * (1 - t) * (1 - t);
        setPosition(animFrom_ + (animTo_ - animFrom_) * eased);
        if (t >= 1) {
            // Cleared before the callback, so a ScrollTo made from inside it stays in force.
            animating_ = false;
            if (reportWhenDone_ && onSelectionChanged) onSelectionChanged(static_cast<int>(animTo_));
        }
        return;
    }
    if (velocity_ != 0) {
        float p = position_ + velocity_ * dt;
        // Raising the rate to the power of dt makes the slowdown independent of the frame rate: at
        // 0.03, half a second leaves about 17% of the speed and a full second 3%.
        velocity_ *= std::pow(decelerationRate, dt);
        const bool out = count_ > 0 && (p < 0 || p > static_cast<float>(count_ - 1));
        setPosition(p);
        if (out || std::fabs(velocity_) < snapVelocityThreshold) {
            velocity_ = 0;
            // The clamp brings an overshoot back inside: with 5 cells, 4.7 rounds to 5 and snaps
            // to 4.
            startSnap(clampIndex(static_cast<int>(std::lround(position_))), snapDuration, true);
        }
    }
}

void ScrollPositionController::OnDisable() {
    // A hidden carousel does not stay between cells.
    dragging_ = false;
    velocity_ = 0;
    if (animating_) {
        animating_ = false;
        setPosition(animTo_);
        if (reportWhenDone_ && onSelectionChanged) onSelectionChanged(static_cast<int>(animTo_));
    }
}

// Uses this object's local units, the ones cellWidth is compared with; when the conversion yields
// nothing, the raw event x stands in.
float ScrollPositionController::pointerX(const PointerEvent& e) const {
    auto local = engine().ui().screenToLocal(*gameObject(), e.position);
    return local ? local->x : e.position.x;
}

bool ScrollPositionController::handlesPointer(PointerEventType t) const {
    return t == PointerEventType::BeginDrag || t == PointerEventType::Drag ||
           t == PointerEventType::EndDrag || t == PointerEventType::PointerDown;
}

void ScrollPositionController::onPointer(PointerEventType t, const PointerEvent& e) {
    switch (t) {
        case PointerEventType::PointerDown:
            // A touch catches a glide where it is; a drag or the release moves it on.
            if (!dragging_ && velocity_ != 0) {
                // A running snap has a velocity_ of 0 and so passes this branch untouched.
                velocity_ = 0;
                startSnap(clampIndex(static_cast<int>(std::lround(position_))), snapDuration, true);
            }
            break;
        case PointerEventType::BeginDrag: {
            if (dragging_) break;
            dragging_ = true;
            dragPointer_ = e.pointerId;
            animating_ = false;
            velocity_ = 0;
            PointerEvent press = e;
            // Measuring from the press also counts the distance moved before the drag began.
            press.position = e.pressPosition;
            dragStartPointer_ = pointerX(press);
            dragStartPosition_ = position_;
            lastPosition_ = position_;
            break;
        }
        case PointerEventType::Drag: {
            if (!dragging_ || e.pointerId != dragPointer_ || cellWidth <= 0) break;
            // Dragging left brings the cells on the right to the middle.
            float p = dragStartPosition_ - (pointerX(e) - dragStartPointer_) / cellWidth;
            const float hi = static_cast<float>(std::max(0, count_ - 1));
            // Keeps the sign and approaches half a cell: a pull of one whole cell past the end
            // shows as 0.5 / 1.5, about a third of a cell.
            auto rubber = [](float over) { return over * 0.5f / (0.5f + std::fabs(over)); };
            if (p < 0) p = rubber(p);
            if (p > hi) p = hi + rubber(p - hi);
            setPosition(p);
            break;
        }
        case PointerEventType::EndDrag: {
            if (!dragging_ || e.pointerId != dragPointer_) break;
            dragging_ = false;
            if (!inertia) velocity_ = 0;
            const bool out = position_ < 0 || position_ > static_cast<float>(std::max(0, count_ - 1));
            // A release inside the row at or above the threshold does nothing here; velocity_
            // stays set and Update glides on.
            if (out || std::fabs(velocity_) < snapVelocityThreshold) {
                velocity_ = 0;
                startSnap(clampIndex(static_cast<int>(std::lround(position_))), snapDuration, true);
            }
            break;
        }
        default:
            break;
    }
}

void registerScrollPositionController(ComponentRegistry& r) {
    using nlohmann::json;
    r.add<ScrollPositionController>([](Component& c, const json& j, LoadContext&) {
        auto& s = static_cast<ScrollPositionController&>(c);
        s.cellWidth = jsonValue(j, "cellWidth", s.cellWidth);
        s.inertia = jsonValue(j, "inertia", s.inertia);
        s.decelerationRate = jsonValue(j, "decelerationRate", s.decelerationRate);
        s.snapVelocityThreshold = jsonValue(j, "snapVelocityThreshold", s.snapVelocityThreshold);
        s.snapDuration = jsonValue(j, "snapDuration", s.snapDuration);
    });
}

}  // namespace velmora
