// Hints in the real main scene: the hint button pressed through the UI, the stand-in ad service
// answered as a player would, the counters and the hint frame read back from the scene.
#include <algorithm>
#include <string>

#include "support/game_fixture.h"

#include "economy/hint_amount.h"
#include "economy/hints.h"
#include "platform/audio.h"
#include "platform/ui.h"
#include "state/global_var_define.h"
#include "ui/ui_manager.h"

namespace velmora::test {
namespace {

// Presses the hint button, the hint offer and the suggest button in a running main scene and
// checks what each hint costs, when an ad is asked for and what the counters and the hint frame
// show. A test sets the stored hint count, starts a level with play() and then taps. A press with
// a hint in stock shows the frame after a few frames, while one with none leaves an ad waiting
// until the test answers it. Credits and counter texts are therefore read after frames have run.
constexpr const char* kButton = "Main/Canvas/PlayUI/BtnHint";
constexpr const char* kCounter = "Main/Canvas/PlayUI/BtnHint/ImageVideoHint";
constexpr const char* kOffer = "Main/Canvas/PanelHintOffer";

struct HintGame {
    // One frame runs before any test step, so the scene has started by the time a test looks up or
    // changes anything.
    HintGame() { g.frames(1); }

    Game g;

    // A missing path is reported here but null is still returned, and shown() and text()
    // dereference it; tap() checks for it first.
    GameObject* at(const std::string& path) {
        GameObject* o = g.e().scene().findPath(path);
        EXPECT_NE(o, nullptr) << path;
        return o;
    }
    // A finger down and up on the element through the UI raycast, then the frame that drains
    // the main-thread queue.
    void tap(const std::string& path) {
        // The assertions here leave only this helper, not the calling test, so a tap on a hidden
        // element is reported as a failure and the test carries on without the press.
        GameObject* o = at(path);
        ASSERT_NE(o, nullptr);
        ASSERT_TRUE(o->activeInHierarchy()) << path;
        Vec2 c = g.e().ui().screenRect(*o).center();
        g.e().input().touchDown(31, c);
        g.e().input().touchUp(31, c);
        g.frames(3);
    }
    int hints() { return g.prefs().getInt(GlobalVarDefine::HINT_AMOUNT); }
    void setHints(int n) { g.prefs().setInt(GlobalVarDefine::HINT_AMOUNT, n); }
    // The frame is the parent of the picture, and it is the parent that opens, closes and scales.
    GameObject* frame() { return g.pm().imageHint->parent(); }
    bool frameOpen() { return frame()->activeInHierarchy(); }
    int events(const std::string& name) {
        auto ev = g.e().analytics().events();
        return static_cast<int>(
            std::count_if(ev.begin(), ev.end(), [&](const auto& e) { return e.name == name; }));
    }
    // Counts one-shot plays alone, so another kind of audio event that carries the same clip name
    // doesn't add to the number.
    int oneShots(const std::string& clip) {
        const auto& ev = g.e().audio().events();
        return static_cast<int>(std::count_if(ev.begin(), ev.end(), [&](const AudioEvent& e) {
            return e.kind == AudioEventKind::OneShot && e.clip == clip;
        }));
    }
    // A level the catalogue has (chapter 1 ships its templates), else the cup sample standing in.
    void play(int chapter, int lv) {
        // The play screen is switched on before the level loads. Outside chapter 1 the cup
        // template is loaded under the given chapter and level numbers, so the rules that depend
        // on those numbers still apply.
        g.flow().SetGamePlayActive(true);
        if (chapter == 1)
            g.load(chapter, lv);
        else
            g.loadTemplateAs("Prefabs/samples/cup", chapter, lv);
        g.frames(2);  // the play screen's counters start
    }
    bool shown(const std::string& path) { return at(path)->activeInHierarchy(); }
    std::string text(const std::string& path) { return at(path)->getComponent<Text>()->text; }
};

TEST(Hints, FreeInChapterOneUpToLevelThreeAndCountedFromLevelFour) {
    struct Case {
        int chapter, lv, left;
    };
    // Both conditions are needed for a free hint. Levels 1 and 3 of chapter 1 keep the one hint,
    // level 4 is the first to take it, and levels 1 and 3 of chapter 2 show that a low level
    // number alone is not enough.
    for (Case c : {Case{1, 1, 1}, Case{1, 3, 1}, Case{1, 4, 0}, Case{2, 1, 0}, Case{2, 3, 0}}) {
        SCOPED_TRACE(testing::Message() << "chapter " << c.chapter << " level " << c.lv);
        HintGame h;
        EXPECT_EQ(h.hints(), 1);  // the first start's hint
        h.play(c.chapter, c.lv);
        h.tap(kButton);
        EXPECT_TRUE(h.frameOpen());
        EXPECT_EQ(h.hints(), c.left);
        EXPECT_EQ(h.g.pm().hintPressed, 1);
        // The frame holds this level's finished picture.
        const SpriteRef& picture = GlobalVar::chapters[static_cast<std::size_t>(c.chapter - 1)]
                                       .lv[static_cast<std::size_t>(c.lv - 1)]
                                       .resultSprite;
        EXPECT_EQ(h.g.pm().imageHint->getComponent<Image>()->sprite, picture);
        EXPECT_EQ(
            h.events("watched_hint_chapter_" + std::to_string(c.chapter) + "_lvl_" + std::to_string(c.lv)),
            1);
        EXPECT_EQ(h.oneShots("hint"), 1);
        EXPECT_EQ(h.g.ads().records().size(), 0u);
    }
}

TEST(Hints, TheFrameOpensWithItsTweenAndALevelStartsWithItClosed) {
    HintGame h;
    h.setHints(2);
    h.play(2, 1);
    h.tap(kButton);
    ASSERT_TRUE(h.frameOpen());
    // tap() has run three frames by now, too few for the tween to finish; after 0.4 s more the
    // scale has to be exactly 1.
    EXPECT_LT(h.frame()->localScale().x, 0.99f);  // "open" grows it into place
    h.g.seconds(0.4);
    EXPECT_FLOAT_EQ(h.frame()->localScale().x, 1.0f);
    // Left open, it does not carry over to the next level for free.
    h.g.flow().GoHome(h.g.flow().lvPanelCanvas.get());
    h.g.seconds(1.5);
    h.play(2, 2);
    // activeSelf looks at the frame's own state, so a frame left open under a hidden parent would
    // still be caught. The count stays at 1 because the second level has had no press.
    EXPECT_FALSE(h.frame()->activeSelf());
    EXPECT_EQ(h.g.pm().hintPressed, 0);
    EXPECT_EQ(h.hints(), 1);
}

TEST(Hints, TwoPressesWithTheFrameOpenCostTwoAndShowItOnce) {
    HintGame h;
    h.setHints(5);
    h.play(2, 4);
    h.tap(kButton);
    h.tap(kButton);
    EXPECT_TRUE(h.frameOpen());
    EXPECT_EQ(h.hints(), 3);
    EXPECT_EQ(h.text(std::string(kCounter) + "/HintBG/TextHint"), "3");
    // hintPressed counts the times the frame was shown, not the presses: the second press takes a
    // hint, 5 - 2 = 3, but finds the frame open and adds no event or sound.
    EXPECT_EQ(h.g.pm().hintPressed, 1);
    EXPECT_EQ(h.events("watched_hint_chapter_2_lvl_4"), 1);
    EXPECT_EQ(h.oneShots("hint"), 1);
    EXPECT_EQ(GlobalVar::hintShowed, 2);  // both presses count for the session's milestones

    // Closed, the next press shows it again.
    h.tap("Main/Canvas/PlayUI/PanelHint/BtnClose");
    h.g.seconds(0.3);
    EXPECT_FALSE(h.frameOpen());
    h.tap(kButton);
    EXPECT_TRUE(h.frameOpen());
    EXPECT_EQ(h.hints(), 2);
    EXPECT_EQ(h.g.pm().hintPressed, 2);
}

TEST(Hints, WithNoHintLeftTheButtonPlaysAnAdAndOnlyACompletedOneShowsTheHint) {
    struct Case {
        AdOutcome outcome;
        bool shows;
    };
    for (Case c : {Case{AdOutcome::Completed, true}, Case{AdOutcome::Skipped, false},
                   Case{AdOutcome::Failed, false}}) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        HintGame h;
        h.setHints(0);
        // Level 4 is the first in chapter 1 where a hint is not free, so with none in stock the
        // press has to go to an ad.
        h.play(1, 4);
        EXPECT_TRUE(h.shown(std::string(kCounter) + "/VideoIcon"));
        EXPECT_FALSE(h.shown(std::string(kCounter) + "/HintBG"));
        h.tap(kButton);
        EXPECT_FALSE(h.frameOpen());
        ASSERT_EQ(h.g.ads().waiting(), 1u);
        EXPECT_EQ(h.g.ads().records()[0].name, "hint");
        ASSERT_TRUE(h.g.ads().answer(c.outcome));
        h.g.frames(3);
        EXPECT_EQ(h.frameOpen(), c.shows);
        EXPECT_EQ(h.g.pm().hintPressed, c.shows ? 1 : 0);
        // A hint earned by this ad is shown directly and never enters the stock, so the count
        // stays 0 and the video icon remains for the next press.
        EXPECT_EQ(h.hints(), 0);
        EXPECT_TRUE(h.shown(std::string(kCounter) + "/VideoIcon"));
    }
}

TEST(Hints, AnAdAnsweredAfterTheLevelWasLeftShowsNothing) {
    HintGame h;
    h.setHints(0);
    h.play(1, 4);
    h.tap(kButton);
    // The level goes while its ad is still waiting, so the completed answer arrives with no level
    // to give a hint for. It must neither open the frame nor count as a showing.
    h.g.flow().DestroyCurrentLevel();
    h.g.frames(1);
    ASSERT_TRUE(h.g.ads().answer(AdOutcome::Completed));
    h.g.frames(3);
    EXPECT_FALSE(h.frame()->activeSelf());
    EXPECT_EQ(h.g.pm().hintPressed, 0);
}

TEST(Hints, ACounterWithAnAdBadgeShowsItAtZeroAndOneWithoutShowsTheNumber) {
    HintGame h;
    h.setHints(3);
    h.play(2, 1);
    UIManager::instance->ShowPanel(h.at(kOffer));
    h.g.frames(2);
    const std::string owned = std::string(kOffer) + "/Card/Owned/TextHint";
    const std::string onButton = std::string(kCounter) + "/HintBG/TextHint";
    EXPECT_EQ(h.text(onButton), "3");
    EXPECT_EQ(h.text(owned), "3");

    struct Case {
        int hints;
        bool badge;
        const char* onButton;  // hidden behind the badge, the count keeps its last value
    };
    // The order of the cases matters, since a text behind the badge keeps what it last showed: 3
    // remains at the first zero, then 1 is written and remains at the second zero. The offer's
    // counter has no badge and shows 0 itself.
    for (Case c : {Case{0, true, "3"}, Case{1, false, "1"}, Case{0, true, "1"}, Case{7, false, "7"}}) {
        SCOPED_TRACE(c.hints);
        h.setHints(c.hints);
        // setHints only writes the prefs, so the counters have to be told to read the new number.
        Hints::instance->UpdateHintCounters();
        EXPECT_EQ(h.shown(std::string(kCounter) + "/VideoIcon"), c.badge);
        EXPECT_EQ(h.shown(std::string(kCounter) + "/HintBG"), !c.badge);
        EXPECT_EQ(h.text(onButton), c.onButton);
        EXPECT_EQ(h.text(owned), std::to_string(c.hints));
    }
}

TEST(Hints, TheOffersAdCreditsTwoHintsWhenWatchedToTheEnd) {
    struct Case {
        AdOutcome outcome;
        int after;
    };
    for (Case c : {Case{AdOutcome::Completed, 2}, Case{AdOutcome::Skipped, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        HintGame h;
        h.setHints(0);
        h.play(2, 1);
        UIManager::instance->ShowPanel(h.at(kOffer));
        h.g.frames(2);
        h.tap(std::string(kOffer) + "/Card/BtnAction");
        ASSERT_EQ(h.g.ads().waiting(), 1u);
        EXPECT_EQ(h.g.ads().records()[0].name, "free_hint");
        h.g.seconds(0.3);
        EXPECT_FALSE(h.at(kOffer)->activeSelf());  // the panel closes while the ad plays
        ASSERT_TRUE(h.g.ads().answer(c.outcome));
        h.g.frames(3);
        const bool credited = c.outcome == AdOutcome::Completed;
        // A completed ad takes the stock from 0 to 2, which also turns the button's video icon
        // back into a number. A skipped one leaves the stock, the effect, the event and the sound
        // untouched, though the panel has closed either way.
        EXPECT_EQ(h.hints(), c.after);
        EXPECT_EQ(h.shown("Main/Canvas/HintEffects/EffectBuyHint"), credited);
        EXPECT_EQ(h.events("watched_freehint"), credited ? 1 : 0);
        EXPECT_EQ(h.oneShots("reward"), credited ? 1 : 0);
        EXPECT_EQ(h.shown(std::string(kCounter) + "/HintBG"), credited);
        if (credited) {
            EXPECT_EQ(h.text(std::string(kCounter) + "/HintBG/TextHint"), "2");
        }
        // The "+2" floats away and hides itself.
        h.g.seconds(1.5);
        EXPECT_FALSE(h.shown("Main/Canvas/HintEffects/EffectBuyHint"));
    }
}

TEST(Hints, LaterAndCloseDismissTheOfferWithoutAnAd) {
    for (const char* button : {"BtnLater", "BtnClose"}) {
        SCOPED_TRACE(button);
        HintGame h;
        UIManager::instance->ShowPanel(h.at(kOffer));
        h.g.frames(2);
        h.tap(std::string(kOffer) + "/Card/" + button);
        h.g.seconds(0.3);
        EXPECT_FALSE(h.at(kOffer)->activeSelf());
        EXPECT_EQ(h.g.ads().records().size(), 0u);
        // Still the one hint of a first start, as dismissing the offer neither gives nor takes
        // one.
        EXPECT_EQ(h.hints(), 1);
    }
}

TEST(Hints, ThreeSpinHintsRaiseTheCountByThreeOverTheNextFrame) {
    HintGame h;
    h.play(2, 1);
    const std::string onButton = std::string(kCounter) + "/HintBG/TextHint";
    ASSERT_EQ(h.text(onButton), "1");
    // Each call only queues a step. A single frame then runs all three, 1 + 3 = 4, and each step
    // plays its own reward sound.
    for (int i = 0; i < 3; ++i) Hints::instance->IncreaseHint();
    EXPECT_EQ(h.hints(), 1);  // nothing before the queue is drained
    h.g.frames(1);
    EXPECT_EQ(h.hints(), 4);
    EXPECT_EQ(h.text(onButton), "4");
    EXPECT_TRUE(h.shown("Main/Canvas/HintEffects/EffectSpinHint"));
    EXPECT_EQ(h.oneShots("reward"), 3);
}

TEST(Hints, TheSuggestHintButtonNeverShowsOnceAHintWasShown) {
    HintGame h;
    h.play(2, 1);
    GameObject* suggest = h.g.pm().suggestHint.get();
    // Short of the 31.5 s after which the next test finds the suggest button up, so the hint is
    // shown before the button has appeared. The 60 s after closing the frame are long enough for a
    // wait started afresh to show it.
    h.g.seconds(10);
    h.tap(kButton);
    ASSERT_TRUE(h.frameOpen());
    h.tap("Main/Canvas/PlayUI/PanelHint/BtnClose");
    h.g.seconds(60);
    EXPECT_FALSE(suggest->activeSelf());
}

TEST(Hints, TheSuggestHintButtonShowsTheHintAndGoesAway) {
    HintGame h;
    h.setHints(2);
    h.play(2, 1);
    GameObject* suggest = h.g.pm().suggestHint.get();
    h.g.seconds(31.5);
    ASSERT_TRUE(suggest->activeSelf());
    // Pressing the suggestion costs a hint just as the hint button does in this level, so 2
    // becomes 1.
    h.tap("Main/Canvas/PlayUI/SuggestHint");
    EXPECT_FALSE(suggest->activeSelf());
    EXPECT_TRUE(h.frameOpen());
    EXPECT_EQ(h.hints(), 1);
}

}  // namespace
}  // namespace velmora::test
