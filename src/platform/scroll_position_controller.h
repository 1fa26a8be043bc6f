// The scroll position of a carousel: a row of cells of which one sits in the middle.
//
// The position is measured in cells (0: cell 0 in the middle, 1.5: halfway between cells 1 and
// 2). A finger or the mouse drags it through the UI pointer events on this object's rectangle
// (`cellWidth` viewport units move it by one cell); on release it glides on with the release
// speed, slowing down by `decelerationRate` per second, and snaps onto the nearest cell, which it
// then reports through `onSelectionChanged`. `ScrollTo` moves it onto a cell over a duration
// with an ease-out (reported through the position only). Past the first and last cells a drag
// meets growing resistance and the snap comes back inside.
//
// Moves by the engine's unscaled frame time in Update, main thread only.
#pragma once

#include <functional>

#include "platform/object.h"
#include "platform/ui.h"

namespace velmora {

class ComponentRegistry;

class ScrollPositionController : public ComponentOf<ScrollPositionController>, public PointerHandler {
public:
    static constexpr const char* kTypeName = "ScrollPositionController";

    // --- configuration (content) ---
    float cellWidth = 300;  // viewport units of drag per cell
    bool inertia = true;
    float decelerationRate = 0.03f;      // share of the glide speed kept after one second
    float snapVelocityThreshold = 0.5f;  // cells per second under which a glide snaps
    float snapDuration = 0.3f;

    // --- notifications ---
    std::function<void(float position)> onUpdatePosition;
    std::function<void(int index)> onSelectionChanged;

    // Number of cells (positions run from 0 to count - 1).
    void SetTotalCount(int count);
    int totalCount() const { return count_; }

    float position() const { return position_; }
    // Moves there at once (a drag goes on, a glide or scroll stops).
    void JumpTo(int index);
    // Moves onto cell `index` (kept inside the cells) over `duration` seconds; at once when 0.
    void ScrollTo(int index, float duration);
    bool isDragging() const { return dragging_; }
    bool isMoving() const { return animating_ || velocity_ != 0; }

    void Update() override;
    void OnDisable() override;

    bool handlesPointer(PointerEventType t) const override;
    void onPointer(PointerEventType t, const PointerEvent& e) override;

private:
    void setPosition(float p);
    int clampIndex(int i) const;
    void startSnap(int index, float duration, bool report);
    float pointerX(const PointerEvent& e) const;

    int count_ = 0;
    float position_ = 0;
    bool dragging_ = false;
    int dragPointer_ = 0;
    float dragStartPointer_ = 0, dragStartPosition_ = 0, lastPosition_ = 0;
    float velocity_ = 0;  // cells per second
    bool animating_ = false, reportWhenDone_ = false;
    float animFrom_ = 0, animTo_ = 0, animTime_ = 0, animDuration_ = 0;
};

void registerScrollPositionController(ComponentRegistry& r);

}  // namespace velmora
