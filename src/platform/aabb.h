// Axis-aligned boxes in world units (collider and sprite bounds, the camera's view).
#pragma once

#include <algorithm>

#include "platform/math.h"

namespace velmora {

struct Aabb2 {
    Vec2 min{}, max{};

    Vec2 center() const { return (min + max) * 0.5f; }
    Vec2 size() const { return max - min; }
    bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    bool overlaps(const Aabb2& o) const {
        return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y;
    }
    // Grows the box to hold p.
    void include(Vec2 p) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y)};
    }
    static Aabb2 around(Vec2 p) { return {p, p}; }
    constexpr bool operator==(const Aabb2&) const = default;
};

}  // namespace velmora
