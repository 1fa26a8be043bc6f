// Torn-paper pieces: a part of an illustration rendered as a scrap of coloured paper torn out
// of a sheet (irregular colour edge, the white paper core showing along the tear, grain and a
// soft warm shadow), together with its collision geometry.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry.h"
#include "illustration.h"
#include "image.h"

namespace velmora::content {

struct PieceArt {
    Image image;      // the sprite, cropped to its visible pixels
    int originX = 0;  // pixel of the piece's origin in the image (x right, y down)
    int originY = 0;
    Vec2 origin;                  // the origin in picture coordinates (world units)
    double clearance = 0;         // distance from the origin to the outline, world units
    Polygon outline;              // outline of this part, picture coordinates, counter-clockwise
    std::vector<Polygon> convex;  // collision parts relative to the origin, CCW, <= 8 points
    Box extent;                   // the visible sprite relative to the origin, world units
    std::vector<std::string> warnings;
};

struct TearStyle {
    double pixelsPerUnit = 100;
    // The torn-edge recipe is given in pixels of a 1280x720 screen, where a world unit is 72 px.
    double screenPixelsPerUnit = 72;
};

PieceArt renderPiece(const Part& part, std::uint64_t seed, const TearStyle& style = {});

}  // namespace velmora::content
