// The daily task bar on the real daily screen: its steps and fill for 0 to 3 solved puzzles of
// today's set, the next-daily button once all three are solved, and the gift box opened once the
// gift is given (GIFT_READY), also when the screen is built again with it open.
#include <string>

#include <gtest/gtest.h>

#include "flow/flow_fixture.h"
#include "home/chapter_screen.h"
#include "platform/prefs.h"
#include "platform/skeleton.h"
#include "platform/ui.h"
#include "rewards/daily_task_bar.h"
#include "state/global_var_define.h"

namespace velmora::test {
namespace {

using GVD = GlobalVarDefine;
constexpr int kDailyIndex = 11;
const std::string kBar = "Canvas/DailyLvScreen/TaskBar";
const std::string kNext = "Canvas/DailyLvScreen/Countdown/BtnNextDaily";

struct DailyGame : Flow {
    DailyTaskBar& bar() { return *at(kBar)->getComponent<DailyTaskBar>(); }
    // The chapter screen's daily button: today's set drawn, the daily screen shown.
    void openDaily() {
        at("Canvas/DailyLvScreen")->setActive(false);
        ChapterScreen::find(e())->DailyPressed();
        g.frames(1);
    }
    void solve(int n) {
        for (int i = 0; i < 3; ++i)
            g.prefs().setInt(levelStateKeyOf(kDailyIndex, GlobalVar::lvdaily[static_cast<std::size_t>(i)]),
                             i < n ? 2 : 1);
    }
    float fill() { return bar().imgTaskBar->fillAmount(); }
};

TEST(DailyTaskBar, StepsFillAndTheNextButtonFollowTheSolvedCount) {
    struct Case {
        int solved;
        bool step2, step3, next;
    };
    DailyGame f;
    f.openDaily();
    for (const Case& c :
         {Case{0, false, false, false}, Case{1, true, false, false}, Case{2, true, true, false},
          Case{3, true, true, true}, Case{1, true, false, false}}) {
        SCOPED_TRACE(c.solved);
        f.solve(c.solved);
        f.openDaily();
        f.g.seconds(0.5);  // the next button's tweens end
        EXPECT_TRUE(f.shown(kBar + "/Step1"));
        EXPECT_EQ(f.shown(kBar + "/Step2"), c.step2);
        EXPECT_EQ(f.shown(kBar + "/Step3"), c.step3);
        EXPECT_NEAR(f.fill(), c.solved / 3.0f, 1e-6);
        EXPECT_EQ(f.shown(kNext), c.next);
        EXPECT_FALSE(f.bar().btnGiftBox->interactable);
    }
    // One redraw with none solved leaves the hidden button hidden.
    f.solve(0);
    f.bar().UpdateTaskBar();
    EXPECT_FALSE(f.shown(kNext));
}

TEST(DailyTaskBar, TheThirdSolvedPuzzleGivesTheGiftAndTheBoxShowsOpen) {
    DailyGame f;
    f.openDaily();
    EXPECT_TRUE(f.shown(kBar + "/BtnGiftBox/GiftClosed"));
    EXPECT_FALSE(f.shown(kBar + "/BtnGiftBox/GiftOpen"));
    EXPECT_EQ(f.bar().skeletonAnimationGift->currentAnimation(), "gif_off");

    f.solve(3);
    f.openDaily();
    EXPECT_TRUE(f.g.prefs().hasKey(GVD::GIFT_READY)) << "the screen gives today's gift";
    EXPECT_TRUE(f.shown(kBar + "/BtnGiftBox/GiftOpen"));
    EXPECT_FALSE(f.shown(kBar + "/BtnGiftBox/GiftClosed"));
    EXPECT_FLOAT_EQ(f.fill(), 1.0f);
    EXPECT_TRUE(f.shown(kNext));

    // A new set bought by ad (drawn on the open screen) closes the box and hides the button.
    f.e().scene().findPath("Main/" + kNext)->getComponent<Button>()->click();
    ASSERT_EQ(f.g.ads().waiting(), 1u);
    f.g.ads().answer(AdOutcome::Completed);
    f.g.seconds(0.5);
    EXPECT_FALSE(f.g.prefs().hasKey(GVD::GIFT_READY));
    EXPECT_TRUE(f.shown(kBar + "/BtnGiftBox/GiftClosed"));
    EXPECT_FALSE(f.shown(kBar + "/BtnGiftBox/GiftOpen"));
    EXPECT_FLOAT_EQ(f.fill(), 0.0f);
    EXPECT_FALSE(f.shown(kNext));
}

}  // namespace
}  // namespace velmora::test
