/*
 * Scrolls the content sideways by changing the x of its anchoredPosition, and derives offset,
 * normalized position and page from the layout whenever they are asked for. During a drag, pointer
 * events place the content while Update measures its speed; after the release Update glides it
 * until settle starts an eased return, and finishSettle ends that with onSettled. Internally
 * positions are left-edge values, the negated offset, resting between minLeft() and 0.
 * PageIndicator polls a view in its own Update and turns the page into dots.
 */
#include "platform/scroll_view.h"

#include "platform/scroll_position_controller.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/time.h"
#include "platform/tween.h"

namespace velmora {

namespace {
// Below this distance (in viewport units) the view counts as resting on its target.
constexpr float kRestEpsilon = 0.01f;
// How fast the measured drag speed follows the finger (per second): smooths out uneven frames
// and lets a finger that stops before lifting drop the glide.
constexpr float kVelocityResponse = 10;
}  // namespace

// ---------------------------------------------------------------- geometry

const GameObject* ScrollView::viewportObject() const {
    // A viewport reference whose transform has no object falls back to this object, just like an
    // unset one.
    if (viewport && viewport->gameObject()) return viewport->gameObject();
    return gameObject();
}

float ScrollView::viewportWidth() const {
    const GameObject* v = viewportObject();
    return v ? engine().ui().rectSize(*v).x : 0.0f;
}

float ScrollView::contentLeft() const {
    if (!content) return 0;
    // The anchor is a share of the viewport's width: with anchorMin.x 0.5, a width of 800 and
    // offsetMin().x of -300, the left edge is at 400 - 300 = 100.
    return content->anchorMin.x * viewportWidth() + content->offsetMin().x;
}

float ScrollView::scrollRange() const {
    if (!content) return 0;
    float p = viewportWidth();
    // The anchors' span adds a share of the viewport to sizeDelta: anchors 0 to 1, a viewport of
    // 800 and a sizeDelta.x of 1200 make 2000, which leaves a range of 1200.
    float width = (content->anchorMax.x - content->anchorMin.x) * p + content->sizeDelta.x;
    return std::max(0.0f, width - p);
}

void ScrollView::setContentLeft(float left) {
    if (!content) return;
    // Shifting by the difference works for whatever anchors and pivot the content has. No
    // difference means no notification.
    float d = left - contentLeft();
    if (d == 0) return;
    content->anchoredPosition.x += d;
    auto listeners = onValueChanged;  // a listener may change the list
    float v = horizontalNormalizedPosition();
    for (auto& fn : listeners)
        if (fn) fn(v);
}

float ScrollView::offset() const {
    return -contentLeft();
}

// A jump reaches onValueChanged when it changes the position, but never fires onSettled; the
// scrollTo methods do that.
void ScrollView::setOffset(float off) {
    stopMovement();
    setContentLeft(-off);
}

// Not clamped: while an elastic drag holds the content past an end, the value is below 0 or above
// 1.
float ScrollView::horizontalNormalizedPosition() const {
    float range = scrollRange();
    return range > 0 ? offset() / range : 0.0f;
}

void ScrollView::setHorizontalNormalizedPosition(float value) {
    setOffset(value * scrollRange());
}

// ---------------------------------------------------------------- pages

int ScrollView::pageCount() const {
    // With a range of 1200 and pages of 800, 1.5 less the tolerance rounds up to 2, plus the first
    // page makes 3.
    float range = scrollRange();
    if (pageWidth <= 0 || range <= 0) return 1;
    // A hair of tolerance so a range of exactly k pages does not count a (k+2)th.
    return static_cast<int>(std::ceil(range / pageWidth - 1e-3f)) + 1;
}

float ScrollView::pageOffset(int page) const {
    if (pageWidth <= 0) return 0;
    page = std::clamp(page, 0, pageCount() - 1);
    // The cap makes the last page end with the content: of three 800-wide pages over a range of
    // 1200, the last starts at 1200, not 1600.
    return std::min(static_cast<float>(page) * pageWidth, scrollRange());
}

// Compares real page offsets instead of dividing by pageWidth, because the last page may start
// early. With pages at 0, 800 and 1200, offset 1010 is nearest to page 2, while 1010 / 800 would
// round to page 1. A tie keeps the lower page.
int ScrollView::currentPage() const {
    if (pageWidth <= 0) return 0;
    float off = offset();
    int best = 0;
    float bestDistance = std::fabs(off - pageOffset(0));
    for (int k = 1, n = pageCount(); k < n; ++k) {
        float d = std::fabs(off - pageOffset(k));
        if (d < bestDistance) best = k, bestDistance = d;
    }
    return best;
}

void ScrollView::scrollToPage(int page, float duration) {
    scrollToOffset(pageOffset(page), duration);
}

void ScrollView::scrollToNormalized(float value, float duration) {
    scrollToOffset(std::clamp(value, 0.0f, 1.0f) * scrollRange(), duration);
}

// The offset is taken as given; scrollToPage and scrollToNormalized pass values already inside the
// range.
void ScrollView::scrollToOffset(float off, float duration) {
    stopMovement();
    float target = -off;
    // With no time or no distance to cover, the view arrives at once and onSettled fires inside
    // this call.
    if (duration <= 0 || std::fabs(target - contentLeft()) < kRestEpsilon) {
        setContentLeft(target);
        finishSettle();
        return;
    }
    animating_ = true;
    animFrom_ = contentLeft();
    animTo_ = target;
    animTime_ = 0;
    animDuration_ = duration;
}

void ScrollView::stopMovement() {
    animating_ = false;
    velocity_ = 0;
}

// ---------------------------------------------------------------- motion

float ScrollView::dt() const {
    return engine().time().unscaledDeltaTime;
}

void ScrollView::trackVelocity(float d) {
    if (d <= 0) return;
    float left = contentLeft();
    float frameVelocity = (left - lastTrackedLeft_) / d;
    // A finger that holds still measures 0 each frame, so at 0.02 s per frame the speed loses 20%
    // every time and soon falls too low for a glide.
    velocity_ = lerp(velocity_, frameVelocity, std::min(1.0f, d * kVelocityResponse));
    lastTrackedLeft_ = left;
}

float ScrollView::restLeft() const {
    float left = contentLeft();
    // scrollRange() is at least 0, so minLeft() is at most 0 and the clamp's bounds are in order.
    return pageWidth > 0 ? -pageOffset(currentPage()) : std::clamp(left, minLeft(), 0.0f);
}

void ScrollView::settle() {
    velocity_ = 0;
    float left = contentLeft();
    float target = restLeft();
    // Without paging a settle only has a way to go when the content is past an end, so the
    // elasticity time applies.
    float duration = pageWidth > 0 ? snapDuration : elasticity;
    if (std::fabs(target - left) < kRestEpsilon || duration <= 0) {
        setContentLeft(target);
        finishSettle();
        return;
    }
    animating_ = true;
    animFrom_ = left;
    animTo_ = target;
    animTime_ = 0;
    animDuration_ = duration;
}

void ScrollView::finishSettle() {
    // Both are reset before the listeners run, so they find the view at rest and a scroll started
    // by one of them is not wiped out here.
    animating_ = false;
    velocity_ = 0;
    auto listeners = onSettled;
    int page = currentPage();
    for (auto& fn : listeners)
        if (fn) fn(page);
}

void ScrollView::Update() {
    float d = dt();
    // A zero time step would also make the speed measured in trackVelocity a division by zero.
    if (d <= 0 || !content) return;
    if (dragging_) {
        trackVelocity(d);
        return;
    }
    if (animating_) {
        animTime_ += d;
        // animDuration_ is above 0 here, since scrollToOffset and settle finish at once for
        // anything less.
        float t = std::min(1.0f, animTime_ / animDuration_);
        // The last step lands exactly on the target.
        setContentLeft(t >= 1 ? animTo_ : lerp(animFrom_, animTo_, evaluateEase(Ease::OutCubic, t)));
        if (t >= 1) finishSettle();
        return;
    }
    if (velocity_ == 0) return;
    // The power of d keeps the glide the same at any frame rate: at 0.135, a speed of 1000 is down
    // to 135 after one second.
    velocity_ *= std::pow(decelerationRate, d);
    float left = contentLeft() + velocity_ * d;
    // Tested before the clamp below, so that a hard stop at an end also leads to settle.
    bool out = left > 0 || left < minLeft();
    if (out && !elastic) left = std::clamp(left, minLeft(), 0.0f);
    setContentLeft(left);
    float stopSpeed = pageWidth > 0 ? snapSpeed : 1.0f;
    // A glide that runs past an end stops there and eases back (elastic) or rests (clamped).
    if (out || std::fabs(velocity_) < stopSpeed) settle();
}

void ScrollView::OnDisable() {
    // A hidden view does not stay between pages: whatever was under way ends at its target.
    dragging_ = false;
    // Listeners of onValueChanged hear of the jump, but onSettled does not fire.
    if (animating_) {
        animating_ = false;
        setContentLeft(animTo_);
    } else if (velocity_ != 0) {
        velocity_ = 0;
        setContentLeft(restLeft());
    }
    velocity_ = 0;
}

// ---------------------------------------------------------------- pointer

float ScrollView::pointerX(const PointerEvent& e) const {
    // The viewport holds still while the content moves. Measured against the content, each move
    // would shift its own reference.
    const GameObject* v = viewportObject();
    auto local = v ? engine().ui().screenToLocal(*v, e.position) : std::nullopt;
    return local ? local->x : e.position.x;
}

bool ScrollView::handlesPointer(PointerEventType t) const {
    return t != PointerEventType::PointerClick;
}

void ScrollView::onPointer(PointerEventType t, const PointerEvent& e) {
    switch (t) {
        case PointerEventType::PointerDown:
            // A touch on the view catches a glide; the release below lets it settle again.
            if (!dragging_) stopMovement();
            break;
        case PointerEventType::PointerUp:
            // Only a view caught between rests moves again (a plain tap reports nothing).
            if (!dragging_ && !isMoving() && std::fabs(restLeft() - contentLeft()) >= kRestEpsilon) settle();
            break;
        case PointerEventType::BeginDrag: {
            if (dragging_) break;  // a second finger does not take over
            dragging_ = true;
            dragPointer_ = e.pointerId;
            stopMovement();
            // Measured from the press, so the content stays under the finger.
            PointerEvent press = e;
            press.position = e.pressPosition;
            dragStartPointer_ = pointerX(press);
            dragStartLeft_ = contentLeft();
            // Starts the speed measurement from here; a left edge remembered from an earlier drag
            // would make the first sample a false leap.
            lastTrackedLeft_ = dragStartLeft_;
            auto listeners = onBeginDrag;
            for (auto& fn : listeners)
                if (fn) fn();
            break;  // the drag event of the same move follows at once
        }
        case PointerEventType::Drag: {
            if (!dragging_ || e.pointerId != dragPointer_) break;
            float left = dragStartLeft_ + (pointerX(e) - dragStartPointer_);
            float lo = minLeft(), p = viewportWidth();
            // Past an end each further unit moves less, up to half a viewport at most.
            auto rubber = [p](float over) { return p > 0 ? over * 0.5f * p / (p + std::fabs(over)) : 0.0f; };
            // With a viewport of 800, a pull of 200 past the left end shows as 200 * 400 / 1000 =
            // 80 units.
            if (left > 0) left = elastic ? rubber(left) : 0.0f;
            // Here the overshoot is negative and rubber keeps its sign, so the content lands a
            // little below lo.
            if (left < lo) left = elastic ? lo + rubber(left - lo) : lo;
            setContentLeft(left);
            break;
        }
        case PointerEventType::EndDrag: {
            if (!dragging_ || e.pointerId != dragPointer_) break;
            // Takes in drag events that arrived after the last Update. With a time step of 0 the
            // speed stays as it was.
            trackVelocity(dt());
            dragging_ = false;
            if (!inertia) velocity_ = 0;
            auto listeners = onEndDrag;
            for (auto& fn : listeners)
                if (fn) fn();
            float left = contentLeft();
            bool out = left > 0 || left < minLeft();
            float stopSpeed = pageWidth > 0 ? snapSpeed : 1.0f;
            // Any other release keeps velocity_ and leaves the glide to Update, which settles once
            // it is slow enough or past an end.
            if (out || std::fabs(velocity_) < stopSpeed) settle();
            break;
        }
        case PointerEventType::PointerClick:
            break;
    }
}

void ScrollView::references(RefTable& t) {
    t.ref("content", content);
    t.ref("viewport", viewport);
}

// ---------------------------------------------------------------- page dots

void PageIndicator::Update() {
    ScrollView* view = scrollView.get();
    if (!view) return;
    int n = view->pageCount();
    int cur = view->currentPage();
    for (int i = 0; i < static_cast<int>(dots.size()); ++i) {
        GameObject* dot = dots[static_cast<std::size_t>(i)].get();
        if (!dot) continue;
        // A single page hides even its own dot, and dots beyond the page count are hidden too.
        bool shown = i < n && n > 1;
        // Compared first so that setActive is called only on a change, not every frame.
        if (dot->activeSelf() != shown) dot->setActive(shown);
        if (auto* img = dot->getComponent<Image>()) img->setColor(i == cur ? activeColor : idleColor);
        // Centres the row on x = 0: three dots with a spacing of 20 stand at -20, 0 and 20. Hidden
        // dots are not moved.
        if (auto* rt = dot->getComponent<RectTransform>(); rt && spacing > 0 && shown)
            rt->anchoredPosition.x = (static_cast<float>(i) - static_cast<float>(n - 1) * 0.5f) * spacing;
    }
}

void PageIndicator::references(RefTable& t) {
    t.ref("scrollView", scrollView);
    t.ref("dots", dots);
}

// ---------------------------------------------------------------- loading

void registerScrollComponents(ComponentRegistry& r) {
    using nlohmann::json;
    // Included here so that this one call registers all the scrolling components.
    registerScrollPositionController(r);
    // The content and viewport links are not read here; references() names them.
    r.add<ScrollView>([](Component& c, const json& j, LoadContext&) {
        auto& s = static_cast<ScrollView&>(c);
        s.pageWidth = jsonValue(j, "pageWidth", s.pageWidth);
        s.inertia = jsonValue(j, "inertia", s.inertia);
        s.decelerationRate = jsonValue(j, "decelerationRate", s.decelerationRate);
        s.snapSpeed = jsonValue(j, "snapSpeed", s.snapSpeed);
        s.snapDuration = jsonValue(j, "snapDuration", s.snapDuration);
        s.elastic = jsonValue(j, "elastic", s.elastic);
        s.elasticity = jsonValue(j, "elasticity", s.elasticity);
    });
    r.add<PageIndicator>([](Component& c, const json& j, LoadContext&) {
        auto& p = static_cast<PageIndicator&>(c);
        p.activeColor = jsonColor(jsonMember(j, "activeColor"), p.activeColor);
        p.idleColor = jsonColor(jsonMember(j, "idleColor"), p.idleColor);
        p.spacing = jsonValue(j, "spacing", p.spacing);
    });
}

}  // namespace velmora
