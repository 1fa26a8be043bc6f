// The carousel's scroll position: a scroll onto a cell over a duration, drags that snap onto the
// nearest cell (slow) or glide on first (a flick), the ends, and the scrubbed animator state that
// places a cell by its normalized time.
#include "platform/scroll_position_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace velmora {
namespace {

// Builds a row of ten cells, 200 units wide, so positions run from 0 to 9 and a finger moving 200
// pixels left adds one. The callbacks append each reported position and selection to the vectors,
// which the tests read back afterwards.
class ScrollPositionTest : public ::testing::Test {
public:
    ScrollPositionTest() : engine_(EngineConfig{}) {
        Scene& s = engine_.scene();
        GameObject* canvas = s.create("Canvas");
        canvas->addComponent<Canvas>();
        canvas->addComponent<CanvasScaler>();
        GameObject* row = s.create("Row", canvas);
        row->addComponent<RectTransform>()->sizeDelta = {1280, 300};
        row->addComponent<Image>()->setColor({1, 1, 1, 0});
        c_ = row->addComponent<ScrollPositionController>();
        c_->cellWidth = 200;
        c_->SetTotalCount(10);
        c_->onUpdatePosition = [this](float p) { positions_.push_back(p); };
        c_->onSelectionChanged = [this](int i) { selected_.push_back(i); };
        // One frame runs here so that a test starts with components that have already been through
        // an engine update.
        engine_.frame();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine_.frame();
    }
    // Moves a finger by dx pixels in equal steps, one frame per step, so its speed follows from dx
    // / steps. Frames held still let that speed die away before the lift; with hold 0 the release
    // is a flick. The last frame lets the controller act on the release.
    void drag(float dx, int steps, int hold) {
        Input& in = engine_.input();
        const Vec2 from{900, 360};
        in.touchDown(1, from);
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
    ScrollPositionController* c_ = nullptr;
    std::vector<float> positions_;
    std::vector<int> selected_;
};

TEST_F(ScrollPositionTest, ScrollToReachesTheCellAtTheEndOfItsDurationAndReportsNoSelection) {
    c_->ScrollTo(4, 0.4f);
    engine_.advance(0.2);
    EXPECT_GT(c_->position(), 2.0f) << "eased out: more than half the way at half the time";
    EXPECT_LT(c_->position(), 4.0f);
    // 0.2 + 0.21 s takes the clock just past the 0.4 s duration.
    engine_.advance(0.21);
    EXPECT_FLOAT_EQ(c_->position(), 4.0f);
    EXPECT_FALSE(c_->isMoving());
    EXPECT_FLOAT_EQ(positions_.back(), 4.0f);
    EXPECT_TRUE(selected_.empty());
    // A duration of 0 applies at once, without a frame. Index 25 is clamped to the last cell, 10 -
    // 1 = 9.
    c_->ScrollTo(25, 0);
    EXPECT_FLOAT_EQ(c_->position(), 9.0f) << "kept inside the cells";
    c_->ScrollTo(-3, 0);
    EXPECT_FLOAT_EQ(c_->position(), 0.0f);
}

TEST_F(ScrollPositionTest, ASlowDragSnapsOntoTheNearestCellAndReportsIt) {
    c_->JumpTo(3);
    drag(-260, 20, 20);  // 1.3 cells, held still before the release
    engine_.advance(1);
    // 3 + 260 / 200 = 4.3, which rounds to cell 4.
    EXPECT_FLOAT_EQ(c_->position(), 4.0f);
    ASSERT_EQ(selected_.size(), 1u);
    EXPECT_EQ(selected_.back(), 4);
    drag(80, 10, 20);  // 0.4 of a cell back: not enough to leave the cell
    engine_.advance(1);
    // 4 - 80 / 200 = 3.6, which rounds back to 4.
    EXPECT_FLOAT_EQ(c_->position(), 4.0f);
}

TEST_F(ScrollPositionTest, AFlickGlidesOnAndPastTheEndComesBackInside) {
    c_->JumpTo(2);
    drag(-200, 4, 0);  // one cell, fast
    engine_.advance(3);
    EXPECT_GT(c_->position(), 3.0f) << "the glide carried it on";
    // Equal to its own rounding: the glide ended on a whole cell, whichever one that is.
    EXPECT_FLOAT_EQ(c_->position(), std::round(c_->position()));
    EXPECT_EQ(selected_.back(), static_cast<int>(c_->position()));
    // 4000 / 200 is 20 cells of travel, far past cell 9.
    drag(-4000, 8, 0);
    engine_.advance(3);
    EXPECT_FLOAT_EQ(c_->position(), 9.0f);
}

TEST(AnimatorScrub, AStatePlayedAtANormalizedTimeSamplesItsKeys) {
    Engine e(EngineConfig{});
    GameObject* canvas = e.scene().create("Canvas");
    canvas->addComponent<Canvas>();
    GameObject* o = e.scene().create("Cell", canvas);
    auto* rt = o->addComponent<RectTransform>();
    auto* a = o->addComponent<Animator>();
    // Three keys spread evenly over the times 0, 0.5 and 1. Time 0.75 lies halfway between the
    // last two, which gives x 50, y 5 and scale 0.75. Play applies the pose itself, as no frame
    // runs in this test.
    a->clips["scroll"] = {{{-100, 0}, {0, 10}, {100, 0}}, {0.5f, 1.0f, 0.5f}};
    a->Play(Animator::StringToHash("scroll"), -1, 0.75f);
    EXPECT_EQ(a->currentState(), "scroll");
    EXPECT_FLOAT_EQ(a->normalizedTime(), 0.75f);
    EXPECT_FLOAT_EQ(rt->anchoredPosition.x, 50.0f);
    EXPECT_FLOAT_EQ(rt->anchoredPosition.y, 5.0f);
    EXPECT_FLOAT_EQ(o->localScale().x, 0.75f);
    a->Play(Animator::StringToHash("scroll"), -1, 1.5f);
    EXPECT_FLOAT_EQ(rt->anchoredPosition.x, 100.0f) << "held at the last key";
    a->Play(Animator::StringToHash("nothing"), -1, 0.2f);
    EXPECT_EQ(a->currentState(), "scroll") << "an unknown state plays nothing";
    EXPECT_EQ(Animator::StringToHash("scroll"), Animator::StringToHash(std::string("scr") + "oll"));
}

}  // namespace
}  // namespace velmora
