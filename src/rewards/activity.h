// Activity tracking: at each start the game counts its active days and the starts of the day,
// and reports each retention milestone once per installation through the bridge.
#pragma once

namespace velmora {

class Engine;

// One start of the game (GameInit's start): counts the day and the session in the preference
// store, reports the milestones reached for the first time, then starts the played-time reports.
void TrackActivity(Engine& e);

}  // namespace velmora
