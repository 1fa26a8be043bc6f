// How puzzle play tells the subsystems above it what happened to a level, without knowing them.
//
// The controller (PlayManagerScript) owns one PlayHooks; a subsystem above puzzle play sets the
// entries it cares about when it wakes, and clears them when it goes away. An unset entry is
// skipped. Every call is made on the main thread, inside the frame, from the point named.
#pragma once

#include <functional>

namespace velmora {

class LevelScript;

struct PlayHooks {
    // A new level finished its set-up (the last step of LevelScript::Awake): the daily clock
    // starts for a daily level, a heart is spent for another.
    std::function<void(LevelScript&)> levelStarted;
    // A release scored the level as won, before the pieces glide home: the daily clock stops.
    std::function<void(LevelScript&)> levelWon;
    // The win effect of the level ended (about a second after the win), the level is still the
    // current one and the win popup is not shown yet. A level destroyed or replaced before then
    // ends its win sequence with it: this is never called for it.
    std::function<void(LevelScript&)> winSequenceEnded;
};

}  // namespace velmora
