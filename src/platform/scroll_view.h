// A paged horizontal scroll view for UI lists and carousels.
//
// The view scrolls one `content` rectangle sideways inside a `viewport` rectangle (the content
// must be a direct, unrotated and unscaled child of the viewport; the viewport usually carries a
// RectMask and a transparent raycast Image so presses between the items still drag). A finger or
// the mouse drags the content (through the UI pointer events: whatever sits in the content, a
// button included, passes its drags up to the view); on release it glides on with the release
// speed, slowing down by `decelerationRate` per second, and then settles: with paging it eases
// onto the nearest page, without paging it only comes back inside the ends. Past the ends a drag
// meets growing resistance (elastic) or stops (clamped).
//
// Positions are the scrolled distance in the viewport's units: offset 0 shows the content's left
// end, offset scrollRange() its right end. The normalized position is offset / scrollRange()
// (0 at the left end, 1 at the right end; 0 when nothing can scroll); page k starts at offset
// k × pageWidth (the last page ends at the right end).
//
// Everything moves in Update by the engine's unscaled frame time (a paused game still scrolls),
// so the same input over the same frames gives the same motion. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/object.h"
#include "platform/ui.h"

namespace velmora {

class ScrollView : public ComponentOf<ScrollView>, public PointerHandler {
public:
    static constexpr const char* kTypeName = "ScrollView";

    // --- configuration (content) ---
    Ref<RectTransform> content;
    Ref<RectTransform> viewport;  // null: this object's rectangle
    // Width of one page in the viewport's units; 0: no paging (the view rests anywhere).
    float pageWidth = 0;
    bool inertia = true;
    // Share of the glide speed kept after one second.
    float decelerationRate = 0.135f;
    // With paging, a glide slower than this (units per second) settles onto its page.
    float snapSpeed = 300;
    // Seconds the settle onto a page takes.
    float snapDuration = 0.25f;
    // Past the ends: resistance (true) or a hard stop (false).
    bool elastic = true;
    // Seconds the return from past an end takes (without paging).
    float elasticity = 0.1f;

    // --- notifications ---
    // The normalized position changed (any cause).
    std::vector<std::function<void(float)>> onValueChanged;
    // The view came to rest on a page (paging) or inside its ends, after a drag, a glide or a
    // scroll with a duration; gives the page (0 without paging).
    std::vector<std::function<void(int)>> onSettled;
    std::vector<std::function<void()>> onBeginDrag;
    std::vector<std::function<void()>> onEndDrag;

    // --- position ---
    float horizontalNormalizedPosition() const;
    // Jumps there at once; stops any drag glide or scroll in progress (a drag goes on).
    void setHorizontalNormalizedPosition(float value);
    float offset() const;
    void setOffset(float offset);
    // Content width minus viewport width, at least 0.
    float scrollRange() const;
    float viewportWidth() const;

    // --- pages ---
    // Pages needed to show the whole content (1 when nothing scrolls or there is no paging).
    int pageCount() const;
    // The page whose start is nearest to the present offset.
    int currentPage() const;
    float pageOffset(int page) const;
    // Moves to the page (clamped to the pages there are) over `duration` seconds with an
    // ease-out; at once when duration <= 0. onSettled follows when it arrives.
    void scrollToPage(int page, float duration);
    void scrollToNormalized(float value, float duration);
    void scrollToOffset(float offset, float duration);

    // --- state ---
    bool isDragging() const { return dragging_; }
    // Gliding or easing (not dragging, not at rest).
    bool isMoving() const { return animating_ || velocity_ != 0; }
    // Glide speed in units per second (positive: the content moves right, the offset shrinks).
    float velocity() const { return velocity_; }
    // Ends a glide or scroll where it is, without settling.
    void stopMovement();

    void Update() override;
    void OnDisable() override;
    void references(RefTable& t) override;

    bool handlesPointer(PointerEventType t) const override;
    void onPointer(PointerEventType t, const PointerEvent& e) override;

private:
    // The content's left edge relative to the viewport's left edge (= -offset).
    float contentLeft() const;
    void setContentLeft(float left);
    // Left-edge bounds: [-scrollRange(), 0].
    float minLeft() const { return -scrollRange(); }
    float pointerX(const PointerEvent& e) const;
    void trackVelocity(float dt);
    // Where the view would come to rest from here (left-edge value).
    float restLeft() const;
    // Starts the settle from where the view is.
    void settle();
    void finishSettle();
    float dt() const;
    const GameObject* viewportObject() const;

    bool dragging_ = false;
    float dragStartPointer_ = 0;
    float dragStartLeft_ = 0;
    float lastTrackedLeft_ = 0;
    float velocity_ = 0;
    bool animating_ = false;
    float animFrom_ = 0, animTo_ = 0, animTime_ = 0, animDuration_ = 0;
    int dragPointer_ = 0;
};

// Page dots under a paged view: shows the first pageCount() of `dots` (none for a single page),
// gives the current page's dot `activeColor` and the others `idleColor` (on each dot's Image),
// and with a `spacing` lines the shown dots up centred, that far apart.
class PageIndicator : public ComponentOf<PageIndicator> {
public:
    static constexpr const char* kTypeName = "PageIndicator";

    Ref<ScrollView> scrollView;
    std::vector<ObjectHandle> dots;
    Color activeColor{0.949f, 0.439f, 0.373f, 1};
    Color idleColor{0.604f, 0.482f, 0.384f, 0.35f};
    float spacing = 0;  // 0: the dots stay where they are

    void Update() override;
    void references(RefTable& t) override;
};

}  // namespace velmora
