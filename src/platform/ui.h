// The UI layer: canvases, layout rectangles, images, texts, buttons and the pointer events
// that reach them.
//
// Layout works in each canvas's units with y up (anchor (0, 0) is the lower-left corner of the
// parent rectangle, a positive anchoredPosition.y moves up); results are given in screen
// pixels, origin top-left, y down, like the input. A root canvas covers the screen: its
// rectangle is the screen size divided by its scale factor and mapped back by it, so children
// laid out for the reference resolution keep their proportions.
//
// A UI object's rectangle comes from its RectTransform (anchors, pivot, anchoredPosition,
// sizeDelta), its GameObject's local scale and local angle, and its parent's rectangle. Its
// GameObject's local position is not used: move UI elements through anchoredPosition.
//
// Drawing order, also used by the raycast: overlay canvases above camera canvases, then
// higher sortingOrder above lower, then, within the same order, later in depth-first scene
// order above earlier (a child above its parent, a later sibling above an earlier one).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/aabb.h"
#include "platform/bound_call.h"
#include "platform/color_target.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/sprite.h"

namespace velmora {

class Engine;

// ---------------------------------------------------------------- canvases and layout

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera };

class Canvas : public ComponentOf<Canvas> {
  public:
    static constexpr const char* kTypeName = "Canvas";

    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    // A canvas inside another one draws with the outer canvas's order unless this is set.
    bool overrideSorting = false;

    // No canvas above it in the hierarchy.
    bool isRootCanvas() const;
};

class CanvasScaler : public ComponentOf<CanvasScaler> {
  public:
    static constexpr const char* kTypeName = "CanvasScaler";
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

    ScaleMode scaleMode = ScaleMode::ScaleWithScreenSize;
    float scaleFactor = 1;  // ConstantPixelSize
    Vec2 referenceResolution{1280, 720};
    // 0: follow the width ratio, 1: the height ratio; between: a geometric blend of both.
    float matchWidthOrHeight = 0;

    float computeScaleFactor(Vec2 screenSize) const;
};

class RectTransform : public ComponentOf<RectTransform> {
  public:
    static constexpr const char* kTypeName = "RectTransform";

    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    // Pivot position relative to the anchor reference point, in the parent's units.
    Vec2 anchoredPosition{};
    // Size added to the span between the anchors.
    Vec2 sizeDelta{100, 100};

    // Lower-left and upper-right corners relative to their anchors.
    Vec2 offsetMin() const;
    Vec2 offsetMax() const;
    void setOffsetMin(Vec2 v);
    void setOffsetMax(Vec2 v);
};

// Clips the raycast (and drawing) of everything below it to its rectangle.
class RectMask : public ComponentOf<RectMask> {
  public:
    static constexpr const char* kTypeName = "RectMask";
};

// ---------------------------------------------------------------- graphics

// Something drawn in a canvas; raycast targets are what the pointer can hit.
class Graphic : public Component, public ColorTarget {
  public:
    bool raycastTarget = true;

    Color color() const override { return color_; }
    void setColor(Color c) override { color_ = c; }
    // The nearest canvas above (or on) its object; null outside any canvas.
    Canvas* canvas() const;

  protected:
    Color color_ = Color::white();
};

template <class Derived>
class GraphicOf : public Graphic {
  public:
    std::unique_ptr<Component> clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    std::string_view typeName() const override { return Derived::kTypeName; }
};

enum class ImageType { Simple, Sliced, Tiled, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

class Image : public GraphicOf<Image> {
  public:
    static constexpr const char* kTypeName = "Image";

    SpriteRef sprite;
    ImageType type = ImageType::Simple;
    // Filled images: how much is shown, from fillOrigin, in the fill method's direction.
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool preserveAspect = false;

    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float f);  // clamped to [0, 1]

    // The sprite's size in pixels ((0, 0) without a sprite).
    Vec2 nativeSize() const;
    // Sets the RectTransform's sizeDelta to the sprite's pixel size.
    void setNativeSize();

    void references(RefTable& t) override;

  private:
    float fillAmount_ = 1;
};

enum class FontStyle { Normal, Bold, Italic, BoldItalic };
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

class Text : public GraphicOf<Text> {
  public:
    static constexpr const char* kTypeName = "Text";

    std::string text;
    std::string font;  // font name; the drawing backend resolves it
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
};

// ---------------------------------------------------------------- pointer events

enum class PointerEventType { PointerDown, PointerUp, PointerClick, BeginDrag, Drag, EndDrag };

inline constexpr int kMousePointerId = -1;  // touches use their finger id

struct PointerEvent {
    int pointerId = kMousePointerId;
    Vec2 position{};            // screen pixels
    Vec2 delta{};               // movement since the last event of this pointer
    Vec2 pressPosition{};       // where the pointer went down
    ObjectHandle hit;           // topmost UI object under the pointer at press (null once destroyed)
};

// A component that receives pointer events. Events go to the nearest object, from the
// topmost hit upwards, with a component that handles that event type; every handling
// component of that object receives it.
class PointerHandler {
  public:
    virtual ~PointerHandler() = default;
    virtual bool handlesPointer(PointerEventType type) const = 0;
    virtual void onPointer(PointerEventType type, const PointerEvent& e) = 0;
};

// The methods content may bind, by component type and method name.
class UiActions {
  public:
    using Fn = std::function<void(Component&, const nlohmann::json& arg)>;
    using ObjectFn = std::function<void(GameObject&, const nlohmann::json& arg)>;

    UiActions();  // with "GameObject.SetActive" / "GameObject.setActive"
    void add(const std::string& componentType, const std::string& method, Fn fn);
    template <class T>
    void add(const std::string& method, std::function<void(T&, const nlohmann::json&)> fn) {
        add(std::string(T::kTypeName), method,
            [fn = std::move(fn)](Component& c, const nlohmann::json& a) { fn(static_cast<T&>(c), a); });
    }
    void addObject(const std::string& method, ObjectFn fn);
    // Runs the call; false (and a warning) when its target, component or method is unknown.
    bool invoke(const BoundCall& call) const;

  private:
    std::unordered_map<std::string, Fn> methods_;  // "Type.method"
    std::unordered_map<std::string, ObjectFn> objectMethods_;
};

// Runs the calls through the engine of the target (or the current engine).
void invokeAll(const std::vector<BoundCall>& calls);

class Button : public ComponentOf<Button>, public PointerHandler {
  public:
    static constexpr const char* kTypeName = "Button";

    bool interactable = true;
    std::vector<std::function<void()>> onClick;
    std::vector<BoundCall> onClickCalls;  // from content; run before the listeners

    void addListener(std::function<void()> fn) { onClick.push_back(std::move(fn)); }
    // Runs the bound calls, then the listeners (whatever `interactable` says).
    void click();

    void references(RefTable& t) override;
    bool handlesPointer(PointerEventType t) const override;
    void onPointer(PointerEventType t, const PointerEvent& e) override;
};

// Per-event listener lists on any UI object (the game hooks pointer-down effects here).
class EventTrigger : public ComponentOf<EventTrigger>, public PointerHandler {
  public:
    static constexpr const char* kTypeName = "EventTrigger";
    using Listener = std::function<void(const PointerEvent&)>;

    // Content gives one entry per object of "entries"; addListener and addCall share one per type.
    struct Entry {
        PointerEventType type = PointerEventType::PointerClick;
        std::vector<Listener> listeners;
        std::vector<BoundCall> calls;
    };
    std::vector<Entry> entries;

    void addListener(PointerEventType type, Listener fn);
    void addCall(PointerEventType type, BoundCall call);

    void references(RefTable& t) override;
    // Only the event types it has entries for, so a trigger with a pointer-down entry does
    // not take the drags of a scroll view behind it.
    bool handlesPointer(PointerEventType t) const override;
    void onPointer(PointerEventType t, const PointerEvent& e) override;

  private:
    Entry& entry(PointerEventType t);
};

// ---------------------------------------------------------------- the system

// One graphic to draw, in screen pixels.
struct UiDrawItem {
    Graphic* graphic = nullptr;
    std::array<Vec2, 4> corners{};  // lower-left, lower-right, upper-right, upper-left (y down)
    Aabb2 bounds{};
    std::optional<Aabb2> clip;  // from RectMasks above it
    int sortingOrder = 0;
    bool overlay = true;
};

class UISystem {
  public:
    explicit UISystem(Engine& e);

    // Pointer dispatch for this frame's input (mouse button 0 and every touch); the engine
    // calls it right after input sampling.
    void update();

    // Every active raycast-target Image and Text under the point, topmost first.
    std::vector<GameObject*> raycastAll(Vec2 screenPoint) const;
    std::vector<Graphic*> raycastGraphics(Vec2 screenPoint) const;

    // Everything drawable, bottom first.
    std::vector<UiDrawItem> drawList() const;

    // Bounding box of the object's rectangle in screen pixels; empty box at (0, 0) outside any
    // canvas. Objects without a RectTransform take their parent's rectangle.
    Aabb2 screenRect(const GameObject& o) const;
    Aabb2 screenRect(const RectTransform& rt) const { return screenRect(*rt.gameObject()); }
    // Size of the object's rectangle in its own units (before its scale).
    Vec2 rectSize(const GameObject& o) const;
    // A screen point in the object's rectangle space (units of the object, relative to its
    // pivot, y up); nullopt outside any canvas.
    std::optional<Vec2> screenToLocal(const GameObject& o, Vec2 screenPoint) const;
    // Scale factor of the root canvas the object is in (1 outside any canvas).
    float scaleFactor(const GameObject& o) const;

    Vec2 screenSize() const { return screenSize_; }
    void setScreenSize(Vec2 s) { screenSize_ = s; }

    // Movement in pixels after which a press becomes a drag (and no longer clicks).
    float dragThreshold = 10;

    UiActions& actions() { return actions_; }
    Engine& engine() const { return engine_; }

    // Affine map from an object's rectangle space to y-up screen pixels.
    struct Affine {
        float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // x' = a x + c y + tx; y' = b x + d y + ty
        Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
        Affine operator*(const Affine& o) const;
        std::optional<Affine> inverse() const;
    };
    struct Frame {
        Affine toScreen;  // y-up pixels
        Vec2 size{};      // rectangle size in own units
        Vec2 pivot{0.5f, 0.5f};
        float scaleFactor = 1;
        Vec2 localMin() const { return {-pivot.x * size.x, -pivot.y * size.y}; }
        Vec2 localMax() const { return {(1 - pivot.x) * size.x, (1 - pivot.y) * size.y}; }
    };
    // Layout frame of an object, nullopt outside any canvas.
    std::optional<Frame> frameOf(const GameObject& o) const;

  private:
    struct Pointer {
        ObjectHandle hit, downTarget, clickTarget, dragTarget;
        Vec2 pressPosition{}, lastPosition{};
        bool dragging = false;
        bool eligibleForClick = true;
    };
    struct Collected;
    void collect(Collected& out, bool raycastOnly, std::optional<Vec2> hitPoint) const;

    void press(int id, Vec2 pos);
    void move(int id, Vec2 pos);
    void release(int id, Vec2 pos, bool canceled);
    GameObject* handlerObject(GameObject* from, PointerEventType t) const;
    void execute(const ObjectHandle& target, PointerEventType t, const PointerEvent& e);
    PointerEvent eventFor(int id, const Pointer& p, Vec2 pos) const;

    Engine& engine_;
    Vec2 screenSize_;
    UiActions actions_;
    std::unordered_map<int, Pointer> pointers_;
};

// An object argument of a bound call: a path from the scene root, or below one of the top
// objects ("Canvas/PanelWin" under "Main"); null, with a warning, when absent.
GameObject* boundObjectArg(Scene& scene, const nlohmann::json& arg);

}  // namespace velmora
