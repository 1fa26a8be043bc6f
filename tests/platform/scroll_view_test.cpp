/*
 * Drives a paged horizontal scroll view with simulated touches and checks where its content comes
 * to rest. Touches are queued on the engine's Input and take effect in the frame that follows, so
 * the tests alternate input calls with frames and then read offset, page and settle reports. The
 * offset grows as the content moves left: a finger going left raises the offset and gives a
 * negative velocity. The scene is built by a static helper, so a test can also set up the same
 * view in an engine of its own.
 */
#include "platform/scroll_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/resources.h"
#include "platform/ui.h"

namespace velmora {
namespace {

// A 1280-wide paged view filling the middle of a 1280 x 720 screen, its content `extra` units
// wider than the viewport, with one button on the first page.
class ScrollViewTest : public ::testing::Test {
public:
    // An extra width of 3 * 1280 on top of the 1280 viewport makes four pages, at offsets 0, 1280,
    // 2560 and 3840.
    ScrollViewTest() : engine_(EngineConfig{}) { build(engine_, 3 * 1280); }

    // Pointers into the scene of the engine passed to build; use them only while that engine
    // lives.
    struct Parts {
        ScrollView* view = nullptr;
        RectTransform* content = nullptr;
        Button* button = nullptr;
    };

    static Parts build(Engine& e, float extra) {
        Scene& s = e.scene();
        GameObject* canvas = s.create("Canvas");
        canvas->addComponent<Canvas>();
        canvas->addComponent<CanvasScaler>();
        GameObject* viewObj = s.create("View", canvas);
        auto* vrt = viewObj->addComponent<RectTransform>();
        vrt->sizeDelta = {1280, 560};
        viewObj->addComponent<RectMask>();
        auto* hitArea = viewObj->addComponent<Image>();
        hitArea->setColor({1, 1, 1, 0});
        GameObject* contentObj = s.create("Content", viewObj);
        auto* crt = contentObj->addComponent<RectTransform>();
        // The anchors stretch the content across the view, so sizeDelta.x is width added to the
        // viewport's: 1280 + 3840 = 5120. With the pivot on the left edge, anchoredPosition.x is
        // how far that edge has moved, which is the negated offset.
        crt->anchorMin = {0, 0};
        crt->anchorMax = {1, 1};
        crt->pivot = {0, 0.5f};
        crt->sizeDelta = {extra, 0};
        GameObject* btnObj = s.create("Btn", contentObj);
        auto* brt = btnObj->addComponent<RectTransform>();
        // Anchored to the content's left edge, so the button moves with the content. At x 640 it
        // sits in the middle of the first page, under the point (640, 360) that the click test
        // touches.
        brt->anchorMin = brt->anchorMax = {0, 0.5f};
        brt->anchoredPosition = {640, 0};
        brt->sizeDelta = {236, 214};
        btnObj->addComponent<Image>();
        Parts p;
        p.button = btnObj->addComponent<Button>();
        p.view = viewObj->addComponent<ScrollView>();
        p.view->content = crt;
        p.view->pageWidth = 1280;
        p.content = crt;
        return p;
    }

    // Finds the view by its object name, so it relies on the constructor having built an object
    // called View.
    ScrollView& view() { return *engine_.scene().findByName("View")->getComponent<ScrollView>(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine_.frame();
    }
    // A finger drag by dx pixels in `steps` frames; held still `hold` frames before it lifts.
    void drag(float dx, int steps, int hold, Vec2 from = {900, 300}) {
        Input& in = engine_.input();
        in.touchDown(1, from);
        // The press gets a frame of its own, so the view sees the finger down before the first
        // move.
        frames(1);
        for (int i = 1; i <= steps; ++i) {
            in.touchMove(1, {from.x + dx * static_cast<float>(i) / static_cast<float>(steps), from.y});
            frames(1);
        }
        frames(hold);
        in.touchUp(1);
        frames(1);
    }

    Engine engine_;
};

TEST_F(ScrollViewTest, PagesAndNormalizedPositionFollowTheContentWidth) {
    ScrollView& v = view();
    EXPECT_FLOAT_EQ(v.viewportWidth(), 1280);
    EXPECT_FLOAT_EQ(v.scrollRange(), 3840);
    EXPECT_EQ(v.pageCount(), 4);

    // 2/3 of the 3840 range is 2560, the start of page 2. The fraction is not exact in a float,
    // hence the tolerances below.
    v.setHorizontalNormalizedPosition(2.0f / 3.0f);
    EXPECT_NEAR(v.offset(), 2560, 1e-2);
    EXPECT_EQ(v.currentPage(), 2);
    // The content moved left: its left edge sits 2560 units left of the viewport's.
    EXPECT_NEAR(v.content->anchoredPosition.x, -2560, 1e-2);
    EXPECT_NEAR(v.horizontalNormalizedPosition(), 2.0f / 3.0f, 1e-6);

    struct Case {
        float extra, pageWidth;
        int pages;
        float lastPageOffset;
    };
    // The page count is the range divided by the page width, rounded up, plus one. For 3000 that
    // is 2.34, so 3 + 1 = 4 pages, and the last one stops at 3000 instead of 3840 because the
    // content ends there. A page width of 0 turns paging off and leaves a single page at offset 0.
    for (Case c :
         {Case{0, 1280, 1, 0}, Case{1280, 1280, 2, 1280}, Case{3000, 1280, 4, 3000}, Case{3840, 0, 1, 0}}) {
        v.content->sizeDelta.x = c.extra;
        v.pageWidth = c.pageWidth;
        EXPECT_EQ(v.pageCount(), c.pages) << c.extra;
        // Page 99 does not exist, so this reads the offset of the last page.
        EXPECT_FLOAT_EQ(v.pageOffset(99), c.lastPageOffset) << c.extra;
    }
    v.content->sizeDelta.x = 0;
    EXPECT_FLOAT_EQ(v.horizontalNormalizedPosition(), 0) << "nothing to scroll reads 0";
}

TEST_F(ScrollViewTest, SlowDragsSettleOnTheNearestPage) {
    ScrollView& v = view();
    std::vector<int> settled;
    v.onSettled.push_back([&](int p) { settled.push_back(p); });

    // Less than half a page, finger held before lifting: back to page 0, eased over frames.
    drag(-500, 20, 30);
    EXPECT_GT(v.offset(), 300) << "no glide left after the finger rested";
    frames(3);
    float early = v.offset();
    EXPECT_GT(early, 0);
    EXPECT_LT(early, 500);
    frames(20);
    EXPECT_FLOAT_EQ(v.offset(), 0);
    // Settling back on the page the drag began from is reported too.
    EXPECT_EQ(settled, std::vector<int>{0});

    // More than half a page: page 1, exactly.
    drag(-800, 20, 30);
    frames(30);
    // 800 is past the halfway mark of 640, so page 1 is the nearest.
    EXPECT_FLOAT_EQ(v.offset(), 1280);
    EXPECT_EQ(v.currentPage(), 1);
    EXPECT_EQ(settled, (std::vector<int>{0, 1}));
    EXPECT_FALSE(v.isMoving());
}

TEST_F(ScrollViewTest, AFlickGlidesOnAfterTheReleaseAndSnapsToTheNextPage) {
    ScrollView& v = view();
    // 100 pixels a frame with no hold, about 6000 a second at 60 frames a second. The 300 pixels
    // dragged are less than half a page, so reaching page 1 takes the glide.
    drag(-300, 3, 0);
    float atRelease = v.offset();
    EXPECT_TRUE(v.isMoving());
    EXPECT_LT(v.velocity(), -1000) << "content moving left";
    frames(5);
    EXPECT_GT(v.offset(), atRelease + 50) << "the glide carries on";
    frames(120);
    EXPECT_FLOAT_EQ(v.offset(), 1280);

    // Without inertia the same flick ends where the finger let go: short of half a page.
    v.scrollToPage(0, 0);
    v.inertia = false;
    drag(-300, 3, 0);
    frames(120);
    EXPECT_FLOAT_EQ(v.offset(), 0);
}

TEST_F(ScrollViewTest, TheSameInputGivesTheSameMotion) {
    // Each run has its own engine, so no state carries over from the first to the second. The 360
    // units dragged fall short of half a page, which means the recorded offsets cover both the
    // glide and the snap.
    auto run = [](std::vector<float>& out) {
        Engine e{EngineConfig{}};
        Parts p = build(e, 3 * 1280);
        Input& in = e.input();
        in.touchDown(3, {1000, 300});
        e.frame();
        for (int i = 1; i <= 4; ++i) {
            in.touchMove(3, {1000 - 90.0f * static_cast<float>(i), 300});
            e.frame();
        }
        in.touchUp(3);
        for (int i = 0; i < 120; ++i) {
            e.frame();
            out.push_back(p.view->offset());
        }
    };
    std::vector<float> a, b;
    run(a);
    run(b);
    // Exact float equality over all 120 frames, with no tolerance: the motion may depend on input
    // and frame steps alone, not on the wall clock.
    EXPECT_EQ(a, b);
    EXPECT_FLOAT_EQ(a.back(), 1280);
}

TEST_F(ScrollViewTest, DragsPastTheEndsMeetResistanceAndComeBack) {
    ScrollView& v = view();
    Input& in = engine_.input();
    in.touchDown(1, {300, 300});
    frames(1);
    in.touchMove(1, {700, 300});
    frames(1);
    // 400 units past the left end show as 400 * 0.5 * 1280 / 1680.
    EXPECT_NEAR(v.offset(), -400.0f * 0.5f * 1280.0f / 1680.0f, 1e-2);
    in.touchUp(1);
    frames(30);
    EXPECT_FLOAT_EQ(v.offset(), 0);

    // Clamped: the last page does not move further.
    v.scrollToPage(3, 0);
    v.elastic = false;
    drag(-400, 4, 0);
    // 3840 is the last page's offset, 3 * 1280; with elastic off the pull adds nothing to it, even
    // in the frames right after the drag.
    EXPECT_FLOAT_EQ(v.offset(), 3840);
    frames(30);
    EXPECT_FLOAT_EQ(v.offset(), 3840);
}

TEST_F(ScrollViewTest, ScrollToPageEasesOverItsDuration) {
    ScrollView& v = view();
    std::vector<int> settled;
    v.onSettled.push_back([&](int p) { settled.push_back(p); });
    v.scrollToPage(3, 0.5f);
    frames(15);  // a quarter second
    EXPECT_GT(v.offset(), 1920) << "ease-out: more than half the way at half the time";
    EXPECT_LT(v.offset(), 3840);
    EXPECT_TRUE(settled.empty());
    // 31 frames in total, one more than the 30 that 0.5 s takes.
    frames(16);
    EXPECT_FLOAT_EQ(v.offset(), 3840);
    EXPECT_EQ(settled, std::vector<int>{3});

    v.scrollToPage(-5, 0);  // clamped to the first page, at once
    EXPECT_FLOAT_EQ(v.offset(), 0);
    // A jump with duration 0 reports its page before the call returns, without waiting for a
    // frame.
    EXPECT_EQ(settled, (std::vector<int>{3, 0}));
}

TEST_F(ScrollViewTest, ATouchCatchesTheMotionAndItsReleaseSettlesOnAPage) {
    ScrollView& v = view();
    std::vector<int> settled;
    v.onSettled.push_back([&](int p) { settled.push_back(p); });
    v.scrollToPage(2, 1.0f);
    frames(10);
    Input& in = engine_.input();
    in.touchDown(1, {100, 150});  // the view's own area, off the button
    frames(1);
    float caught = v.offset();
    // 640 and 1920 are the edges of the range in which page 1 is nearest, 1280 plus or minus half
    // a page. Caught between them, the view must settle on page 1 and not on page 2, where the
    // scroll was heading.
    EXPECT_GT(caught, 640);
    EXPECT_LT(caught, 1920);
    frames(5);
    EXPECT_FLOAT_EQ(v.offset(), caught);
    EXPECT_FALSE(v.isMoving());
    in.touchUp(1);
    frames(30);
    EXPECT_FLOAT_EQ(v.offset(), 1280) << "the page nearest to where it was caught";
    // The interrupted scroll to page 2 left no report of its own.
    EXPECT_EQ(settled, std::vector<int>{1});

    in.touchDown(1, {100, 150});  // a tap on a view at rest reports nothing
    frames(1);
    in.touchUp(1);
    frames(2);
    EXPECT_EQ(settled, std::vector<int>{1});
}

TEST_F(ScrollViewTest, ButtonsInTheContentClickOnATapButNotOnADrag) {
    auto* btn = engine_.scene().findByName("Btn")->getComponent<Button>();
    int clicks = 0;
    btn->addListener([&] { ++clicks; });
    Input& in = engine_.input();
    in.touchDown(1, {640, 360});
    frames(1);
    in.touchUp(1);
    frames(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_FLOAT_EQ(view().offset(), 0);

    // 700 is more than half a page, so the same gesture that must not click also has to turn the
    // page.
    drag(-700, 10, 20, {640, 360});  // starts on the button
    EXPECT_EQ(clicks, 1);
    frames(30);
    EXPECT_FLOAT_EQ(view().offset(), 1280);
}

TEST_F(ScrollViewTest, LoadsFromContentWithPageDots) {
    // A separate engine, so the loaded tree does not share a scene with the view the fixture
    // built.
    Engine e{EngineConfig{}};
    auto tree = e.resources().build(nlohmann::json::parse(R"({
      "name": "Canvas", "components": [{"type": "Canvas"}, {"type": "CanvasScaler"}],
      "children": [
        {"name": "View", "components": [
           {"type": "RectTransform", "sizeDelta": [1280, 560]},
           {"type": "ScrollView", "content": "View/Content", "pageWidth": 1280, "snapDuration": 0.1}],
         "children": [{"name": "Content", "components": [
           {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0, 0.5],
            "offsetMin": [0, 0], "offsetMax": [2560, 0]}]}]},
        {"name": "Dots", "components": [{"type": "PageIndicator", "scrollView": "View",
            "dots": ["Dots/D0", "Dots/D1", "Dots/D2", "Dots/D3"]}],
         "children": [
           {"name": "D0", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
           {"name": "D1", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
           {"name": "D2", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
           {"name": "D3", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]}]
    })"));
    // The scene takes over the tree and hands back its root. Paths given to find start below that
    // root, so they leave out Canvas.
    GameObject* root = e.scene().adopt(std::move(tree));
    auto* v = root->find("View")->getComponent<ScrollView>();
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->snapDuration, 0.1f);
    // Stretched anchors with offsetMax 2560 make the content 1280 + 2560 = 3840 wide, which is
    // three pages.
    EXPECT_EQ(v->pageCount(), 3);
    v->scrollToPage(1, 0);
    // The jump is immediate, but the dots are updated in a frame.
    e.frame();
    auto* dots = root->find("Dots")->getComponent<PageIndicator>();
    EXPECT_TRUE(root->find("Dots/D2")->activeSelf());
    EXPECT_FALSE(root->find("Dots/D3")->activeSelf()) << "three pages, three dots";
    EXPECT_EQ(root->find("Dots/D1")->getComponent<Image>()->color(), dots->activeColor);
    EXPECT_EQ(root->find("Dots/D0")->getComponent<Image>()->color(), dots->idleColor);
}

}  // namespace
}  // namespace velmora
