// The starting heap: where the loose pieces lie beside the frame when a level begins.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry.h"

namespace velmora::content {

struct HeapItem {
    std::vector<Polygon> convex;    // collision parts relative to the piece origin
    std::vector<double> angles{0};  // start angles to choose from, degrees
    double angle = 0;               // result: the chosen angle
    bool fixed = false;             // keep `position`
    Vec2 position;                  // result (or the fixed place)
};

struct HeapResult {
    double overlap = 0;  // overlapping area / total piece area
    bool fits = true;    // every piece lies inside the region
};

// Places the items inside `region` (whole outlines, `margin` inside its edges) so that they
// overlap as little as possible. Deterministic for a seed.
HeapResult layoutHeap(std::vector<HeapItem>& items, const Box& region, double margin, std::uint64_t seed);

// The outline parts of an item at its position and angle, in world units.
std::vector<Polygon> placed(const HeapItem& item);

}  // namespace velmora::content
