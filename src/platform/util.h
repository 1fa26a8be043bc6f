// Small helpers that game code reaches for everywhere.
#pragma once

#include <string_view>

#include "platform/object.h"

namespace velmora {

// Shows or hides an object that may be absent (an optional scene reference).
inline void setActive(GameObject* o, bool active) {
    if (o) o->setActive(active);
}

// True when `part` occurs in `text` (names and tags are matched by containment).
inline bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace velmora
