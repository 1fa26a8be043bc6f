// The daily puzzle's time limit shown on the play screen.
#pragma once

#include "platform/object.h"

namespace velmora {

class LifeTimePuzzle : public ComponentOf<LifeTimePuzzle> {
public:
    static constexpr const char* kTypeName = "LifeTimePuzzle";

    // The countdown runs while set; the win of a daily puzzle clears it.
    bool isCD = false;

    // Starts the daily puzzle's time limit for the level just created.
    void LoadLV() {
        isCD = true;
    }
    // Restarts the time limit (a heart bought by ad inside the level).
    void ResetTimeCd() {
        isCD = true;
    }
};

}  // namespace velmora
