// The command line of velmora-sim (docs/sim-script.md), read and checked before the session
// starts: the options, then the script, so a bad value or script line ends the sim before its
// first frame (exit status 2, one line on standard error).
#pragma once

#include <optional>

#include "screenshots.h"
#include "script.h"
#include "sim_session.h"

namespace velmora::sim {

// nullopt: run; otherwise the status to exit with (0 after --help).
std::optional<int> readCommandLine(int argc, char** argv, Options& opt, Script& script, Screenshots& shots);

}  // namespace velmora::sim
