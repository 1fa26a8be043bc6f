// The chapter screen's pack art: the three pack illustrations (a small one for the pack's card,
// a larger one for its offer popup), the pack card itself, and the subscription's crown.
#pragma once

#include <vector>

#include "sprites.h"

namespace velmora::uiart {

std::vector<Art> drawPackArt();

}  // namespace velmora::uiart
