// Triangulation and convex merging of awkward outlines, in both number types and with both ways
// of clipping (the engine's: first ear, stop on a loop crossing itself; the content tool's:
// roundest ear, never stop). The pieces must tile the outline: their areas sum to its area and a
// point inside it lies in exactly one piece, a point outside in none.
#include "geometry/polygon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace velmora::geometry {
namespace {

template <class T>
using Loop = std::vector<Point<T>>;

template <class T>
Loop<T> loopOf(std::initializer_list<std::pair<double, double>> pts) {
    Loop<T> out;
    for (auto [x, y] : pts) out.push_back({static_cast<T>(x), static_cast<T>(y)});
    return out;
}

// A torn-paper edge: a wobbly, concave circle with deep bites, like the pieces' outlines.
template <class T>
Loop<T> tornOutline(int n) {
    Loop<T> out;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * M_PI * i / n;
        const double r = 1 + 0.25 * std::sin(5 * t) + 0.12 * std::sin(17 * t + 1) + (i % 7 == 3 ? -0.45 : 0);
        out.push_back({static_cast<T>(3 + r * std::cos(t)), static_cast<T>(-2 + r * std::sin(t))});
    }
    return out;
}

template <class T>
Loop<T> reversed(Loop<T> l) {
    std::reverse(l.begin(), l.end());
    return l;
}

// Even-odd containment, the oracle for the tiling check (sample points never lie on an edge).
template <class T>
bool inside(const Loop<T>& loop, double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
        const double xi = loop[i].x, yi = loop[i].y, xj = loop[j].x, yj = loop[j].y;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

template <class T>
Loop<T> pieceOf(const Loop<T>& loop, const Corners& corners) {
    Loop<T> out;
    for (int k : corners) out.push_back(loop[static_cast<std::size_t>(k)]);
    return out;
}

template <class T>
double absArea(const Loop<T>& loop) {
    return std::fabs(static_cast<double>(signedArea(loop)));
}

// Checks that the pieces tile `loop`: valid corners, counter-clockwise, areas summing to the
// loop's, and every sample point covered as often as the loop covers it.
template <class T>
void expectTiling(const Loop<T>& loop, const std::vector<Corners>& pieces, double area) {
    const double tol = std::is_same_v<T, float> ? 1e-4 : 1e-9;
    double sum = 0;
    for (const Corners& c : pieces) {
        ASSERT_GE(c.size(), 3u);
        for (int k : c) ASSERT_TRUE(k >= 0 && static_cast<std::size_t>(k) < loop.size());
        EXPECT_EQ(std::set<int>(c.begin(), c.end()).size(), c.size()) << "a corner used twice";
        const Loop<T> p = pieceOf(loop, c);
        EXPECT_GT(signedArea(p), 0) << "piece not counter-clockwise";
        sum += signedArea(p);
    }
    EXPECT_NEAR(sum, area, tol * std::max(1.0, area));

    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (auto p : loop) {
        minX = std::min<double>(minX, p.x), maxX = std::max<double>(maxX, p.x);
        minY = std::min<double>(minY, p.y), maxY = std::max<double>(maxY, p.y);
    }
    // A fixed, irrational-looking lattice: no sample lands on an edge or a corner.
    int wrong = 0;
    for (int i = 0; i < 47; ++i)
        for (int j = 0; j < 43; ++j) {
            const double x = minX + (maxX - minX) * (i + 0.5137) / 47;
            const double y = minY + (maxY - minY) * (j + 0.4721) / 43;
            int covered = 0;
            for (const Corners& c : pieces) covered += inside(pieceOf(loop, c), x, y) ? 1 : 0;
            if (covered != (inside(loop, x, y) ? 1 : 0)) ++wrong;
        }
    EXPECT_EQ(wrong, 0) << "sample points covered wrongly";
}

template <class T>
struct Way {
    const char* name;
    EarClipping<T> how;
    T convexSlack;
};

template <class T>
std::vector<Way<T>> ways() {
    EarClipping<T> engine;
    engine.order = EarOrder::First;
    engine.noEar = NoEar::DropFlatOrStop;
    engine.minTurn = engine.blockSlack = engine.maxFlat = static_cast<T>(1e-9);
    EarClipping<T> tool;
    tool.order = EarOrder::Roundest;
    tool.noEar = NoEar::DropFlattest;
    tool.minTurn = static_cast<T>(1e-12);
    return {{"first ear, stop when stuck", engine, static_cast<T>(1e-7)},
            {"roundest ear, never stop", tool, static_cast<T>(1e-12)}};
}

template <class T>
class PolygonTest : public ::testing::Test {};
using NumberTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PolygonTest, NumberTypes);

TYPED_TEST(PolygonTest, PiecesTileAwkwardSimpleOutlines) {
    using T = TypeParam;
    const Loop<T> ell = loopOf<T>({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    const Loop<T> torn = tornOutline<T>(90);
    struct Case {
        std::string what;
        Loop<T> loop;
        double area;
    };
    const std::vector<Case> cases = {
        {"square", loopOf<T>({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), 1},
        {"concave L", ell, 3},
        {"clockwise L", reversed(ell), 3},
        // Midpoints on every edge and a straight run of four points along the bottom.
        {"collinear points",
         loopOf<T>({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {1.5, 2}, {0, 2}, {0, 1}}), 6},
        // A repeated point, a closing copy of the first point and a repeated reflex corner.
        {"duplicate vertices",
         loopOf<T>({{0, 0}, {2, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 0}}), 3},
        // Teeth whose tips touch the line of the back: ears must not swallow them.
        {"comb",
         loopOf<T>({{0, 0},
                    {5, 0},
                    {5, 2},
                    {4, 2},
                    {4, 1},
                    {3, 1},
                    {3, 2},
                    {2, 2},
                    {2, 1},
                    {1, 1},
                    {1, 2},
                    {0, 2}}),
         8},
        // A reflex corner lying exactly on the line of a possible ear's edge.
        {"notch on a diagonal", loopOf<T>({{0, 0}, {4, 0}, {4, 4}, {2, 2}, {0, 4}}), 12},
        {"torn outline", torn, absArea(torn)},
        {"torn outline, clockwise", reversed(torn), absArea(torn)},
        // A spike out and back along one line: no area, and the outline touches itself there.
        {"zero-width spike", loopOf<T>({{0, 0}, {2, 0}, {2, 1}, {3, 1}, {2, 1}, {2, 2}, {0, 2}}), 4},
    };
    for (const Way<T>& way : ways<T>()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ": " + c.what);
            EXPECT_NEAR(absArea(c.loop), c.area, 1e-5 * c.area);
            const Triangulation t = triangulate(c.loop, way.how);
            EXPECT_TRUE(t.complete);
            for (const Corners& tri : t.triangles) ASSERT_EQ(tri.size(), 3u);
            expectTiling(c.loop, t.triangles, c.area);

            for (int maxVertices : {3, 4, 8}) {
                SCOPED_TRACE("at most " + std::to_string(maxVertices) + " corners");
                const std::vector<Corners> pieces =
                    mergeConvex(c.loop, t.triangles, maxVertices, way.convexSlack);
                EXPECT_LE(pieces.size(), t.triangles.size());
                for (const Corners& p : pieces) {
                    EXPECT_LE(p.size(), static_cast<std::size_t>(maxVertices));
                    EXPECT_TRUE(turnsLeft(c.loop, p, way.convexSlack)) << "merged piece not convex";
                }
                expectTiling(c.loop, pieces, c.area);
            }
        }
    }
}

TYPED_TEST(PolygonTest, MergingJoinsTrianglesIntoFewConvexPieces) {
    using T = TypeParam;
    // A 16-gon: convex, so everything merges as far as the corner limit allows.
    Loop<T> ring;
    for (int i = 0; i < 16; ++i)
        ring.push_back(
            {static_cast<T>(std::cos(2 * M_PI * i / 16)), static_cast<T>(std::sin(2 * M_PI * i / 16))});
    for (const Way<T>& way : ways<T>()) {
        SCOPED_TRACE(way.name);
        const Triangulation t = triangulate(ring, way.how);
        EXPECT_EQ(t.triangles.size(), 14u);
        EXPECT_EQ(mergeConvex(ring, t.triangles, 16, way.convexSlack).size(), 1u);
        // Every piece of at most 8 corners covers at most 6 triangles: 14 triangles need 3.
        EXPECT_EQ(mergeConvex(ring, t.triangles, 8, way.convexSlack).size(), 3u);
        EXPECT_EQ(mergeConvex(ring, t.triangles, 3, way.convexSlack).size(), 14u);
    }
    // Pieces that share no edge stay apart.
    const Loop<T> two = loopOf<T>({{0, 0}, {1, 0}, {0, 1}, {5, 5}, {6, 5}, {5, 6}});
    EXPECT_EQ(mergeConvex(two, {{0, 1, 2}, {3, 4, 5}}, 8, T(0)).size(), 2u);
}

TYPED_TEST(PolygonTest, DegenerateLoopsGiveNoTriangles) {
    using T = TypeParam;
    const std::vector<std::pair<const char*, Loop<T>>> cases = {
        {"empty", {}},
        {"two points", loopOf<T>({{0, 0}, {1, 0}})},
        {"one point three times", loopOf<T>({{1, 1}, {1, 1}, {1, 1}})},
        {"collinear", loopOf<T>({{0, 0}, {1, 1}, {2, 2}, {3, 3}})},
        {"collinear, back and forth", loopOf<T>({{0, 0}, {2, 0}, {1, 0}, {3, 0}})},
    };
    for (const Way<T>& way : ways<T>()) {
        for (const auto& [what, loop] : cases) {
            SCOPED_TRACE(std::string(way.name) + ": " + what);
            EXPECT_EQ(signedArea(loop), 0);
            const Triangulation t = triangulate(loop, way.how);
            EXPECT_TRUE(t.triangles.empty());
            EXPECT_TRUE(t.complete);
        }
    }
}

TYPED_TEST(PolygonTest, ALoopCrossingItselfStopsOrFinishesAsAsked) {
    using T = TypeParam;
    // A tangled loop of six points: no corner is flat, and none that turns left is an ear.
    const Loop<T> tangle = loopOf<T>({{2, 3}, {0, 0}, {3, 0}, {0, 3}, {2, 2}, {0, 1}});
    EarClipping<T> stop;
    stop.order = EarOrder::First;
    stop.noEar = NoEar::DropFlatOrStop;
    stop.maxFlat = static_cast<T>(1e-9);
    const Triangulation stopped = triangulate(tangle, stop);
    EXPECT_FALSE(stopped.complete);
    EXPECT_TRUE(stopped.triangles.empty());

    EarClipping<T> finish;
    finish.noEar = NoEar::DropFlattest;
    const Triangulation finished = triangulate(tangle, finish);
    EXPECT_TRUE(finished.complete);
    for (const Corners& tri : finished.triangles) EXPECT_GT(signedArea(pieceOf(tangle, tri)), 0);
}

TYPED_TEST(PolygonTest, WindingAndConvexity) {
    using T = TypeParam;
    const Loop<T> square = loopOf<T>({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    EXPECT_EQ(signedArea(square), 4);
    EXPECT_EQ(signedArea(reversed(square)), -4);
    EXPECT_GT(turn(square[0], square[1], square[2]), 0);
    EXPECT_LT(turn(square[2], square[1], square[0]), 0);
    EXPECT_EQ(turn(square[0], square[1], Point<T>{4, 0}), 0);

    EXPECT_TRUE(turnsLeft(square, T(0)));
    EXPECT_FALSE(turnsLeft(reversed(square), T(0)));
    // Straight runs are allowed; a reflex corner is not, unless within the slack.
    EXPECT_TRUE(turnsLeft(loopOf<T>({{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}), T(0)));
    const Loop<T> dent = loopOf<T>({{0, 0}, {2, 0}, {2, 2}, {1, 1.999}, {0, 2}});
    EXPECT_FALSE(turnsLeft(dent, T(0)));
    EXPECT_TRUE(turnsLeft(dent, T(0.01)));
    // Corners pick a sub-polygon of the loop.
    const Corners half{0, 1, 2};
    EXPECT_TRUE(turnsLeft(dent, half, T(0)));
    EXPECT_FALSE(turnsLeft(square, Corners{0, 1}, T(0)));
}

}  // namespace
}  // namespace velmora::geometry
