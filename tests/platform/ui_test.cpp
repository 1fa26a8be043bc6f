/*
 * Checks UI layout, hit testing, pointer events and content loading against a real Engine with its
 * own scene, input and UISystem. Tests build objects through the fixture helpers, then query
 * rectangles and raycasts directly, or queue input and run frames so that the UI turns it into
 * events. Layout works with y up from anchors and pivots, while the expected rectangles are in
 * screen pixels with y down from the top-left corner. The default 1280x720 screen gives a canvas
 * scale of 1, so design units and pixels agree there. Input tests need a frame after a press or
 * release before they look at the result.
 */
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/resources.h"

namespace velmora {
namespace {

// A thousandth of a pixel: absorbs float rounding in the layout sums while still catching a real
// shift.
constexpr float kEps = 1e-3f;

// Takes the edges in the order left, top, right, bottom, in screen pixels. EXPECT rather than
// ASSERT, so one bad edge does not hide the other three.
void expectRect(const Aabb2& r, float x0, float y0, float x1, float y1) {
    EXPECT_NEAR(r.min.x, x0, kEps);
    EXPECT_NEAR(r.min.y, y0, kEps);
    EXPECT_NEAR(r.max.x, x1, kEps);
    EXPECT_NEAR(r.max.y, y1, kEps);
}

// Records the pointer events it gets, as "down", "click", "beginDrag"...
class Probe : public ComponentOf<Probe>, public PointerHandler {
  public:
    static constexpr const char* kTypeName = "Probe";
    // The kinds this probe claims to handle. Left empty it claims none, and events pass on to its
    // ancestors.
    std::vector<PointerEventType> handles;
    std::vector<std::string> got;
    bool handlesPointer(PointerEventType t) const override {
        return std::find(handles.begin(), handles.end(), t) != handles.end();
    }
    void onPointer(PointerEventType t, const PointerEvent&) override {
        // Indexed by the enum value, so the order here must match the declaration of
        // PointerEventType, and a new kind needs its name at the same position.
        static const char* names[] = {"down", "up", "click", "beginDrag", "drag", "endDrag"};
        got.push_back(names[static_cast<int>(t)]);
    }
};

struct Counter : ComponentOf<Counter> {
    // The registration below passes no name, and the JSON refers to the component as "Counter", so
    // this string has to match what the content uses.
    static constexpr const char* kTypeName = "Counter";
    int total = 0;
};

class UiTest : public ::testing::Test {
  public:
    // The default arguments let gtest build the fixture without parameters, while a derived
    // fixture can pass another screen size.
    explicit UiTest(int w = 1280, int h = 720) : engine_(config(w, h)) {}

    // Static because it runs in the constructor's initializer list, before engine_ exists.
    static EngineConfig config(int w, int h) {
        EngineConfig c;
        c.screenWidth = w;
        c.screenHeight = h;
        return c;
    }
    Engine& engine() { return engine_; }
    UISystem& ui() { return engine_.ui(); }
    Input& input() { return engine_.input(); }

    // Makes a root canvas with a default scaler. The canvas has no graphic of its own, so it does
    // not show up in raycast results; tests add images for that.
    GameObject* canvas(const std::string& name, int order = 0,
                       RenderMode mode = RenderMode::ScreenSpaceOverlay) {
        GameObject* o = engine_.scene().create(name);
        auto* c = o->addComponent<Canvas>();
        c->sortingOrder = order;
        c->renderMode = mode;
        o->addComponent<CanvasScaler>();
        return o;
    }
    // A centred element of the given size at anchoredPosition pos.
    GameObject* element(GameObject* parent, const std::string& name, Vec2 size, Vec2 pos = {}) {
        // The anchors and pivot are left at their defaults, which put the element's centre at the
        // parent's centre. Tests that need other anchors change them afterwards.
        GameObject* o = engine_.scene().create(name, parent);
        auto* rt = o->addComponent<RectTransform>();
        rt->sizeDelta = size;
        rt->anchoredPosition = pos;
        return o;
    }
    // Unlike a bare element, this has a graphic, so a raycast can hit it.
    GameObject* image(GameObject* parent, const std::string& name, Vec2 size, Vec2 pos = {}) {
        GameObject* o = element(parent, name, size, pos);
        o->addComponent<Image>();
        return o;
    }
    // Keeps the order of raycastAll, topmost first, so a test can compare stacking as a plain list
    // of names.
    std::vector<std::string> hitNames(Vec2 p) {
        std::vector<std::string> out;
        for (auto* o : ui().raycastAll(p)) out.push_back(o->name());
        return out;
    }
    // Advances the engine by a sixtieth of a second. Queued input is turned into pointer events in
    // here, so listeners run inside this call.
    void frame() { engine_.frame(1 / 60.f); }

  private:
    Engine engine_;
};

// ---------------------------------------------------------------- scaler and layout

TEST(CanvasScalerTest, ScaleFactorFollowsWidthOrHeight) {
    struct Case {
        Vec2 screen;
        float match;
        float expected;
    };
    // With match 0 the scale is the screen width over the 1280 design width, as in 1440 / 1280 =
    // 1.125; with match 1 it is the height over 720. In between the two ratios blend on a
    // logarithmic scale: 2560x360 has ratios 2 and 0.5, and halfway gives sqrt(2 * 0.5) = 1, where
    // a plain average would give 1.25.
    const Case cases[] = {
        {{1280, 720}, 0, 1},     {{1280, 720}, 1, 1},    {{1440, 720}, 0, 1.125f},
        {{1440, 720}, 1, 1},     {{960, 720}, 0, 0.75f}, {{960, 720}, 1, 1},
        {{2560, 1440}, 0.5f, 2}, {{2560, 360}, 0.5f, 1},  // twice as wide, half as high: the geometric middle
    };
    CanvasScaler s;
    for (auto& c : cases) {
        s.matchWidthOrHeight = c.match;
        EXPECT_NEAR(s.computeScaleFactor(c.screen), c.expected, 1e-4f)
            << c.screen.x << "x" << c.screen.y << " m" << c.match;
    }
    // In this mode the screen size plays no part: the fixed factor comes back as it was set, even
    // for 960x720.
    s.scaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
    s.scaleFactor = 2;
    EXPECT_EQ(s.computeScaleFactor({960, 720}), 2);
}

// A 4:3 screen, narrower than the design, so that matching width and matching height give
// different scales.
class NarrowScreenTest : public UiTest {
  public:
    NarrowScreenTest() : UiTest(960, 720) {}
};

TEST_F(NarrowScreenTest, CanvasMatchingWidthKeepsTheDesignWidthOnScreen) {
    GameObject* c = canvas("Canvas");
    GameObject* panel = element(c, "Panel", {1280, 720});
    auto* scaler = c->getComponent<CanvasScaler>();

    scaler->matchWidthOrHeight = 1;  // height: the 1280-wide design overflows a 960 screen
    EXPECT_NEAR(ui().scaleFactor(*panel), 1, kEps);
    // The 1280-wide panel is centred on x = 480, so it runs from 480 - 640 = -160 to 1120 and
    // loses 160 px on either side.
    expectRect(ui().screenRect(*panel), -160, 0, 1120, 720);

    scaler->matchWidthOrHeight = 0;  // width: all of it shows, letterboxed in height
    EXPECT_NEAR(ui().scaleFactor(*panel), 0.75f, kEps);
    // The canvas size is the screen size divided by the scale: 960 / 0.75 = 1280 and 720 / 0.75 =
    // 960. The canvas thus becomes taller than the design.
    EXPECT_NEAR(ui().rectSize(*c).x, 1280, kEps);
    EXPECT_NEAR(ui().rectSize(*c).y, 960, kEps);
    // The panel is 720 * 0.75 = 540 px high and centred on y = 360, which leaves bands of 90 px
    // above and below.
    expectRect(ui().screenRect(*panel), 0, 90, 960, 630);
}

TEST_F(UiTest, AnchoredRectanglesInScreenPixels) {
    GameObject* c = canvas("Canvas");
    // Top-right corner, 10 px in and 20 px down.
    GameObject* corner = element(c, "Corner", {100, 50}, {-10, -20});
    auto* rt = corner->getComponent<RectTransform>();
    // With anchors and pivot all on the top-right corner, anchoredPosition is the offset of that
    // corner itself: x = 1280 - 10 = 1270 and, as y points up, -20 puts the top at 20 px down.
    rt->anchorMin = rt->anchorMax = rt->pivot = {1, 1};
    expectRect(ui().screenRect(*rt), 1170, 20, 1270, 70);

    // A stretched child with offsets inside a centred 400x200 panel.
    GameObject* panel = element(c, "Panel", {400, 200});
    expectRect(ui().screenRect(*panel), 440, 260, 840, 460);
    GameObject* fill = element(panel, "Fill", {});
    auto* frt = fill->getComponent<RectTransform>();
    frt->anchorMin = {0, 0};
    frt->anchorMax = {1, 1};
    // Offsets are measured from the anchor corners: the minimum from the parent's bottom-left, the
    // maximum from its top-right. Positive minimum and negative maximum values therefore inset the
    // child.
    frt->setOffsetMin({10, 20});
    frt->setOffsetMax({-30, -40});
    EXPECT_NEAR(frt->offsetMin().x, 10, kEps);
    EXPECT_NEAR(frt->offsetMax().y, -40, kEps);
    expectRect(ui().screenRect(*fill), 450, 300, 810, 440);  // 20 up from the bottom, 40 down from the top

    // The object's scale grows the rectangle about its pivot; its angle turns it.
    GameObject* icon = element(panel, "Icon", {40, 20}, {100, 0});
    // The pivot sits at (740, 360), 100 right of the panel's centre. The size doubles around it to
    // 80x40, which gives 700 to 780 and 340 to 380.
    icon->setLocalScale({2, 2, 1});
    expectRect(ui().screenRect(*icon), 700, 340, 780, 380);
    panel->setLocalScale({0.5f, 0.5f, 1});  // the parent's scale reaches the children too
    // The parent's scale shortens the offset as well as the size: the centre moves to 640 + 50 =
    // 690, and the size is 40x20.
    expectRect(ui().screenRect(*icon), 670, 350, 710, 370);
    panel->setLocalScale({1, 1, 1});
    icon->setLocalAngle(90);
    // A quarter turn swaps the extents of the 80x40 rectangle. The result is the axis-aligned box
    // around the turned element, here 40 wide and 80 high about (740, 360).
    expectRect(ui().screenRect(*icon), 720, 320, 760, 400);

    // Screen to local: the pivot is the origin, y up; the turn is undone.
    auto local = ui().screenToLocal(*icon, {740, 330});
    ASSERT_TRUE(local);
    EXPECT_NEAR(local->x, 15, kEps);
    EXPECT_NEAR(local->y, 0, kEps);

    // Without a canvas above it there is no scale or screen to lay out against: the conversion
    // yields no value and the rectangle is the default one.
    GameObject* loose = engine().scene().create("NotInACanvas");
    loose->addComponent<RectTransform>();
    EXPECT_FALSE(ui().screenToLocal(*loose, {0, 0}));
    EXPECT_EQ(ui().screenRect(*loose), Aabb2{});
}

TEST_F(UiTest, NativeSizeComesFromTheSpritePixels) {
    GameObject* c = canvas("Canvas");
    auto* im = image(c, "Img", {10, 10})->getComponent<Image>();
    auto s = std::make_shared<Sprite>();
    s->rectW = 300;
    s->rectH = 150;
    im->sprite = s;
    // Writes to the sizeDelta of the RectTransform on the same object, replacing the 10x10 set
    // when the image was made.
    im->setNativeSize();
    EXPECT_EQ(im->gameObject()->getComponent<RectTransform>()->sizeDelta, (Vec2{300, 150}));
    auto whole = std::make_shared<Sprite>();  // no sub-rectangle: size in units times pixels per unit
    whole->size = {2.5f, 1};
    whole->pixelsPerUnit = 100;
    im->sprite = whole;
    // 2.5 units * 100 pixels per unit = 250, and 1 * 100 = 100. nativeSize reports this without
    // resizing the element.
    EXPECT_EQ(im->nativeSize(), (Vec2{250, 100}));
    // The setter clamps, so the value read back is 1 and not 1.5.
    im->setFillAmount(1.5f);
    EXPECT_EQ(im->fillAmount(), 1);
}

TEST_F(UiTest, ComponentsLoadFromContent) {
    // Builds a detached template: its components can be read at once, but it needs instantiating
    // before it has a place on the screen.
    auto tree = engine().resources().build(nlohmann::json::parse(R"({
        "name": "Hud",
        "components": [
            {"type": "Canvas", "renderMode": "screenSpaceCamera", "sortingOrder": 4},
            {"type": "CanvasScaler", "referenceResolution": [1440, 720], "matchWidthOrHeight": 1}
        ],
        "children": [
            {"name": "Bar", "components": [
                {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                 "anchoredPosition": [0, -5], "sizeDelta": [-20, 30]},
                {"type": "Image", "imageType": "filled", "fillMethod": "horizontal", "fillAmount": 0.25,
                 "raycastTarget": false}
            ]},
            {"name": "Title", "components": [
                {"type": "Text", "text": "Hi", "font": "Rounded", "fontSize": 40, "fontStyle": "boldItalic",
                 "alignment": "MiddleCenter"}
            ]}
        ]
    })"));
    auto* cv = tree->getComponent<Canvas>();
    EXPECT_EQ(cv->renderMode, RenderMode::ScreenSpaceCamera);
    EXPECT_EQ(cv->sortingOrder, 4);
    EXPECT_EQ(tree->getComponent<CanvasScaler>()->referenceResolution, (Vec2{1440, 720}));
    auto* bar = tree->find("Bar")->getComponent<Image>();
    // The content key is "imageType" because "type" already names the component.
    EXPECT_EQ(bar->type, ImageType::Filled);
    EXPECT_EQ(bar->fillMethod, FillMethod::Horizontal);
    EXPECT_EQ(bar->fillAmount(), 0.25f);
    EXPECT_FALSE(bar->raycastTarget);
    auto* title = tree->find("Title")->getComponent<Text>();
    EXPECT_EQ(title->text, "Hi");
    EXPECT_EQ(title->font, "Rounded");
    EXPECT_EQ(title->fontSize, 40);
    EXPECT_EQ(title->fontStyle, FontStyle::BoldItalic);
    EXPECT_EQ(title->alignment, TextAnchor::MiddleCenter);

    // Matching height on a 1280x720 screen: scale 1; the bar spans the top less 10 px a side.
    GameObject* hud = engine().scene().instantiate(*tree);
    // The anchors span the parent's width, so sizeDelta.x is added to it: 1280 - 20 = 1260,
    // centred from 10 to 1270. With its pivot on the top edge the bar starts 5 px down and is 30
    // high. Matching width would have scaled by 1280 / 1440 instead.
    expectRect(ui().screenRect(*hud->find("Bar")), 10, 5, 1270, 35);
}

// ---------------------------------------------------------------- raycast

TEST_F(UiTest, RaycastListsTopmostFirst) {
    GameObject* a = canvas("A", 0);
    image(a, "BG", {1280, 720});
    GameObject* panel = image(a, "Panel", {400, 400});
    image(panel, "Icon", {100, 100});
    GameObject* later = image(a, "Later", {50, 50});
    GameObject* b = canvas("B", 5);
    image(b, "Popup", {200, 200});
    Vec2 centre{640, 360};

    // Canvas order decides first. Within a canvas, objects stack in hierarchy order, children over
    // their parent and later siblings over earlier ones with their children, so Later lies above
    // Icon.
    EXPECT_EQ(hitNames(centre), (std::vector<std::string>{"Popup", "Later", "Icon", "Panel", "BG"}));
    // Panel covers y from 160 to 560, while Popup starts at 260 and Icon at 310, so this point
    // misses both.
    EXPECT_EQ(hitNames({640, 200}), (std::vector<std::string>{"Panel", "BG"}));
    EXPECT_EQ(hitNames({10, 10}), (std::vector<std::string>{"BG"}));
    EXPECT_TRUE(hitNames({-1, 10}).empty());

    // A lower order sends the popup under everything of A.
    b->getComponent<Canvas>()->sortingOrder = -1;
    EXPECT_EQ(hitNames(centre), (std::vector<std::string>{"Later", "Icon", "Panel", "BG", "Popup"}));

    // Inactive objects, disabled graphics, non-targets and switched-off canvases are not hit.
    later->setActive(false);
    panel->find("Icon")->getComponent<Image>()->setEnabled(false);
    panel->getComponent<Image>()->raycastTarget = false;
    b->getComponent<Canvas>()->setEnabled(false);
    EXPECT_EQ(hitNames(centre), (std::vector<std::string>{"BG"}));
    // Switching off the canvas object takes its still active child BG with it.
    a->setActive(false);
    EXPECT_TRUE(hitNames(centre).empty());
}

TEST_F(UiTest, OverlayCanvasesAreAboveCameraCanvasesAndNestedOnesCanOverride) {
    // An order of 100 does not help the camera canvas: the render mode is compared before the
    // order, so it stays below the overlay canvas of order 0.
    GameObject* world = canvas("World", 100, RenderMode::ScreenSpaceCamera);
    image(world, "WorldImg", {100, 100});
    GameObject* hud = canvas("Hud", 0);
    GameObject* inner = element(hud, "Inner", {300, 300});
    image(inner, "InnerImg", {100, 100});
    image(hud, "HudImg", {100, 100});
    EXPECT_EQ(hitNames({640, 360}), (std::vector<std::string>{"HudImg", "InnerImg", "WorldImg"}));

    auto* nested = inner->addComponent<Canvas>();
    // Has no effect until overrideSorting is set. Until then the nested canvas stacks by its place
    // in the hierarchy, and HudImg, the later sibling, stays on top.
    nested->sortingOrder = 3;
    EXPECT_EQ(hitNames({640, 360}), (std::vector<std::string>{"HudImg", "InnerImg", "WorldImg"}));
    nested->overrideSorting = true;
    EXPECT_EQ(hitNames({640, 360}), (std::vector<std::string>{"InnerImg", "HudImg", "WorldImg"}));
}

TEST_F(UiTest, TextIsHitAndMasksClip) {
    GameObject* c = canvas("Canvas");
    GameObject* viewport = element(c, "Viewport", {200, 200});
    viewport->addComponent<RectMask>();
    GameObject* label = element(viewport, "Label", {600, 50});
    label->addComponent<Text>()->text = "hello";
    EXPECT_EQ(hitNames({640, 360}), (std::vector<std::string>{"Label"}));
    EXPECT_TRUE(hitNames({800, 360}).empty());  // on the label, outside the mask
    auto draw = ui().drawList();
    // Canvas and viewport carry no graphic, so the label is the one item to draw.
    ASSERT_EQ(draw.size(), 1u);
    ASSERT_TRUE(draw[0].clip);
    expectRect(*draw[0].clip, 540, 260, 740, 460);
    // The bounds keep the label's full 600 px width. Clipping travels beside them as a separate
    // rectangle, so code that uses the bounds must apply the clip too.
    expectRect(draw[0].bounds, 340, 335, 940, 385);
}

// ---------------------------------------------------------------- buttons and pointer events

class ButtonTest : public UiTest {
  public:
    ButtonTest() {
        root = canvas("Canvas");
        image(root, "BG", {1280, 720});
        btnObj = image(root, "Btn", {200, 100});
        button = btnObj->addComponent<Button>();
        button->addListener([this] { ++clicks; });
    }
    // The frame after each half makes the press and the release arrive separately, each with its
    // own position.
    void tap(Vec2 down, Vec2 up) {
        input().mouseDown(0, down);
        frame();
        input().mouseUp(0, up);
        frame();
    }
    GameObject* root;
    GameObject* btnObj;
    Button* button;
    int clicks = 0;
    // The button covers 540 to 740 by 310 to 410, so the first point is its centre, and the second
    // hits nothing but the background.
    const Vec2 on{640, 360}, off{100, 100};
};

TEST_F(ButtonTest, PressAndReleaseOnTheSameButtonClicks) {
    tap(on, on);
    EXPECT_EQ(clicks, 1);
    tap(on, off);  // slid off
    tap(off, on);  // slid on
    EXPECT_EQ(clicks, 1);

    // Pressed and released before one frame: still a click, over two frames.
    input().mouseDown(0, on);
    input().mouseUp(0, on);
    frame();
    EXPECT_EQ(clicks, 1);
    frame();
    EXPECT_EQ(clicks, 2);

    // A finger works the same way.
    input().touchDown(4, on);
    frame();
    // Still over the button at x = 670, and nothing in this scene takes drags, so the release
    // counts as a click.
    input().touchMove(4, on + Vec2{30, 0});
    frame();
    input().touchUp(4);
    frame();
    EXPECT_EQ(clicks, 3);
    input().touchDown(4, on);
    // A cancelled touch ends the press without a click. Two frames run so that a delayed release
    // would show up here as well.
    input().touchCancel(4);
    frame();
    frame();
    EXPECT_EQ(clicks, 3);
}

TEST_F(ButtonTest, NoClickWhenNotInteractableInactiveOrCovered) {
    button->interactable = false;
    tap(on, on);
    EXPECT_EQ(clicks, 0);
    button->interactable = true;

    // Made inactive between press and release.
    input().mouseDown(0, on);
    frame();
    btnObj->setActive(false);
    input().mouseUp(0, on);
    frame();
    // With the button inactive a whole new tap lands on the background and must not reach the
    // listener either.
    tap(on, on);
    EXPECT_EQ(clicks, 0);
    btnObj->setActive(true);

    // A popup on a higher canvas takes the pointer.
    GameObject* top = canvas("Top", 1);
    // The veil has no handler. Being the topmost hit is enough to keep the press from the canvas
    // below.
    image(top, "Veil", {1280, 720});
    tap(on, on);
    EXPECT_EQ(clicks, 0);
    top->setActive(false);
    tap(on, on);
    EXPECT_EQ(clicks, 1);
    button->click();  // from code, whatever the pointer
    EXPECT_EQ(clicks, 2);
}

TEST_F(ButtonTest, EventsReachTheNearestHandlerOfEachKind) {
    // A button inside a scroll-like parent that takes drags; the image over the button has no
    // handler, so everything passes up from it.
    auto* scroller = root->addComponent<Probe>();
    scroller->handles = {PointerEventType::BeginDrag, PointerEventType::Drag, PointerEventType::EndDrag};
    GameObject* label = image(btnObj, "Label", {50, 50});
    auto* trigger = btnObj->addComponent<EventTrigger>();
    int downs = 0;
    trigger->addListener(PointerEventType::PointerDown, [&](const PointerEvent& e) {
        ++downs;
        // The event names the object under the pointer, not the one whose handler runs: the
        // trigger sits on the button, the hit is its label.
        EXPECT_EQ(e.hit, label);
        EXPECT_EQ(e.pressPosition, on);
    });

    input().mouseDown(0, on);
    frame();
    EXPECT_EQ(downs, 1);
    input().mouseMove(on + Vec2{5, 0});  // under the drag threshold
    frame();
    input().mouseUp(0, on + Vec2{5, 0});
    frame();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(scroller->got.empty());

    // Past the threshold the press becomes a drag of the parent and clicks no more.
    input().mouseDown(0, on);
    frame();
    input().mouseMove(on + Vec2{40, 0});
    frame();
    input().mouseMove(on + Vec2{50, 0});
    frame();
    input().mouseUp(0, on + Vec2{50, 0});
    frame();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(downs, 2);
    // The frame that crosses the threshold sends both beginDrag and a first drag. The second move
    // adds another drag, and the release, at an unchanged position, adds just endDrag.
    EXPECT_EQ(scroller->got, (std::vector<std::string>{"beginDrag", "drag", "drag", "endDrag"}));
}

TEST_F(ButtonTest, ContentBindsClicksToMethodsAndCopiesKeepTheirOwnTargets) {
    // Registered with an empty loader: the component has no settings, but content cannot create it
    // before its type is known. This and the action have to come before the build below.
    engine().resources().registry().add<Counter>([](Component&, const nlohmann::json&, LoadContext&) {});
    ui().actions().add<Counter>("Add",
                                [](Counter& c, const nlohmann::json& arg) { c.total += arg.get<int>(); });

    // Targets are looked up from the root of the tree, not from the button: "." is Popup, which
    // holds the Counter. The last entry names a component that Panel lacks, so it does nothing.
    auto tree = engine().resources().build(nlohmann::json::parse(R"({
        "name": "Popup",
        "components": [{"type": "Canvas", "sortingOrder": 2}, {"type": "Counter"}],
        "children": [
            {"name": "Panel", "components": [{"type": "RectTransform", "sizeDelta": [50, 50]}]},
            {"name": "Close", "components": [
                {"type": "RectTransform", "sizeDelta": [100, 100]},
                {"type": "Image", "color": [1, 0, 0, 0.5]},
                {"type": "Button", "onClick": [
                    {"target": ".", "component": "Counter", "method": "Add", "arg": 2},
                    {"target": "Panel", "component": "GameObject", "method": "SetActive", "arg": false},
                    {"target": "Panel", "component": "Counter", "method": "Add", "arg": 1}
                ]}
            ]}
        ]
    })"));
    ASSERT_TRUE(tree);
    auto* img = tree->find("Close")->getComponent<Image>();
    EXPECT_EQ(img->color(), (Color{1, 0, 0, 0.5f}));

    GameObject* first = engine().scene().instantiate(*tree);
    tap(on, on);
    // The total is 2 and not 3, as the entry without a matching component adds nothing, and it
    // does not stop the others.
    EXPECT_EQ(first->getComponent<Counter>()->total, 2);
    EXPECT_FALSE(first->find("Panel")->activeSelf());
    EXPECT_EQ(clicks, 0);  // the popup covers the scene button

    // A second copy: its button acts on itself, not on the first copy.
    first->setActive(false);
    GameObject* second = engine().scene().instantiate(*tree);
    tap(on, on);
    EXPECT_EQ(second->getComponent<Counter>()->total, 2);
    EXPECT_EQ(first->getComponent<Counter>()->total, 2);
    EXPECT_FALSE(second->find("Panel")->activeSelf());
    EXPECT_TRUE(tree->find("Panel")->activeSelf());  // the template is untouched
}

}  // namespace
}  // namespace velmora
