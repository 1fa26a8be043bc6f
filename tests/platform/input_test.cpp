/*
 * Feeds touch, mouse and key events to the engine's input and checks what a game reads in each
 * frame. Events wait in a queue until beginFrame() takes them, and an event that would hide an
 * earlier change from the frame stays for a later one. Fingers and keys wait each on their own,
 * while the mouse keeps one order for all its buttons. So the tests queue events first, then step
 * frames and compare phases, positions and edges.
 */
#include "platform/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"

namespace velmora {
namespace {

// Each test gets a new fixture and with it a new engine, so no finger, button or queued event
// carries over from one test to the next.
class InputTest : public ::testing::Test {
  public:
    InputTest() : engine_(EngineConfig{}) {}
    Input& in() { return engine_.input(); }
    // The phases of one finger over the next n frames ('-' when it is not on the screen).
    std::string phases(int finger, int frames) {
        std::string out;
        for (int i = 0; i < frames; ++i) {
            in().beginFrame();
            const Touch* t = in().touchById(finger);
            // The phase is used as an index into the letters, so they must stay in the order of
            // the TouchPhase values. A finger that has left gives a null pointer and so '-'.
            out += t ? "BMSEC"[static_cast<int>(t->phase)] : '-';
        }
        return out;
    }

  private:
    Engine engine_;
};

TEST_F(InputTest, TouchGoesThroughEveryPhaseOverFrames) {
    in().touchDown(3, {10, 20});
    in().beginFrame();
    ASSERT_EQ(in().touchCount(), 1);
    EXPECT_EQ(in().getTouch(0).fingerId, 3);
    EXPECT_EQ(in().getTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(in().getTouch(0).position, (Vec2{10, 20}));
    EXPECT_EQ(in().getTouch(0).deltaPosition, (Vec2{0, 0}));

    in().beginFrame();
    EXPECT_EQ(in().getTouch(0).phase, TouchPhase::Stationary);

    // Several moves in one frame: one Moved at the last position, delta over all of them.
    in().touchMove(3, {15, 20});
    in().touchMove(3, {18, 25});
    in().beginFrame();
    EXPECT_EQ(in().getTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(in().getTouch(0).position, (Vec2{18, 25}));
    // Measured from the position of the frame before, (10, 20), to (18, 25), and not from the
    // first move at (15, 20).
    EXPECT_EQ(in().getTouch(0).deltaPosition, (Vec2{8, 5}));

    in().beginFrame();
    EXPECT_EQ(in().getTouch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(in().getTouch(0).deltaPosition, (Vec2{0, 0}));

    // The finger lifts away from its last place: the new position comes with Ended, with no Moved
    // frame before it.
    in().touchUp(3, Vec2{20, 25});
    in().beginFrame();
    EXPECT_EQ(in().getTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(in().getTouch(0).position, (Vec2{20, 25}));

    // An ended touch stays readable for exactly one frame and is removed at the start of the next.
    in().beginFrame();
    EXPECT_EQ(in().touchCount(), 0);
    EXPECT_EQ(in().getTouch(0).fingerId, -1);  // out of range reads a default touch
}

TEST_F(InputTest, EventsArrivingBeforeOneFrameAreSpreadSoEveryPhaseShows) {
    // d: down, m: move, u: up, c: cancel; each case uses its own finger.
    struct Case {
        // The length of expected also sets how many frames are run, so the trailing dashes check
        // that the finger is really gone.
        const char* name;
        std::string events;
        std::string expected;
    };
    // In "dudu" each event needs a frame of its own, since the second down may not replace the
    // Ended of the first tap: B, E, B, E. In "dmmmu" the three moves share one frame, so only
    // three frames are used.
    std::vector<Case> cases = {
        {"tap", "du", "BE--"},
        {"down, move, up", "dmu", "BME-"},
        {"double tap", "dudu", "BEBE-"},
        {"moves collapse", "dmmmu", "BME-"},
        {"move to the same place is no move", "dx", "BSS"},
        {"cancel", "dc", "BC-"},
        {"stray events of an absent finger", "mu", "--"},
    };
    int finger = 100;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one engine, so a new finger id keeps a touch left down by one case, as
        // in "dx", out of the next.
        ++finger;
        float x = 0;
        for (char op : c.events) {
            switch (op) {
                case 'd':
                    in().touchDown(finger, {x, 0});
                    break;
                case 'm':
                    // x grows before the call, so each 'm' is a real change of place, while 'x'
                    // repeats the current one.
                    in().touchMove(finger, {x += 5, 0});
                    break;
                case 'x':
                    in().touchMove(finger, {x, 0});
                    break;
                case 'u':
                    in().touchUp(finger);
                    break;
                case 'c':
                    in().touchCancel(finger);
                    break;
            }
        }
        EXPECT_EQ(phases(finger, static_cast<int>(c.expected.size())), c.expected);
        // Nothing may be left waiting; events of a finger that is not down are dropped, not kept
        // for its next touch.
        EXPECT_EQ(in().pendingEvents(), 0u);
    }
}

TEST_F(InputTest, TapKeepsThePositionsOfEachEvent) {
    in().touchDown(0, {1, 1});
    in().touchMove(0, {4, 5});
    in().touchUp(0, Vec2{7, 9});
    in().beginFrame();
    EXPECT_EQ(in().getTouch(0).position, (Vec2{1, 1}));
    in().beginFrame();
    EXPECT_EQ(in().getTouch(0).position, (Vec2{4, 5}));
    // From the down at (1, 1) to (4, 5). The later lift at (7, 9) is still queued and does not
    // show yet.
    EXPECT_EQ(in().getTouch(0).deltaPosition, (Vec2{3, 4}));
    in().beginFrame();
    EXPECT_EQ(in().getTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(in().getTouch(0).position, (Vec2{7, 9}));
}

TEST_F(InputTest, TwoFingersAreOrderedByWhenTheyWentDown) {
    in().touchDown(7, {100, 100});
    in().beginFrame();
    in().touchDown(2, {200, 200});
    // Finger 7 moves in the frame in which finger 2 goes down. Both show at once, and 7 stays
    // first although its id is higher.
    in().touchMove(7, {110, 100});
    in().beginFrame();
    ASSERT_EQ(in().touchCount(), 2);
    EXPECT_EQ(in().getTouch(0).fingerId, 7);
    EXPECT_EQ(in().getTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(in().getTouch(1).fingerId, 2);
    EXPECT_EQ(in().getTouch(1).phase, TouchPhase::Began);

    // The first finger lifts: the second becomes touch 0 once the first is gone; a finger put
    // down again comes after it.
    in().touchUp(7);
    in().beginFrame();
    EXPECT_EQ(in().getTouch(0).phase, TouchPhase::Ended);
    in().touchDown(7, {50, 50});
    in().beginFrame();
    ASSERT_EQ(in().touchCount(), 2);
    EXPECT_EQ(in().getTouch(0).fingerId, 2);
    EXPECT_EQ(in().getTouch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(in().getTouch(1).fingerId, 7);
    EXPECT_EQ(in().getTouch(1).phase, TouchPhase::Began);
}

TEST_F(InputTest, AFingerWaitingForTheNextFrameDoesNotHoldBackOthers) {
    in().touchDown(1, {0, 0});
    in().touchUp(1);
    in().touchDown(2, {5, 5});
    // Finger 1's down is taken and its up has to wait, yet finger 2's down, queued behind that up,
    // still gets through.
    in().beginFrame();
    ASSERT_EQ(in().touchCount(), 2);
    EXPECT_EQ(in().touchById(2)->phase, TouchPhase::Began);
    in().beginFrame();
    EXPECT_EQ(in().touchById(1)->phase, TouchPhase::Ended);
    EXPECT_EQ(in().touchById(2)->phase, TouchPhase::Stationary);
}

TEST_F(InputTest, MouseEdgesLastOneFrameAndAClickWithinAFrameIsSpread) {
    in().mouseDown(0, {30, 40});
    in().beginFrame();
    EXPECT_TRUE(in().getMouseButtonDown(0));
    EXPECT_TRUE(in().getMouseButton(0));
    EXPECT_FALSE(in().getMouseButtonUp(0));
    EXPECT_FALSE(in().getMouseButton(1));
    EXPECT_EQ(in().mousePosition(), (Vec2{30, 40}));

    in().mouseMove({35, 40});
    in().beginFrame();
    EXPECT_FALSE(in().getMouseButtonDown(0));
    EXPECT_TRUE(in().getMouseButton(0));
    EXPECT_EQ(in().mouseDelta(), (Vec2{5, 0}));

    in().mouseUp(0, {36, 41});
    // In the frame of the release the button already reads as not held, whereas in the frame of
    // the press it reads as both pressed and held.
    in().beginFrame();
    EXPECT_TRUE(in().getMouseButtonUp(0));
    EXPECT_FALSE(in().getMouseButton(0));
    EXPECT_EQ(in().mousePosition(), (Vec2{36, 41}));

    // Down, move and up before one frame: the down at its own position, then the rest.
    in().mouseDown(0, {1, 1});
    in().mouseMove({2, 2});
    in().mouseUp(0, {3, 3});
    in().mouseDown(1, {4, 4});
    in().beginFrame();
    EXPECT_TRUE(in().getMouseButtonDown(0));
    // The move is taken in the same frame as the down, so the position is already (2, 2). Only the
    // up has to wait, as it would hide the press.
    EXPECT_EQ(in().mousePosition(), (Vec2{2, 2}));
    EXPECT_FALSE(in().getMouseButton(1));  // queued behind the up, the mouse keeps its order
    // The up of button 0 and the down of button 1 fit in one frame because they concern different
    // buttons; the position is that of the later event, (4, 4).
    in().beginFrame();
    EXPECT_TRUE(in().getMouseButtonUp(0));
    EXPECT_TRUE(in().getMouseButtonDown(1));
    EXPECT_EQ(in().mousePosition(), (Vec2{4, 4}));
    in().beginFrame();
    EXPECT_FALSE(in().getMouseButtonUp(0));
    EXPECT_FALSE(in().getMouseButtonDown(1));
    EXPECT_TRUE(in().getMouseButton(1));
    EXPECT_EQ(in().pendingEvents(), 0u);

    EXPECT_FALSE(in().getMouseButton(7));  // no such button
    EXPECT_FALSE(in().getMouseButton(-1));
}

TEST_F(InputTest, KeysByEnumAndByName) {
    in().keyDown(Key::Space);
    // The repeat takes no frame of its own: the release still shows in the very next frame.
    in().keyDown(Key::Space);  // auto-repeat
    in().keyUp(Key::Space);
    // Queued behind the release of Space, which has to wait, and still pressed in the first frame:
    // one key does not hold back another, unlike the mouse buttons.
    in().keyDown(Key::Back);
    in().beginFrame();
    EXPECT_TRUE(in().getKeyDown(Key::Space));
    EXPECT_TRUE(in().getKey("space"));
    EXPECT_TRUE(in().getKeyDown("Back"));
    // An unknown name reads as a key that is not held, not as an error.
    EXPECT_FALSE(in().getKey("no such key"));
    in().beginFrame();
    EXPECT_TRUE(in().getKeyUp("space"));
    EXPECT_FALSE(in().getKey(Key::Space));
    EXPECT_TRUE(in().getKey(Key::Back));
    in().beginFrame();
    EXPECT_FALSE(in().getKeyUp(Key::Space));

    // Names are found in upper or lower case alike.
    EXPECT_EQ(keyFromName("ESCAPE"), Key::Escape);
    EXPECT_EQ(keyFromName("f12"), Key::F12);
    EXPECT_EQ(keyFromName("z"), Key::Z);
    // Each key must come back from its own name. Two keys with the same name would fail here, as
    // the lookup can give only one of them.
    for (int k = 0; k < static_cast<int>(Key::Count); ++k)
        EXPECT_EQ(keyFromName(keyName(static_cast<Key>(k))), static_cast<Key>(k)) << k;
}

TEST_F(InputTest, EngineFrameSamplesInputAtItsStart) {
    // frame() begins the input frame itself, so this test never calls beginFrame(); a second call
    // would use up the Began phase before it is read.
    Engine e(EngineConfig{});
    e.input().touchDown(0, {10, 10});
    EXPECT_EQ(e.input().touchCount(), 0);  // queued until the frame
    e.frame(1 / 60.f);
    ASSERT_EQ(e.input().touchCount(), 1);
    EXPECT_EQ(e.input().getTouch(0).phase, TouchPhase::Began);
    e.frame(1 / 60.f);
    EXPECT_EQ(e.input().getTouch(0).phase, TouchPhase::Stationary);
}

}  // namespace
}  // namespace velmora
