// A bot that plays the current level through the input layer only, as a player would: it
// taps a piece, twists two fingers to turn it to its designed angle, drags it onto its place
// and lets go, until the level is won.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

namespace velmora::sim {

struct SolveResult {
    bool won = false;
    int moves = 0;       // drags made
    int turns = 0;       // twist gestures made
    double seconds = 0;  // game time from the start of solving to the win
    std::uint64_t frames = 0;
    float startProgress = 0;  // the score of the untouched level
    // Playable pieces (tag "Moveable") that no touch could pick at the start: hidden under
    // other pieces or the controls, or off the screen.
    std::vector<std::string> unpickable;
    std::string failure;  // why it stopped, when not won
};

// Plays the level now loaded. `maxSeconds` of game time bounds the attempt.
SolveResult SolveLevel(Engine& e, double maxSeconds = 600);

}  // namespace velmora::sim
