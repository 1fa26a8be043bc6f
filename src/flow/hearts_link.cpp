// The level flow's side of the hearts: the heart operations live below the flow and reach it
// only through the two entries set here.
#include "core/play_manager.h"
#include "economy/hearts.h"
#include "flow/level_flow.h"
#include "flow/life_time_puzzle.h"

namespace velmora {

void LevelFlow::LinkHearts(bool link) {
    Hearts* hearts = gameObject()->getComponent<Hearts>();
    if (!hearts) hearts = Hearts::instance;
    if (!hearts) return;
    if (!link) {
        hearts->goHome = nullptr;
        hearts->resetTimeCd = nullptr;
        return;
    }
    // Through the instance, not `this`: the entries must not call into a flow that has gone.
    hearts->goHome = [](GameObject* panel) {
        if (instance) instance->GoHome(panel);
    };
    hearts->resetTimeCd = [] {
        if (instance && instance->lifeTimePuzzle) instance->lifeTimePuzzle->ResetTimeCd();
    };
}

}  // namespace velmora
