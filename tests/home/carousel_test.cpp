// The chapter carousel at the top of the level selection, through the real main scene: it opens on
// the chapter being played, stays put for a chapter it has no cell for, selects a pressed cell,
// snaps a dragged row onto a cell whose name the label shows, and sends one "pictureroompressed"
// event at every enabling. Each cell sits where its "scroll" state puts it for its place in the row.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "flow/flow_fixture.h"
#include "home/chapter_screen.h"
#include "home/scroll_view_chapter.h"
#include "platform/animator.h"
#include "platform/scroll_position_controller.h"
#include "state/global_var_define.h"
#include "ui/scroll_view_manager.h"

namespace velmora::test {
namespace {

using GVD = GlobalVarDefine;
const std::string kCarousel = "Canvas/LevelSelect/ChapterCarousel";

struct Carousel : Flow {
    ScrollViewChapter& chapter() { return *at(kCarousel)->getComponent<ScrollViewChapter>(); }
    ScrollViewManager& view() { return *chapter().scrollView; }
    ScrollPositionController& position() { return *view().controller(); }
    std::string label() { return chapter().selectedItemInfo->text; }
    LevelScreen& levels() { return *at("Canvas/LevelSelect")->getComponent<LevelScreen>(); }
    void open(int chapterIndex) {
        at("Canvas/LevelSelect")->setActive(false);
        ChapterScreen::find(e())->OpenChapter(chapterIndex);
        g.frames(2);
    }
    int pressedEvents() {
        int n = 0;
        for (const auto& ev : e().analytics().events()) n += ev.name == "pictureroompressed";
        return n;
    }
    GameObject* cell(int i) { return at(kCarousel + "/Viewport/Cell" + std::to_string(i)); }
    void drag(float fromX, float toX) {
        Input& in = e().input();
        const float y = 72;
        in.touchDown(5, {fromX, y});
        g.frames(2);
        for (int i = 1; i <= 4; ++i) {
            in.touchMove(5, {fromX + (toX - fromX) * static_cast<float>(i) / 4, y});
            g.frames(1);
        }
        in.touchUp(5, Vec2{toX, y});
        g.frames(1);
    }
};

TEST(ChapterCarousel, OpensOnTheChapterBeingPlayedAndNamesIt) {
    Carousel f;
    f.g.prefs().setInt(GVD::CHAPTER_CURRENT_PLAYING, 3);
    f.open(3);
    EXPECT_EQ(f.view().selectedIndex(), 3);
    EXPECT_EQ(f.label(), "Template");
    f.g.seconds(0.5);
    EXPECT_FLOAT_EQ(f.position().position(), 3.0f) << "scrolled there in 0.4 s";
    // The selected cell sits in the middle at full size, its neighbours smaller to the sides.
    auto* rt3 = f.cell(3)->getComponent<RectTransform>();
    EXPECT_FLOAT_EQ(rt3->anchoredPosition.x, 0.0f);
    EXPECT_FLOAT_EQ(f.cell(3)->localScale().x, 1.0f);
    EXPECT_FLOAT_EQ(f.cell(4)->getComponent<RectTransform>()->anchoredPosition.x, 275.0f);
    EXPECT_FLOAT_EQ(f.cell(4)->localScale().x, 0.5f);
    EXPECT_FLOAT_EQ(f.cell(4)->getComponent<ScrollViewCell>()->currentPosition, 0.75f);
    EXPECT_FALSE(f.cell(9)->activeSelf()) << "far off the row";
}

TEST(ChapterCarousel, FirstShownForAPackItStartsOnTheFirstCell) {
    Carousel f;
    f.open(12);
    EXPECT_EQ(f.view().selectedIndex(), 0);
    EXPECT_EQ(f.label(), "Canvas");
}

TEST(ChapterCarousel, AChapterWithoutACellLeavesItWhereItIsBehindThePlainTitle) {
    Carousel f;
    f.open(2);
    ASSERT_EQ(f.view().selectedIndex(), 2);
    f.open(12);  // the animals pack
    EXPECT_EQ(f.g.prefs().getInt(GVD::CHAPTER_CURRENT_PLAYING), 12);
    EXPECT_EQ(f.view().selectedIndex(), 2);
    EXPECT_EQ(f.label(), "Paper");
    EXPECT_TRUE(f.shown("Canvas/LevelSelect/Title"));
    EXPECT_FALSE(f.shown(kCarousel + "/Viewport"));
    f.open(5);
    EXPECT_FALSE(f.shown("Canvas/LevelSelect/Title"));
    EXPECT_TRUE(f.shown(kCarousel + "/Viewport"));
    EXPECT_EQ(f.label(), "Shredding");
}

TEST(ChapterCarousel, APressedCellIsSelectedAndPressingTheSelectedOneChangesNothing) {
    Carousel f;
    f.open(0);
    f.g.seconds(0.5);
    int calls = 0;
    auto forward = f.view().onSelectedIndexChanged;
    f.view().OnSelectedIndexChanged([&](int i) {
        ++calls;
        forward(i);
    });
    f.tap(kCarousel + "/Viewport/Cell0");
    f.g.seconds(0.5);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(f.label(), "Canvas");
    f.tap(kCarousel + "/Viewport/Cell1");
    f.g.seconds(0.5);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(f.view().selectedIndex(), 1);
    EXPECT_EQ(f.label(), "Pencil");
    EXPECT_EQ(f.levels().currChapter, 1) << "the selection lists the chapter moved to";
    EXPECT_FLOAT_EQ(f.position().position(), 1.0f);
    // The arrows step one cell each way.
    f.tap(kCarousel + "/BtnNext");
    EXPECT_EQ(f.label(), "Paper");
    f.tap(kCarousel + "/BtnPrev");
    f.tap(kCarousel + "/BtnPrev");
    EXPECT_EQ(f.label(), "Canvas");
    EXPECT_EQ(calls, 4);
}

TEST(ChapterCarousel, ADraggedRowGlidesAndSnapsOntoACell) {
    Carousel f;
    f.open(0);
    f.g.seconds(0.5);
    // Pulled past the first cell it comes back to it.
    f.drag(400, 900);
    EXPECT_LT(f.position().position(), 0.0f);
    f.g.seconds(3);
    EXPECT_FLOAT_EQ(f.position().position(), 0.0f);
    EXPECT_EQ(f.label(), "Canvas");
    // About one and a half cells to the left, released while moving: it glides on and settles.
    f.drag(760, 260);
    EXPECT_TRUE(f.position().isMoving());
    f.g.seconds(2);
    EXPECT_FALSE(f.position().isMoving());
    const float p = f.position().position();
    EXPECT_FLOAT_EQ(p, std::round(p));
    EXPECT_GE(p, 2.0f) << "the glide carried it past the release";
    const int settled = static_cast<int>(p);
    EXPECT_EQ(f.view().selectedIndex(), settled);
    EXPECT_EQ(f.label(), std::string(ChapterCarouselName(settled)));
    EXPECT_EQ(f.levels().currChapter, settled);
}

TEST(ChapterCarousel, ACellHoldsItsPlaceInTheRowWhileStillAndWhenShownAgain) {
    Carousel f;
    f.open(0);
    f.tap(kCarousel + "/Viewport/Cell1");
    f.g.seconds(1);
    GameObject* cell = f.cell(2);
    auto* anim = cell->getComponent<Animator>();
    ASSERT_NE(anim, nullptr);
    const Vec3 placed = cell->position();
    const float time = anim->normalizedTime();
    f.g.seconds(1);
    EXPECT_EQ(anim->normalizedTime(), time) << "a still row does not play on";
    EXPECT_EQ(cell->position(), placed);
    f.at("Canvas/LevelSelect")->setActive(false);
    f.g.frames(1);
    f.at("Canvas/LevelSelect")->setActive(true);
    f.g.frames(2);
    EXPECT_EQ(anim->normalizedTime(), time);
    EXPECT_EQ(cell->position(), placed) << "shown again, the cell is where it was";
}

TEST(ChapterCarousel, EveryEnablingSendsOnePictureRoomEvent) {
    Carousel f;
    const int before = f.pressedEvents();
    f.open(0);
    EXPECT_EQ(f.pressedEvents(), before + 1);
    f.open(1);
    f.open(1);
    EXPECT_EQ(f.pressedEvents(), before + 3);
}

TEST(ChapterCarouselNames, OnlyTheTenChaptersHaveNames) {
    EXPECT_EQ(ChapterCarouselName(0), "Canvas");
    EXPECT_EQ(ChapterCarouselName(9), "Velmora Master");
    EXPECT_EQ(ChapterCarouselName(10), "");
    EXPECT_EQ(ChapterCarouselName(-1), "");
}

}  // namespace
}  // namespace velmora::test
