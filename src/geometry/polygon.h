// Plane polygons, shared by the engine layer (collision outlines) and the content tools (piece
// outlines): area and winding, convexity, ear-clipping triangulation and the merging of triangles
// into convex pieces.
//
//     std::vector<PointF> loop = ...;                       // either winding
//     Triangulation t = triangulate(loop, EarClipping<float>{});
//     std::vector<Corners> pieces = mergeConvex(loop, t.triangles, 8, 1e-7f);
//
// Conventions, for every function here:
//   - y points up: a counter-clockwise loop has a positive area and its corners turn left
//     (turn() > 0).
//   - A loop is a closed outline listed once; its first point is not repeated at the end (a
//     repeated point is a corner that does not turn, handled like any flat corner).
//   - Corners name points of a loop by index, in order around the piece they describe.
//   - float and double run the same code and round like plain arithmetic in that type: the
//     engine works in float (Box2D's type), the content tools in double.
//   - Nothing throws or asserts: degenerate input (fewer than three points, no area, collinear
//     or repeated points, a loop crossing itself) gets the answer documented with each function.
#pragma once

#include <span>
#include <vector>

namespace velmora::geometry {

template <class T>
struct Point {
    T x = 0, y = 0;
    bool operator==(const Point&) const = default;
};
using PointF = Point<float>;
using PointD = Point<double>;

// Indices into a loop.
using Corners = std::vector<int>;

// Twice the signed area of the triangle a, b, c: positive when a -> b -> c turns left
// (counter-clockwise), 0 when the points are collinear or two of them coincide.
float turn(PointF a, PointF b, PointF c);
double turn(PointD a, PointD b, PointD c);

// Signed area of a loop (shoelace): positive counter-clockwise, negative clockwise, 0 for fewer
// than three points. A loop crossing itself gets the sum of its lobes, each signed by its winding.
float signedArea(std::span<const PointF> loop);
double signedArea(std::span<const PointD> loop);

// Whether every corner of the piece (the loop's points named by `corners`, in order) turns left
// or by at most `slack` to the right: convex and counter-clockwise, straight runs allowed. False
// for fewer than three corners. The form without corners takes the whole loop.
bool turnsLeft(std::span<const PointF> loop, std::span<const int> corners, float slack);
bool turnsLeft(std::span<const PointD> loop, std::span<const int> corners, double slack);
bool turnsLeft(std::span<const PointF> loop, float slack);
bool turnsLeft(std::span<const PointD> loop, double slack);

// Which ear triangulate() clips next.
enum class EarOrder {
    First,     // the first ear along the remaining loop: cheap
    Roundest,  // the ear of the largest area against its longest edge squared: fewer slivers,
               // which merge into fewer pieces
};

// What triangulate() does when no corner is an ear: flat leftovers (collinear or repeated
// points) or a loop crossing itself.
enum class NoEar {
    DropFlattest,    // drops the flattest corner, whatever it turns, and goes on: always finishes
    DropFlatOrStop,  // drops the first corner along the loop that turns by at most maxFlat either
                     // way; without one it stops and leaves the rest (Triangulation::complete)
};

// How triangulate() clips. The tolerances are in units of turn() (twice a triangle's area).
template <class T>
struct EarClipping {
    EarOrder order = EarOrder::Roundest;
    NoEar noEar = NoEar::DropFlattest;
    // A corner can be an ear only when it turns left by more than this; the last three corners
    // become a triangle only when they do.
    T minTurn = 0;
    // A remaining point blocks an ear when it lies in the ear's triangle, edges included, or
    // outside it by up to this much.
    T blockSlack = 0;
    // NoEar::DropFlatOrStop: how much a corner may turn and still be dropped as flat.
    T maxFlat = 0;
};

struct Triangulation {
    // Counter-clockwise triangles, corner indices into the loop.
    std::vector<Corners> triangles;
    // False when NoEar::DropFlatOrStop left part of the loop without triangles (no ear and no
    // flat corner: the loop crosses itself).
    bool complete = true;
};

// Ear clipping of a loop of either winding (a clockwise one is walked backwards, so the
// triangles come out counter-clockwise either way).
//   - An ear is a corner that turns left by more than minTurn and whose triangle holds no other
//     remaining point (see EarClipping::blockSlack); it is cut off as one triangle.
//   - Flat corners (collinear or repeated points) are never ears; they are dropped when no ear
//     is left (see NoEar), which loses no area. So a loop of collinear points gives no triangles.
// For a simple loop the triangles cover it without overlapping, their areas summing to the
// loop's area up to rounding. For a loop crossing itself they tile nothing in particular: parts
// may be missing or lie outside it. Fewer than three points give no triangles (and count as
// complete).
Triangulation triangulate(std::span<const PointF> loop, const EarClipping<float>& how);
Triangulation triangulate(std::span<const PointD> loop, const EarClipping<double>& how);

// Joins counter-clockwise pieces of one loop across their shared edges (an edge a -> b of one
// that is b -> a in the other) while the union stays convex (turnsLeft with `slack`) and has at
// most maxVertices corners: the greedy step of Hertel-Mehlhorn. The first mergeable pair in list
// order is joined first, into the earlier one's place, until no pair can be. Area is kept; a
// piece touching no other comes back as it went in.
std::vector<Corners> mergeConvex(std::span<const PointF> loop, std::vector<Corners> pieces, int maxVertices,
                                 float slack);
std::vector<Corners> mergeConvex(std::span<const PointD> loop, std::vector<Corners> pieces, int maxVertices,
                                 double slack);

}  // namespace velmora::geometry
