// Small helpers that game code reaches for everywhere.
#pragma once

#include <charconv>
#include <string>
#include <string_view>

#include "platform/object.h"

namespace velmora {

// Shows or hides an object that may be absent (an optional scene reference).
inline void setActive(GameObject* o, bool active) {
    if (o) o->setActive(active);
}

// True when `part` occurs in `text` (names and tags are matched by containment).
inline bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The shortest decimal text that reads back as the same 32-bit float: 2.99f gives "2.99", 3 gives
// "3", 0.1f gives "0.1" (prices and amounts as a player reads them).
inline std::string shortestDecimal(float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general);
    return std::string(buf, r.ptr);
}

}  // namespace velmora
