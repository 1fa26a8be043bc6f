// Seeded noise and torn paper for the UI art: the colour layer's ragged edge, the white core
// showing along the tear, grain, and a sheet drawn from an outline in one call.
#pragma once

#include <cstdint>
#include <vector>

#include "raster.h"

namespace velmora::uiart {

std::uint64_t mix64(std::uint64_t x);
// A value in [-1, 1] from integer coordinates.
double hashSigned(std::uint64_t seed, std::int64_t a, std::int64_t b = 0);
// Smooth 2D value noise, unit lattice, values in about [-1, 1].
double valueNoise(std::uint64_t seed, double x, double y);

// Smooth noise around a loop of `cycles` cells over t in [0, 1); periodic in t.
class LoopNoise {
public:
    LoopNoise(std::uint64_t seed, int cycles);
    double operator()(double t) const;

private:
    std::vector<double> v_;
};

// Paper grain as a brightness factor around 1 at design pixel (x, y): soft blotches, speckle
// and short fibres, `strength` the typical deviation (0.024 for coloured paper).
double grain(std::uint64_t seed, double x, double y, double strength);

// The three outlines of a tear around a closed outline (design pixels): where the colour ends,
// where the white core ends, and the fuzzy rim just beyond it.
struct Tear {
    std::vector<V2> colour, core, fuzz;
    std::vector<std::vector<V2>> fibres;  // short open strokes crossing the core's edge
};
// `amp` scales the edge noise (1 for large sheets, about 0.6 for small bits); `coreWidth`
// scales the white band; `step` is the sampling distance (about one output pixel).
Tear tear(const std::vector<V2>& outline, std::uint64_t seed, double amp, double coreWidth, double step);

struct PaperLook {
    Rgba colour{1, 1, 1, 1};
    Rgba core{1.0, 0.996, 0.98, 1};  // the paper's white core
    double grain = 0.024;
    double amp = 1, coreWidth = 1;
    double edgeShade = 0.16;  // the faint darkening just inside the colour edge
    // Drop shadow under the whole sheet (design pixels), then a tight contact shadow.
    V2 shadowOffset{3, 7};
    double shadowSigma = 6.5, shadowAlpha = 0.26;
    V2 contactOffset{0.8, 1.6};
    double contactSigma = 1.4, contactAlpha = 0.2;
    // A vertical tint across the sheet: colour at the top, `bottom` at the bottom (when set).
    bool gradient = false;
    Rgba bottom{1, 1, 1, 1};
    double top = 0, height = 1;  // design pixels the gradient runs over
};
// Draws a torn sheet and returns the coverage of its colour layer (to clip decorations to).
Plane drawPaper(Canvas& cv, const std::vector<V2>& outline, std::uint64_t seed, const PaperLook& look);

// Warm brown of every shadow.
Rgba shadowColour(double alpha);
// Paints a two-layer shadow of a shape: offset and blur in design pixels.
void dropShadow(Canvas& cv, const Plane& shape, V2 offset, double sigma, double alpha,
                V2 contactOffset = {0, 1.5}, double contactSigma = 1.5, double contactAlpha = 0);

}  // namespace velmora::uiart
