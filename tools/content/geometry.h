// Plane geometry for the content pipeline: outlines, their simplification and convex
// decomposition (collision shapes), contour tracing of raster masks and distance fields.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace velmora::content {

struct Vec2 {
    double x = 0, y = 0;
    Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    Vec2 operator*(double s) const { return {x * s, y * s}; }
    Vec2 operator/(double s) const { return {x / s, y / s}; }
    bool operator==(const Vec2&) const = default;
    double length() const { return std::hypot(x, y); }
    Vec2 normalized() const {
        double l = length();
        return l > 0 ? Vec2{x / l, y / l} : Vec2{};
    }
    Vec2 perp() const { return {-y, x}; }  // turned a quarter counter-clockwise
};

inline double dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
inline double cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}
inline Vec2 rotate(Vec2 v, double degrees) {
    double r = degrees * M_PI / 180.0, c = std::cos(r), s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

using Polygon = std::vector<Vec2>;

struct Box {
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    void add(Vec2 p) {
        minX = std::min(minX, p.x), minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
    }
    void add(const Box& b) {
        if (b.empty()) return;
        add(Vec2{b.minX, b.minY});
        add(Vec2{b.maxX, b.maxY});
    }
    bool empty() const { return minX > maxX; }
    double width() const { return maxX - minX; }
    double height() const { return maxY - minY; }
    Vec2 center() const { return {(minX + maxX) / 2, (minY + maxY) / 2}; }
};

Box bounds(const Polygon& p);
// Positive for counter-clockwise loops (y up).
double signedArea(const Polygon& p);
Vec2 centroid(const Polygon& p);
bool pointInPolygon(Vec2 p, const Polygon& poly);
double distanceToSegment(Vec2 p, Vec2 a, Vec2 b);
// Whether a closed loop crosses itself (touching neighbours do not count).
bool selfIntersects(const Polygon& p);
// Convex with counter-clockwise turns only (straight angles allowed).
bool isConvexCcw(const Polygon& p);

// Douglas-Peucker on a closed loop; keeps at least three points.
Polygon simplifyClosed(const Polygon& p, double tolerance);
// Drops points closer than minGap to their predecessor and points on straight runs.
Polygon cleanLoop(const Polygon& p, double minGap, double straightTolerance);

// Splits a simple loop (either orientation) into convex counter-clockwise pieces of at most
// maxVertices points: ear clipping, then greedy merging across diagonals (Hertel-Mehlhorn).
std::vector<Polygon> convexDecompose(const Polygon& loop, int maxVertices);

// Resamples a closed loop at (about) equal arc-length steps.
Polygon resampleClosed(const Polygon& p, double step);
double perimeter(const Polygon& p);

// Iso-lines of a sampled field (values at pixel centres, row-major, y down) at `level`, as
// closed loops in pixel coordinates (pixel (i, j) covers [i, i+1] x [j, j+1]). The field must be
// below `level` along its border.
std::vector<Polygon> traceContours(const std::vector<float>& field, int w, int h, float level);

// Euclidean distance, in pixels, from every pixel centre to the nearest pixel that is not
// inside (0 for outside pixels).
std::vector<float> distanceToOutside(const std::vector<uint8_t>& inside, int w, int h);

}  // namespace velmora::content
