/*
 * Cuts a polygon into triangles by clipping ears and joins neighbouring pieces back into larger
 * convex ones. Each algorithm is written once as a template, and the float and double overloads at
 * the end forward to it. Pieces are lists of indices into the caller's points, in
 * counter-clockwise order, so the triangles can go straight into the merge with the same points.
 * Nothing is kept between calls.
 */
#include "geometry/polygon.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace velmora::geometry {

namespace {

// Twice the signed area of triangle abc, positive when c lies left of the line from a to b: (0,0),
// (1,0), (0,1) gives 1. Slacks and limits compared with it are therefore areas and grow with the
// square of the coordinates.
template <class T>
T turnOf(Point<T> a, Point<T> b, Point<T> c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

template <class T>
T distance(Point<T> a, Point<T> b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Shoelace sum, with the modulo closing the loop. A counter-clockwise unit square sums to 2 and
// returns 1; walked clockwise it returns -1.
template <class T>
T areaOf(std::span<const Point<T>> loop) {
    T a = 0;
    for (std::size_t i = 0, n = loop.size(); i < n; ++i) {
        const Point<T>& p = loop[i];
        const Point<T>& q = loop[(i + 1) % n];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

// Tests every run of three consecutive corners, wrapping at the end. A positive slack lets
// straight or slightly clockwise corners through.
template <class T>
bool turnsLeftOf(std::span<const Point<T>> pts, std::span<const int> idx, T slack) {
    const std::size_t n = idx.size();
    if (n < 3) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (turnOf(pts[idx[i]], pts[idx[(i + 1) % n]], pts[idx[(i + 2) % n]]) < -slack) return false;
    return true;
}

template <class T>
Triangulation triangulateOf(std::span<const Point<T>> pts, const EarClipping<T>& how) {
    Triangulation out;
    const int n = static_cast<int>(pts.size());
    if (n < 3) return out;
    // A clockwise loop is walked backwards: the same corners in counter-clockwise order.
    std::vector<int> ring(n);
    const bool backwards = areaOf(pts) < 0;
    // For four clockwise points the ring is 3, 2, 1, 0. It holds indices, not copies, so the
    // output still refers to the caller's order.
    for (int i = 0; i < n; ++i) ring[i] = backwards ? n - 1 - i : i;

    // Points on the triangle's border block too when blockSlack is zero; a positive slack widens
    // the triangle.
    auto blocks = [&](Point<T> p, Point<T> a, Point<T> b, Point<T> c) {
        const T s = -how.blockSlack;
        return turnOf(a, b, p) >= s && turnOf(b, c, p) >= s && turnOf(c, a, p) >= s;
    };
    // Each pass removes one corner or returns, so the loop ends.
    while (ring.size() > 3) {
        const std::size_t m = ring.size();
        std::size_t at = m;
        T bestScore = -1;
        for (std::size_t i = 0; i < m; ++i) {
            const int a = ring[(i + m - 1) % m], b = ring[i], c = ring[(i + 1) % m];
            const T t = turnOf(pts[a], pts[b], pts[c]);
            if (t <= how.minTurn) continue;  // reflex or flat
            bool ear = true;
            for (int k : ring) {
                // Corners are skipped by index, so another point at the same position is still
                // tested.
                if (k == a || k == b || k == c) continue;
                if (blocks(pts[k], pts[a], pts[b], pts[c])) {
                    ear = false;
                    break;
                }
            }
            if (!ear) continue;
            if (how.order == EarOrder::First) {
                at = i;
                break;
            }
            const T e =
                std::max({distance(pts[a], pts[b]), distance(pts[b], pts[c]), distance(pts[c], pts[a])});
            // Twice the area over the longest side squared, independent of scale: a right triangle
            // with legs of 1 scores 0.5, a sliver nearly 0. Ties keep the earlier corner.
            const T score = t / (e * e);
            if (score > bestScore) bestScore = score, at = i;
        }
        // Without an ear, a corner is dropped and no triangle is emitted for it: the first one
        // within maxFlat, or otherwise the one with the smallest absolute turn.
        if (at == m) {
            T flattest = std::numeric_limits<T>::infinity();
            for (std::size_t i = 0; i < m; ++i) {
                const T t =
                    std::fabs(turnOf(pts[ring[(i + m - 1) % m]], pts[ring[i]], pts[ring[(i + 1) % m]]));
                if (how.noEar == NoEar::DropFlatOrStop) {
                    if (t <= how.maxFlat) {
                        at = i;
                        break;
                    }
                } else if (t < flattest) {
                    flattest = t, at = i;
                }
            }
            if (at == m) {  // nothing flat enough (or only NaN turns)
                // Triangles cut so far stay in the result.
                out.complete = false;
                return out;
            }
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(at));
            continue;
        }
        out.triangles.push_back({ring[(at + m - 1) % m], ring[at], ring[(at + 1) % m]});
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(at));
    }
    if (ring.size() == 3 && turnOf(pts[ring[0]], pts[ring[1]], pts[ring[2]]) > how.minTurn)
        out.triangles.push_back(ring);
    return out;
}

// Greedy: the first pair that can be joined is joined, then the search restarts because the erase
// shifts the indices.
template <class T>
std::vector<Corners> mergeConvexOf(std::span<const Point<T>> pts, std::vector<Corners> polys, int maxVertices,
                                   T slack) {
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < polys.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < polys.size() && !merged; ++j) {
                Corners& A = polys[i];
                const Corners& B = polys[j];
                // Joining along an edge counts its two corners once, so two triangles make 3 + 3 -
                // 2 = 4 corners.
                if (static_cast<long>(A.size() + B.size()) - 2 > maxVertices) continue;
                for (std::size_t ea = 0; ea < A.size() && !merged; ++ea) {
                    const int p = A[ea], q = A[(ea + 1) % A.size()];
                    for (std::size_t eb = 0; eb < B.size(); ++eb) {
                        // Two counter-clockwise neighbours run along their shared edge in opposite
                        // directions, so p to q in A must appear as q to p in B.
                        if (B[eb] != q || B[(eb + 1) % B.size()] != p) continue;
                        // A from q round to p, then B's corners strictly between p and q.
                        Corners u;
                        // A = 0,1,2 and B = 0,2,3 share the edge 2 to 0: A contributes 0,1,2 and B
                        // adds 3.
                        for (std::size_t k = 0; k < A.size(); ++k) u.push_back(A[(ea + 1 + k) % A.size()]);
                        for (std::size_t k = 2; k < B.size(); ++k) u.push_back(B[(eb + k) % B.size()]);
                        if (turnsLeftOf(pts, std::span<const int>(u), slack)) {
                            A = std::move(u);
                            // Since j is greater than i, A keeps its place; B must not be read
                            // after this.
                            polys.erase(polys.begin() + static_cast<std::ptrdiff_t>(j));
                            merged = true;
                        }
                        // When the union is not convex, the search goes on with A's next edge.
                        break;
                    }
                }
            }
        }
    }
    return polys;
}

// Lists every index in order so that a whole loop goes through the same test as a piece.
template <class T>
bool turnsLeftWhole(std::span<const Point<T>> loop, T slack) {
    Corners all(loop.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    return turnsLeftOf(loop, std::span<const int>(all), slack);
}

}  // namespace

float turn(PointF a, PointF b, PointF c) {
    return turnOf(a, b, c);
}
double turn(PointD a, PointD b, PointD c) {
    return turnOf(a, b, c);
}

float signedArea(std::span<const PointF> loop) {
    return areaOf(loop);
}
double signedArea(std::span<const PointD> loop) {
    return areaOf(loop);
}

bool turnsLeft(std::span<const PointF> loop, std::span<const int> corners, float slack) {
    return turnsLeftOf(loop, corners, slack);
}
bool turnsLeft(std::span<const PointD> loop, std::span<const int> corners, double slack) {
    return turnsLeftOf(loop, corners, slack);
}
bool turnsLeft(std::span<const PointF> loop, float slack) {
    return turnsLeftWhole(loop, slack);
}
bool turnsLeft(std::span<const PointD> loop, double slack) {
    return turnsLeftWhole(loop, slack);
}

Triangulation triangulate(std::span<const PointF> loop, const EarClipping<float>& how) {
    return triangulateOf(loop, how);
}
Triangulation triangulate(std::span<const PointD> loop, const EarClipping<double>& how) {
    return triangulateOf(loop, how);
}

// The pieces are taken by value and reworked in place, so a caller that passes a copy keeps its
// own list.
std::vector<Corners> mergeConvex(std::span<const PointF> loop, std::vector<Corners> pieces, int maxVertices,
                                 float slack) {
    return mergeConvexOf(loop, std::move(pieces), maxVertices, slack);
}
std::vector<Corners> mergeConvex(std::span<const PointD> loop, std::vector<Corners> pieces, int maxVertices,
                                 double slack) {
    return mergeConvexOf(loop, std::move(pieces), maxVertices, slack);
}

}  // namespace velmora::geometry
