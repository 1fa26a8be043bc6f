// The daily screen's countdown to the next set: hours and minutes to local midnight with a
// blinking separator, a clock hand that turns with the seconds, and the next-daily-puzzles
// button, which after a rewarded ad draws a new set at once.
//
// `TimeNextDaily` sits on the countdown's object of the daily screen; its routine ticks once a
// second while that object is active and restarts each time it is enabled. When the day changes
// while the screen is open, the screen is drawn again with the new day's set.
#pragma once

#include <string>

#include "platform/object.h"
#include "platform/routine.h"
#include "platform/time.h"

namespace velmora {

class ChapterScript;
class ComponentRegistry;
class LevelScreen;
class Text;
class UiActions;

class TimeNextDaily : public ComponentOf<TimeNextDaily> {
public:
    static constexpr const char* kTypeName = "TimeNextDaily";
    static TimeNextDaily* instance;

    Ref<Text> txtTimeLeft;
    Ref<LevelScreen> levelScreen;  // the daily screen
    ObjectHandle btnNextDaily;
    ObjectHandle finger;    // the clock hand
    Ref<ChapterScript> cs;  // null: the controller's

    // One tick: the text and the hand for `now`.
    void ShowTimeLeft(const LocalDateTime& now);
    Routine TimeLeft();
    // A new set now, on the screen (the ad's reward).
    void NextDaily();
    // The next-daily-puzzles button: a rewarded ad, then NextDaily.
    void WatchAdsNextDailyPuzzle();

    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;
    void references(RefTable& t) override;

private:
    ChapterScript* catalogue();
    std::string day_;  // the date of the last tick
    RoutineHandle ticking_{};
};

// Seconds from `now` to the next local midnight (1 to 86400).
int SecondsToMidnight(const LocalDateTime& now);
// "HH" + separator + "MM" for the seconds left.
std::string CountdownText(int secondsLeft, char separator);

void registerDailyScreenComponents(ComponentRegistry& r);
void registerDailyScreenActions(UiActions& a);

}  // namespace velmora
