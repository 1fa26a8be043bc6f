// Canvases and rectangle layout: where each UI object's rectangle lies on the screen, and the walk
// over the canvases that the raycast and the draw list share. Widgets are in ui_widgets.cpp,
// pointer dispatch and bound calls in ui_events.cpp, content loading in ui_loader.cpp.
#include "platform/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace velmora {

// ---------------------------------------------------------------- canvases and rectangles

bool Canvas::isRootCanvas() const {
    // The search begins at the parent, so the canvas does not count itself. Any Canvas higher up
    // makes this one nested, even a disabled one.
    for (GameObject* o = gameObject() ? gameObject()->parent() : nullptr; o; o = o->parent())
        if (o->getComponent<Canvas>()) return false;
    return true;
}

float CanvasScaler::computeScaleFactor(Vec2 screen) const {
    if (scaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
    // Sizes of zero or less would make the ratios or their logarithms meaningless, so they fall
    // back to a factor of 1.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
    // Blending the logarithms keeps the result between both ratios in proportion: a screen
    // twice as wide and half as high gives 1 at match 0.5.
    float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    // With a reference of 800 x 600 and a screen of 1600 x 600, lw is 1 and lh is 0; a match of
    // 0.5 gives 2^0.5, about 1.41.
    float lw = std::log2(screen.x / referenceResolution.x);
    float lh = std::log2(screen.y / referenceResolution.y);
    return std::exp2(lerp(lw, lh, m));
}

// The low corner measured from the anchors. On one axis, a position of 20, a size of 100 and a
// pivot of 0.5 give -30 here and 70 from offsetMax().
Vec2 RectTransform::offsetMin() const {
    return {anchoredPosition.x - sizeDelta.x * pivot.x, anchoredPosition.y - sizeDelta.y * pivot.y};
}

Vec2 RectTransform::offsetMax() const {
    return {anchoredPosition.x + sizeDelta.x * (1 - pivot.x),
            anchoredPosition.y + sizeDelta.y * (1 - pivot.y)};
}

// Moves the low corner and leaves the high one in place. Raising -30 to -20 in that example makes
// the size 90 and the position 25, so offsetMax() is still 70.
void RectTransform::setOffsetMin(Vec2 v) {
    Vec2 d = v - offsetMin();
    sizeDelta -= d;
    anchoredPosition += Vec2{d.x * (1 - pivot.x), d.y * (1 - pivot.y)};
}

// The mirror case: the size grows by d and the position shifts by the pivot's share of it, which
// keeps offsetMin() unchanged.
void RectTransform::setOffsetMax(Vec2 v) {
    Vec2 d = v - offsetMax();
    sizeDelta += d;
    anchoredPosition += Vec2{d.x * pivot.x, d.y * pivot.y};
}

// ---------------------------------------------------------------- layout

UISystem::Affine UISystem::Affine::operator*(const Affine& o) const {
    // The product applies o first and then this transform, so parent.toScreen * local takes a
    // child's point into the parent and on to the screen.
    Affine r;
    r.a = a * o.a + c * o.b;
    r.b = b * o.a + d * o.b;
    r.c = a * o.c + c * o.d;
    r.d = b * o.c + d * o.d;
    r.tx = a * o.tx + c * o.ty + tx;
    r.ty = b * o.tx + d * o.ty + ty;
    return r;
}

std::optional<UISystem::Affine> UISystem::Affine::inverse() const {
    float det = a * d - b * c;
    // A scale of zero on either axis flattens the rectangle and leaves nothing to invert. Callers
    // must handle nullopt.
    if (std::fabs(det) < 1e-12f) return std::nullopt;
    Affine r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    return r;
}

namespace {

using Frame = UISystem::Frame;
using Affine = UISystem::Affine;

Vec2 mul(Vec2 a, Vec2 b) {
    return {a.x * b.x, a.y * b.y};
}

// The root frame depends on the screen and the scaler alone; a RectTransform on the canvas object
// is not read.
Frame canvasFrame(const GameObject& canvasObject, Vec2 screen) {
    Frame f;
    auto* scaler = canvasObject.getComponent<CanvasScaler>();
    float sf = scaler ? scaler->computeScaleFactor(screen) : 1.0f;
    // Written as a negated test so that NaN is replaced by 1 too, along with zero and negative
    // factors, before the division below.
    if (!(sf > 0)) sf = 1;
    f.scaleFactor = sf;
    f.size = screen / sf;
    f.pivot = {0.5f, 0.5f};
    // The canvas origin lies at the middle of the screen, with y up. On a 1600 x 900 screen at
    // factor 2 the size is 800 x 450, and the local point (400, 225) maps to (1600, 900).
    f.toScreen = Affine{sf, 0, 0, sf, screen.x * 0.5f, screen.y * 0.5f};
    return f;
}

Frame childFrame(const Frame& parent, const GameObject& o) {
    auto* rt = o.getComponent<RectTransform>();
    // An object without a RectTransform passes its parent's frame on unchanged, so its own
    // position, rotation and scale have no effect on the layout below it.
    if (!rt) return parent;
    Vec2 pMin = parent.localMin();
    Vec2 aMin = pMin + mul(rt->anchorMin, parent.size);
    Vec2 aMax = pMin + mul(rt->anchorMax, parent.size);
    Frame f;
    f.scaleFactor = parent.scaleFactor;
    // Anchors that lie apart stretch with the parent and sizeDelta is added on top: in a parent
    // 400 wide, anchors 0 and 1 with a sizeDelta of -20 give 380. When the anchors coincide,
    // sizeDelta is the whole size.
    f.size = mul(rt->anchorMax - rt->anchorMin, parent.size) + rt->sizeDelta;
    f.pivot = rt->pivot;
    Vec2 at = aMin + mul(aMax - aMin, rt->pivot) + rt->anchoredPosition;
    float rad = o.localAngle() * kDegToRad;
    float cs = std::cos(rad), sn = std::sin(rad);
    Vec3 s = o.localScale();
    // Scales first, then rotates, then moves the pivot to its place in the parent, so an object
    // turns and grows about its pivot.
    Affine local{cs * s.x, sn * s.x, -sn * s.y, cs * s.y, at.x, at.y};
    f.toScreen = parent.toScreen * local;
    return f;
}

std::array<Vec2, 4> cornersUp(const Frame& f) {
    Vec2 lo = f.localMin(), hi = f.localMax();
    return {f.toScreen.apply(lo), f.toScreen.apply({hi.x, lo.y}), f.toScreen.apply(hi),
            f.toScreen.apply({lo.x, hi.y})};
}

// For a rotated rectangle this is the upright box around it, which is larger than the rectangle.
Aabb2 boundsOf(const std::array<Vec2, 4>& pts) {
    Aabb2 b = Aabb2::around(pts[0]);
    for (auto& p : pts) b.include(p);
    return b;
}

bool containsLocal(const Frame& f, Vec2 upPoint) {
    // Empty, negative or NaN sizes are never hit; without this test the tolerance below would let
    // an empty rectangle be hit.
    if (!(f.size.x > 0 && f.size.y > 0)) return false;
    auto inv = f.toScreen.inverse();
    if (!inv) return false;
    // Testing in local space makes the hit follow rotation and scale exactly, which a test against
    // the bounds would not.
    Vec2 l = inv->apply(upPoint);
    Vec2 lo = f.localMin(), hi = f.localMax();
    const float eps = 1e-3f;
    return l.x >= lo.x - eps && l.x <= hi.x + eps && l.y >= lo.y - eps && l.y <= hi.y + eps;
}

std::optional<Aabb2> intersect(const std::optional<Aabb2>& a, const Aabb2& b) {
    if (!a) return b;
    Aabb2 r{{std::max(a->min.x, b.min.x), std::max(a->min.y, b.min.y)},
            {std::min(a->max.x, b.max.x), std::min(a->max.y, b.max.y)}};
    // Boxes that do not overlap collapse to zero size instead of turning inside out: 0 to 10 with
    // 20 to 30 gives 20 to 20. Returning nullopt would be wrong here, because that means no
    // clipping.
    if (r.max.x < r.min.x) r.max.x = r.min.x;
    if (r.max.y < r.min.y) r.max.y = r.min.y;
    return r;
}

}  // namespace

UISystem::UISystem(Engine& e)
    : engine_(e),
      screenSize_(static_cast<float>(e.config().screenWidth), static_cast<float>(e.config().screenHeight)) {}

std::optional<UISystem::Frame> UISystem::frameOf(const GameObject& o) const {
    std::vector<const GameObject*> chain;
    for (const GameObject* p = &o; p; p = p->parent()) chain.push_back(p);
    std::size_t top = chain.size();
    // The chain runs from the object up to the root, so the last match is the outermost canvas.
    // Canvases in between are laid out like ordinary children.
    for (std::size_t i = 0; i < chain.size(); ++i)
        if (chain[i]->getComponent<Canvas>()) top = i;  // keeps the outermost
    if (top == chain.size()) return std::nullopt;
    Frame f = canvasFrame(*chain[top], screenSize_);
    // Walks down from just below the canvas to the object itself. If the object is that canvas,
    // top is 0 and the canvas frame is returned as it is.
    for (std::size_t i = top; i-- > 0;) f = childFrame(f, *chain[i]);
    return f;
}

Aabb2 UISystem::screenRect(const GameObject& o) const {
    auto f = frameOf(o);
    if (!f) return {};
    auto pts = cornersUp(*f);
    // Frames are y-up and the result is y-down. The flip comes before boundsOf so that min and max
    // are sorted afterwards: on a height of 900, 100 to 300 becomes 600 to 800.
    for (auto& p : pts) p.y = screenSize_.y - p.y;
    return boundsOf(pts);
}

Vec2 UISystem::rectSize(const GameObject& o) const {
    auto f = frameOf(o);
    return f ? f->size : Vec2{};
}

std::optional<Vec2> UISystem::screenToLocal(const GameObject& o, Vec2 sp) const {
    auto f = frameOf(o);
    if (!f) return std::nullopt;
    auto inv = f->toScreen.inverse();
    if (!inv) return std::nullopt;
    // Takes a y-down screen point and gives a y-up one in the object's own units, so the scale
    // factor is already divided out.
    return inv->apply({sp.x, screenSize_.y - sp.y});
}

float UISystem::scaleFactor(const GameObject& o) const {
    auto f = frameOf(o);
    return f ? f->scaleFactor : 1.0f;
}

// ---------------------------------------------------------------- the walk

struct UISystem::Collected {
    struct Item {
        Graphic* graphic;
        Frame frame;
        int order;
        bool overlay;
        // The place in the walk, used to settle which of two graphics with equal sorting lies on
        // top.
        std::size_t index;
        std::optional<Aabb2> clip;  // y-up pixels
    };
    std::vector<Item> items;
};

void UISystem::collect(Collected& out, bool raycastOnly, std::optional<Vec2> hitPoint) const {
    struct Ctx {
        bool inCanvas = false;
        Frame frame;
        int order = 0;
        bool overlay = true;
        std::optional<Aabb2> clip;
    };
    std::size_t index = 0;
    std::function<void(const GameObject&, const Ctx&)> walk = [&](const GameObject& o, const Ctx& parent) {
        // Returning here skips the children as well.
        if (!o.activeInHierarchy() || o.isDestroyed()) return;
        // Each object works on its own copy, so a mask or sorting order set here reaches its
        // children but not its siblings.
        Ctx c = parent;
        if (auto* cv = o.getComponent<Canvas>()) {
            if (!cv->enabled()) return;  // a switched-off canvas shows nothing
            if (!parent.inCanvas) {
                c.frame = canvasFrame(o, screenSize_);
                c.order = cv->sortingOrder;
                c.overlay = cv->renderMode == RenderMode::ScreenSpaceOverlay;
                c.clip.reset();
            } else {
                // A nested canvas is placed like any child and keeps the root's overlay setting;
                // its sorting order counts only with overrideSorting.
                c.frame = childFrame(parent.frame, o);
                if (cv->overrideSorting) c.order = cv->sortingOrder;
            }
            c.inCanvas = true;
        } else if (parent.inCanvas) {
            c.frame = childFrame(parent.frame, o);
        }
        if (c.inCanvas) {
            for (auto& comp : o.components()) {
                auto* g = dynamic_cast<Graphic*>(comp.get());
                if (!g || !g->enabled()) continue;
                // The index is taken before the filters below, so a graphic has the same one in a
                // raycast as in the draw list and both agree on what is on top.
                std::size_t i = index++;
                if (raycastOnly && !g->raycastTarget) continue;
                if (hitPoint &&
                    !(containsLocal(c.frame, *hitPoint) && (!c.clip || c.clip->contains(*hitPoint))))
                    continue;
                out.items.push_back({g, c.frame, c.order, c.overlay, i, c.clip});
            }
            // The mask takes effect after this object's own graphics were added, so it clips the
            // children and not the object itself. The clip is an upright box, so a rotated mask
            // clips to its bounds.
            if (auto* m = o.getComponent<RectMask>(); m && m->enabled())
                c.clip = intersect(c.clip, boundsOf(cornersUp(c.frame)));
        }
        for (auto& ch : o.children()) walk(*ch, c);
    };
    Ctx rootCtx;
    for (auto& ch : engine_.scene().root()->children()) walk(*ch, rootCtx);
}

namespace {
// Topmost first.
bool drawnAbove(bool overlayA, int orderA, std::size_t indexA, bool overlayB, int orderB,
                std::size_t indexB) {
    // Overlay canvases win over others, then the higher sorting order, then the later place in the
    // walk, which puts children above their parent. Indices are unique within a walk, so no ties
    // are left for the unstable std::sort.
    if (overlayA != overlayB) return overlayA;
    if (orderA != orderB) return orderA > orderB;
    return indexA > indexB;
}
}  // namespace

std::vector<Graphic*> UISystem::raycastGraphics(Vec2 sp) const {
    Collected c;
    // The walk works in y-up pixels, so the y-down screen point is flipped first.
    collect(c, true, Vec2{sp.x, screenSize_.y - sp.y});
    std::sort(c.items.begin(), c.items.end(), [](const auto& x, const auto& y) {
        return drawnAbove(x.overlay, x.order, x.index, y.overlay, y.order, y.index);
    });
    std::vector<Graphic*> out;
    out.reserve(c.items.size());
    for (auto& it : c.items) out.push_back(it.graphic);
    return out;
}

std::vector<GameObject*> UISystem::raycastAll(Vec2 sp) const {
    std::vector<GameObject*> out;
    // An object with several graphics under the point appears once for each of them.
    for (Graphic* g : raycastGraphics(sp)) out.push_back(g->gameObject());
    return out;
}

std::vector<UiDrawItem> UISystem::drawList() const {
    Collected c;
    collect(c, false, std::nullopt);
    std::sort(c.items.begin(), c.items.end(), [](const auto& x, const auto& y) {
        // The arguments are swapped compared with the raycast, which sorts back to front, so that
        // painting in list order leaves the topmost graphic last.
        return drawnAbove(y.overlay, y.order, y.index, x.overlay, x.order, x.index);
    });
    std::vector<UiDrawItem> out;
    out.reserve(c.items.size());
    float h = screenSize_.y;
    auto flip = [h](Vec2 p) { return Vec2{p.x, h - p.y}; };
    for (auto& it : c.items) {
        UiDrawItem d;
        d.graphic = it.graphic;
        auto pts = cornersUp(it.frame);
        for (std::size_t i = 0; i < 4; ++i) d.corners[i] = flip(pts[i]);
        d.bounds = boundsOf(d.corners);
        // Flipping y swaps top and bottom, so the new min takes the old max.y and the other way
        // round; otherwise the box would be inside out.
        if (it.clip)
            d.clip = Aabb2{flip({it.clip->min.x, it.clip->max.y}), flip({it.clip->max.x, it.clip->min.y})};
        d.sortingOrder = it.order;
        d.overlay = it.overlay;
        out.push_back(d);
    }
    return out;
}

}  // namespace velmora
