#include "platform/ui.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/refs.h"
#include "platform/resources.h"

namespace velmora {

using nlohmann::json;

// ---------------------------------------------------------------- components

bool Canvas::isRootCanvas() const {
    for (GameObject* o = gameObject() ? gameObject()->parent() : nullptr; o; o = o->parent())
        if (o->getComponent<Canvas>()) return false;
    return true;
}

float CanvasScaler::computeScaleFactor(Vec2 screen) const {
    if (scaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
    // Blending the logarithms keeps the result between both ratios in proportion: a screen
    // twice as wide and half as high gives 1 at match 0.5.
    float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    float lw = std::log2(screen.x / referenceResolution.x);
    float lh = std::log2(screen.y / referenceResolution.y);
    return std::exp2(lerp(lw, lh, m));
}

Vec2 RectTransform::offsetMin() const {
    return {anchoredPosition.x - sizeDelta.x * pivot.x, anchoredPosition.y - sizeDelta.y * pivot.y};
}

Vec2 RectTransform::offsetMax() const {
    return {anchoredPosition.x + sizeDelta.x * (1 - pivot.x),
            anchoredPosition.y + sizeDelta.y * (1 - pivot.y)};
}

void RectTransform::setOffsetMin(Vec2 v) {
    Vec2 d = v - offsetMin();
    sizeDelta -= d;
    anchoredPosition += Vec2{d.x * (1 - pivot.x), d.y * (1 - pivot.y)};
}

void RectTransform::setOffsetMax(Vec2 v) {
    Vec2 d = v - offsetMax();
    sizeDelta += d;
    anchoredPosition += Vec2{d.x * pivot.x, d.y * pivot.y};
}

Canvas* Graphic::canvas() const {
    for (GameObject* o = gameObject(); o; o = o->parent())
        if (auto* c = o->getComponent<Canvas>()) return c;
    return nullptr;
}

void Image::setFillAmount(float f) {
    fillAmount_ = std::clamp(f, 0.0f, 1.0f);
}

Vec2 Image::nativeSize() const {
    if (!sprite) return {};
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

// ---------------------------------------------------------------- bound calls

UiActions::UiActions() {
    auto setActive = [](GameObject& o, const json& a) { o.setActive(a.is_boolean() ? a.get<bool>() : true); };
    addObject("SetActive", setActive);
    addObject("setActive", setActive);
}

void UiActions::add(const std::string& type, const std::string& method, Fn fn) {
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
        Engine* e = call.target && call.target->scene() ? &call.target->scene()->engine() : Engine::current();
        if (e) e->ui().actions().invoke(call);
    }
}

void Button::click() {
    invokeAll(onClickCalls);
    auto listeners = onClick;
    for (auto& fn : listeners)
        if (fn) fn();
}

void Button::references(RefTable& t) {
    t.each("onClick", onClickCalls, boundCallReferences);
}

bool Button::handlesPointer(PointerEventType t) const {
    return t == PointerEventType::PointerDown || t == PointerEventType::PointerUp ||
           t == PointerEventType::PointerClick;
}

void Button::onPointer(PointerEventType t, const PointerEvent&) {
    if (t == PointerEventType::PointerClick && interactable && isActiveAndEnabled()) click();
}

EventTrigger::Entry& EventTrigger::entry(PointerEventType t) {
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
    for (auto& e : entries)
        if (e.type == t && (!e.listeners.empty() || !e.calls.empty())) return true;
    return false;
}

void EventTrigger::onPointer(PointerEventType t, const PointerEvent& ev) {
    std::vector<Entry> matching;
    for (auto& e : entries)
        if (e.type == t) matching.push_back(e);
    for (auto& e : matching) {
        invokeAll(e.calls);
        for (auto& fn : e.listeners)
            if (fn) fn(ev);
    }
}

// ---------------------------------------------------------------- layout

UISystem::Affine UISystem::Affine::operator*(const Affine& o) const {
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

Frame canvasFrame(const GameObject& canvasObject, Vec2 screen) {
    Frame f;
    auto* scaler = canvasObject.getComponent<CanvasScaler>();
    float sf = scaler ? scaler->computeScaleFactor(screen) : 1.0f;
    if (!(sf > 0)) sf = 1;
    f.scaleFactor = sf;
    f.size = screen / sf;
    f.pivot = {0.5f, 0.5f};
    f.toScreen = Affine{sf, 0, 0, sf, screen.x * 0.5f, screen.y * 0.5f};
    return f;
}

Frame childFrame(const Frame& parent, const GameObject& o) {
    auto* rt = o.getComponent<RectTransform>();
    if (!rt) return parent;
    Vec2 pMin = parent.localMin();
    Vec2 aMin = pMin + mul(rt->anchorMin, parent.size);
    Vec2 aMax = pMin + mul(rt->anchorMax, parent.size);
    Frame f;
    f.scaleFactor = parent.scaleFactor;
    f.size = mul(rt->anchorMax - rt->anchorMin, parent.size) + rt->sizeDelta;
    f.pivot = rt->pivot;
    Vec2 at = aMin + mul(aMax - aMin, rt->pivot) + rt->anchoredPosition;
    float rad = o.localAngle() * kDegToRad;
    float cs = std::cos(rad), sn = std::sin(rad);
    Vec3 s = o.localScale();
    Affine local{cs * s.x, sn * s.x, -sn * s.y, cs * s.y, at.x, at.y};
    f.toScreen = parent.toScreen * local;
    return f;
}

std::array<Vec2, 4> cornersUp(const Frame& f) {
    Vec2 lo = f.localMin(), hi = f.localMax();
    return {f.toScreen.apply(lo), f.toScreen.apply({hi.x, lo.y}), f.toScreen.apply(hi),
            f.toScreen.apply({lo.x, hi.y})};
}

Aabb2 boundsOf(const std::array<Vec2, 4>& pts) {
    Aabb2 b = Aabb2::around(pts[0]);
    for (auto& p : pts) b.include(p);
    return b;
}

bool containsLocal(const Frame& f, Vec2 upPoint) {
    if (!(f.size.x > 0 && f.size.y > 0)) return false;
    auto inv = f.toScreen.inverse();
    if (!inv) return false;
    Vec2 l = inv->apply(upPoint);
    Vec2 lo = f.localMin(), hi = f.localMax();
    const float eps = 1e-3f;
    return l.x >= lo.x - eps && l.x <= hi.x + eps && l.y >= lo.y - eps && l.y <= hi.y + eps;
}

std::optional<Aabb2> intersect(const std::optional<Aabb2>& a, const Aabb2& b) {
    if (!a) return b;
    Aabb2 r{{std::max(a->min.x, b.min.x), std::max(a->min.y, b.min.y)},
            {std::min(a->max.x, b.max.x), std::min(a->max.y, b.max.y)}};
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
    for (std::size_t i = 0; i < chain.size(); ++i)
        if (chain[i]->getComponent<Canvas>()) top = i;  // keeps the outermost
    if (top == chain.size()) return std::nullopt;
    Frame f = canvasFrame(*chain[top], screenSize_);
    for (std::size_t i = top; i-- > 0;) f = childFrame(f, *chain[i]);
    return f;
}

Aabb2 UISystem::screenRect(const GameObject& o) const {
    auto f = frameOf(o);
    if (!f) return {};
    auto pts = cornersUp(*f);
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
        if (!o.activeInHierarchy() || o.isDestroyed()) return;
        Ctx c = parent;
        if (auto* cv = o.getComponent<Canvas>()) {
            if (!cv->enabled()) return;  // a switched-off canvas shows nothing
            if (!parent.inCanvas) {
                c.frame = canvasFrame(o, screenSize_);
                c.order = cv->sortingOrder;
                c.overlay = cv->renderMode == RenderMode::ScreenSpaceOverlay;
                c.clip.reset();
            } else {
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
                std::size_t i = index++;
                if (raycastOnly && !g->raycastTarget) continue;
                if (hitPoint &&
                    !(containsLocal(c.frame, *hitPoint) && (!c.clip || c.clip->contains(*hitPoint))))
                    continue;
                out.items.push_back({g, c.frame, c.order, c.overlay, i, c.clip});
            }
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
    if (overlayA != overlayB) return overlayA;
    if (orderA != orderB) return orderA > orderB;
    return indexA > indexB;
}
}  // namespace

std::vector<Graphic*> UISystem::raycastGraphics(Vec2 sp) const {
    Collected c;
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
    for (Graphic* g : raycastGraphics(sp)) out.push_back(g->gameObject());
    return out;
}

std::vector<UiDrawItem> UISystem::drawList() const {
    Collected c;
    collect(c, false, std::nullopt);
    std::sort(c.items.begin(), c.items.end(), [](const auto& x, const auto& y) {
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
        if (it.clip)
            d.clip = Aabb2{flip({it.clip->min.x, it.clip->max.y}), flip({it.clip->max.x, it.clip->min.y})};
        d.sortingOrder = it.order;
        d.overlay = it.overlay;
        out.push_back(d);
    }
    return out;
}

// ---------------------------------------------------------------- pointer dispatch

GameObject* UISystem::handlerObject(GameObject* from, PointerEventType t) const {
    GameObject* root = engine_.scene().root();
    for (GameObject* o = from; o && o != root; o = o->parent()) {
        if (!o->activeInHierarchy()) continue;
        for (auto& c : o->components()) {
            auto* h = dynamic_cast<PointerHandler*>(c.get());
            if (h && c->isActiveAndEnabled() && h->handlesPointer(t)) return o;
        }
    }
    return nullptr;
}

void UISystem::execute(const ObjectHandle& target, PointerEventType t, const PointerEvent& e) {
    GameObject* o = target.get();
    if (!o || !o->activeInHierarchy()) return;
    std::vector<std::pair<Component*, PointerHandler*>> handlers;
    for (auto& c : o->components()) {
        auto* h = dynamic_cast<PointerHandler*>(c.get());
        if (h && c->isActiveAndEnabled() && h->handlesPointer(t)) handlers.emplace_back(c.get(), h);
    }
    for (auto& [c, h] : handlers)
        if (c->isActiveAndEnabled()) h->onPointer(t, e);
}

PointerEvent UISystem::eventFor(int id, const Pointer& p, Vec2 pos) const {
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
    if (delta == Vec2{}) return;
    p.lastPosition = pos;
    PointerEvent e = eventFor(id, p, pos);
    e.delta = delta;
    if (!p.dragging && p.dragTarget && (pos - p.pressPosition).length() >= dragThreshold) {
        // A drag ends the press: the pressed element is released and will not click.
        p.dragging = true;
        p.eligibleForClick = false;
        ObjectHandle down = p.downTarget, drag = p.dragTarget;
        if (down && down != drag) {
            p.downTarget = nullptr;
            execute(down, PointerEventType::PointerUp, e);
        }
        execute(drag, PointerEventType::BeginDrag, e);
    }
    // The handlers above may have ended this pointer's state; look it up again.
    it = pointers_.find(id);
    if (it != pointers_.end() && it->second.dragging)
        execute(it->second.dragTarget, PointerEventType::Drag, e);
}

void UISystem::release(int id, Vec2 pos, bool canceled) {
    move(id, pos);
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    Pointer p = it->second;
    pointers_.erase(it);
    PointerEvent e = eventFor(id, p, pos);
    execute(p.downTarget, PointerEventType::PointerUp, e);
    if (!canceled && p.eligibleForClick && p.clickTarget) {
        auto hits = raycastAll(pos);
        GameObject* now =
            hits.empty() ? nullptr : handlerObject(hits.front(), PointerEventType::PointerClick);
        if (now && p.clickTarget == now) execute(p.clickTarget, PointerEventType::PointerClick, e);
    }
    if (p.dragging) execute(p.dragTarget, PointerEventType::EndDrag, e);
}

void UISystem::update() {
    Input& in = engine_.input();
    Vec2 mp = in.mousePosition();
    if (in.getMouseButtonDown(0)) {
        press(kMousePointerId, mp);
    } else if (in.getMouseButton(0)) {
        move(kMousePointerId, mp);
    } else if (in.getMouseButtonUp(0)) {
        release(kMousePointerId, mp, false);
    } else {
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

// ---------------------------------------------------------------- loading

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// An enum by its camelCase name (any case) or its number.
template <class E, std::size_t N>
E jsonEnum(const json& j, const char* key, const std::array<std::string_view, N>& names, E fallback) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return fallback;
    if (it->is_number()) {
        auto v = jsonNumber<long long>(*it);
        if (v >= 0 && static_cast<unsigned long long>(v) < N) return static_cast<E>(v);
        log::warn(std::string("content: unknown ") + key + " " + it->dump());
        return fallback;
    }
    jsonExpect(*it, JsonKind::Text);
    const auto& s = it->get_ref<const std::string&>();
    for (std::size_t i = 0; i < N; ++i)
        if (sameName(s, names[i])) return static_cast<E>(i);
    log::warn(std::string("content: unknown ") + key + " '" + s + "'");
    return fallback;
}

constexpr std::array<std::string_view, 6> kPointerEventNames = {"pointerDown", "pointerUp", "pointerClick",
                                                                "beginDrag",   "drag",      "endDrag"};

void loadGraphic(Graphic& g, const json& j) {
    g.setColor(jsonColor(jsonMember(j, "color"), g.color()));
    g.raycastTarget = jsonValue(j, "raycastTarget", g.raycastTarget);
}

}  // namespace

void registerUiComponents(ComponentRegistry& r) {
    r.add<Canvas>([](Component& c, const json& j, LoadContext&) {
        auto& cv = static_cast<Canvas&>(c);
        // The short names "overlay" and "camera" are accepted too.
        if (auto it = j.find("renderMode");
            it != j.end() && it->is_string() && (*it == "overlay" || *it == "camera"))
            cv.renderMode = *it == "overlay" ? RenderMode::ScreenSpaceOverlay : RenderMode::ScreenSpaceCamera;
        else
            cv.renderMode = jsonEnum(
                j, "renderMode", std::array<std::string_view, 2>{"screenSpaceOverlay", "screenSpaceCamera"},
                cv.renderMode);
        cv.sortingOrder = jsonValue(j, "sortingOrder", cv.sortingOrder);
        cv.overrideSorting = jsonValue(j, "overrideSorting", cv.overrideSorting);
    });
    r.add<CanvasScaler>([](Component& c, const json& j, LoadContext&) {
        auto& s = static_cast<CanvasScaler&>(c);
        s.scaleMode = jsonEnum(j, "scaleMode",
                               std::array<std::string_view, 2>{"constantPixelSize", "scaleWithScreenSize"},
                               s.scaleMode);
        s.scaleFactor = jsonValue(j, "scaleFactor", s.scaleFactor);
        s.referenceResolution = jsonVec2(jsonMember(j, "referenceResolution"), s.referenceResolution);
        s.matchWidthOrHeight = jsonValue(j, "matchWidthOrHeight", s.matchWidthOrHeight);
    });
    r.add<RectTransform>([](Component& c, const json& j, LoadContext&) {
        auto& rt = static_cast<RectTransform&>(c);
        rt.anchorMin = jsonVec2(jsonMember(j, "anchorMin"), rt.anchorMin);
        rt.anchorMax = jsonVec2(jsonMember(j, "anchorMax"), rt.anchorMax);
        rt.pivot = jsonVec2(jsonMember(j, "pivot"), rt.pivot);
        rt.anchoredPosition = jsonVec2(jsonMember(j, "anchoredPosition"), rt.anchoredPosition);
        rt.sizeDelta = jsonVec2(jsonMember(j, "sizeDelta"), rt.sizeDelta);
        // Offsets, when given, win over sizeDelta/anchoredPosition (stretched layouts).
        if (auto& m = jsonMember(j, "offsetMin"); !m.is_null()) rt.setOffsetMin(jsonVec2(m, rt.offsetMin()));
        if (auto& m = jsonMember(j, "offsetMax"); !m.is_null()) rt.setOffsetMax(jsonVec2(m, rt.offsetMax()));
    });
    r.add<RectMask>([](Component&, const json&, LoadContext&) {});
    r.add<Image>([](Component& c, const json& j, LoadContext&) {
        auto& im = static_cast<Image&>(c);
        loadGraphic(im, j);
        im.type = jsonEnum(j, "imageType",
                           std::array<std::string_view, 4>{"simple", "sliced", "tiled", "filled"}, im.type);
        im.fillMethod = jsonEnum(
            j, "fillMethod",
            std::array<std::string_view, 5>{"horizontal", "vertical", "radial90", "radial180", "radial360"},
            im.fillMethod);
        im.setFillAmount(jsonValue(j, "fillAmount", im.fillAmount()));
        im.fillOrigin = jsonValue(j, "fillOrigin", im.fillOrigin);
        im.fillClockwise = jsonValue(j, "fillClockwise", im.fillClockwise);
        im.preserveAspect = jsonValue(j, "preserveAspect", im.preserveAspect);
        if (jsonValue(j, "nativeSize", false)) im.setNativeSize();
    });
    r.add<Text>([](Component& c, const json& j, LoadContext&) {
        auto& t = static_cast<Text&>(c);
        loadGraphic(t, j);
        t.text = jsonValue(j, "text", t.text);
        t.font = jsonValue(j, "font", t.font);
        t.fontSize = jsonValue(j, "fontSize", t.fontSize);
        t.fontStyle =
            jsonEnum(j, "fontStyle",
                     std::array<std::string_view, 4>{"normal", "bold", "italic", "boldItalic"}, t.fontStyle);
        t.alignment = jsonEnum(j, "alignment",
                               std::array<std::string_view, 9>{"upperLeft", "upperCenter", "upperRight",
                                                               "middleLeft", "middleCenter", "middleRight",
                                                               "lowerLeft", "lowerCenter", "lowerRight"},
                               t.alignment);
    });
    r.add<Button>([](Component& c, const json& j, LoadContext&) {
        auto& b = static_cast<Button&>(c);
        b.interactable = jsonValue(j, "interactable", b.interactable);
        readBoundCalls(jsonMember(j, "onClick"), b.onClickCalls);
    });
    r.add<EventTrigger>([](Component& c, const json& j, LoadContext&) {
        auto& et = static_cast<EventTrigger&>(c);
        auto& entries = jsonMember(j, "entries");
        if (entries.is_null()) return;
        jsonExpect(entries, JsonKind::Array);
        std::size_t i = 0;
        for (auto& ej : entries) {
            jsonExpect(ej, JsonKind::Object);
            if (i == et.entries.size()) et.entries.emplace_back();
            EventTrigger::Entry& e = et.entries[i++];
            e.type = jsonEnum(ej, "event", kPointerEventNames, PointerEventType::PointerClick);
            readBoundCalls(jsonMember(ej, "calls"), e.calls);
        }
    });
}

GameObject* boundObjectArg(Scene& scene, const nlohmann::json& arg) {
    if (!arg.is_string()) return nullptr;
    const std::string& path = arg.get_ref<const std::string&>();
    if (GameObject* o = scene.findPath(path)) return o;
    for (auto& top : scene.root()->children()) {
        if (top->isDestroyed()) continue;
        if (GameObject* o = top->find(path); o && !o->isDestroyed()) return o;
    }
    log::warn("ui: no object at '" + path + "' for a bound call");
    return nullptr;
}

}  // namespace velmora
