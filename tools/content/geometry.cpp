/*
 * Measures, tests, simplifies and splits closed outlines, and turns sampled grids into outlines or
 * distance maps. A Polygon is an implicit loop whose last point joins the first, so indices wrap
 * modulo the size. Nothing is shared between calls: each function works on its arguments and
 * returns a new value. Signed area, the convexity test and convex splitting go through toGeometry,
 * which keeps the point order, so the corner indices of a piece can be looked up in the original
 * loop.
 */
#include "geometry.h"

#include <algorithm>

#include "geometry/polygon.h"

namespace velmora::content {

namespace {

std::vector<geometry::PointD> toGeometry(const Polygon& p) {
    std::vector<geometry::PointD> out;
    out.reserve(p.size());
    for (Vec2 v : p) out.push_back({v.x, v.y});
    return out;
}

}  // namespace

Box bounds(const Polygon& p) {
    Box b;
    for (Vec2 v : p) b.add(v);
    return b;
}

double signedArea(const Polygon& p) {
    return geometry::signedArea(toGeometry(p));
}

// Weights each edge by its cross product, so a ends as twice the signed area and either winding
// gives the same point. The unit square sums to a = 2 and c = (3, 3), giving (0.5, 0.5).
Vec2 centroid(const Polygon& p) {
    double a = 0;
    Vec2 c;
    for (std::size_t i = 0, n = p.size(); i < n; ++i) {
        double k = cross(p[i], p[(i + 1) % n]);
        a += k;
        c = c + (p[i] + p[(i + 1) % n]) * k;
    }
    if (std::fabs(a) < 1e-12) return p.empty() ? Vec2{} : p[0];
    return c / (3 * a);
}

bool pointInPolygon(Vec2 p, const Polygon& poly) {
    bool in = false;
    for (std::size_t i = 0, n = poly.size(), j = n - 1; i < n; j = i++) {
        const Vec2 &a = poly[i], &b = poly[j];
        // Flips once for each edge crossed by a ray towards +x. One end must be above p.y and the
        // other not, so an outline passing through a vertex at that height counts once, and
        // horizontal edges drop out before the division.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

double distanceToSegment(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 ab = b - a;
    double l2 = dot(ab, ab);
    // For p = (5, 1), a = (0, 0), b = (3, 0), t is clamped from 15/9 to 1, so the distance runs to
    // b. When a equals b, t is 0 and the distance to a is returned.
    double t = l2 > 0 ? std::clamp(dot(p - a, ab) / l2, 0.0, 1.0) : 0.0;
    return (p - (a + ab * t)).length();
}

namespace {

// True only when the ends of each segment lie strictly on opposite sides of the other's line, so
// touching ends and collinear overlap give false.
bool segmentsCross(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    double d1 = cross(b - a, c - a), d2 = cross(b - a, d - a);
    double d3 = cross(d - c, a - c), d4 = cross(d - c, b - c);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0)) && d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0;
}

// Walks the points strictly between i and j, wrapping past the end, and keeps the farthest if it
// lies beyond tol, then does the same on both sides of it. Neighbouring indices have nothing
// between them, so best stays -1 and the recursion stops.
void simplifyRange(const Polygon& p, std::size_t i, std::size_t j, double tol, std::vector<bool>& keep) {
    const std::size_t n = p.size();
    double best = -1;
    std::size_t at = i;
    for (std::size_t k = (i + 1) % n; k != j; k = (k + 1) % n) {
        double d = distanceToSegment(p[k], p[i], p[j]);
        if (d > best) best = d, at = k;
    }
    if (best > tol) {
        keep[at] = true;
        simplifyRange(p, i, at, tol, keep);
        simplifyRange(p, at, j, tol, keep);
    }
}

}  // namespace

bool selfIntersects(const Polygon& p) {
    const std::size_t n = p.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;
            if (segmentsCross(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n])) return true;
        }
    return false;
}

bool isConvexCcw(const Polygon& p) {
    const std::vector<geometry::PointD> pts = toGeometry(p);
    return geometry::turnsLeft(pts, 1e-9) && geometry::signedArea(pts) > 0;
}

Polygon simplifyClosed(const Polygon& p, double tolerance) {
    const std::size_t n = p.size();
    if (n <= 3) return p;
    // Split the loop at two far-apart points so both halves are open chains.
    std::size_t far = 0;
    // Starting below zero makes far at least 1 even if all points coincide, so the two chains
    // never start and end at the same index.
    double best = -1;
    for (std::size_t k = 1; k < n; ++k) {
        double d = (p[k] - p[0]).length();
        if (d > best) best = d, far = k;
    }
    std::vector<bool> keep(n, false);
    keep[0] = keep[far] = true;
    simplifyRange(p, 0, far, tolerance, keep);
    simplifyRange(p, far, 0, tolerance, keep);
    Polygon out;
    for (std::size_t k = 0; k < n; ++k)
        if (keep[k]) out.push_back(p[k]);
    if (out.size() < 3) return p;
    return out;
}

Polygon cleanLoop(const Polygon& p, double minGap, double straightTolerance) {
    Polygon q;
    // The gap is measured from the last point kept, not the last one read: x = 0, 0.4, 0.8, 1.2
    // with minGap 1 keeps 0 and 1.2.
    for (Vec2 v : p)
        if (q.empty() || (v - q.back()).length() > minGap) q.push_back(v);
    while (q.size() > 3 && (q.front() - q.back()).length() <= minGap) q.pop_back();
    bool changed = true;
    // Removing a point changes the line its neighbours are measured against, and the index then
    // steps past the point that moved into its place. Passes therefore repeat until one removes
    // nothing or three points are left.
    while (changed && q.size() > 3) {
        changed = false;
        for (std::size_t i = 0; i < q.size() && q.size() > 3; ++i) {
            const std::size_t n = q.size();
            Vec2 a = q[(i + n - 1) % n], b = q[i], c = q[(i + 1) % n];
            if (distanceToSegment(b, a, c) <= straightTolerance) {
                q.erase(q.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
            }
        }
    }
    return q;
}

std::vector<Polygon> convexDecompose(const Polygon& loop, int maxVertices) {
    Polygon ccw = loop;
    if (signedArea(ccw) < 0) std::reverse(ccw.begin(), ccw.end());
    // A convex loop with too many points still goes on to be split.
    if (isConvexCcw(ccw) && static_cast<int>(ccw.size()) <= maxVertices) return {ccw};
    const std::vector<geometry::PointD> pts = toGeometry(ccw);
    // The roundest ear first: slivers make poor merges. Without an ear the flattest corner goes
    // whatever it turns, so an outline that still crosses itself gives pieces all the same.
    geometry::EarClipping<double> how;
    how.order = geometry::EarOrder::Roundest;
    how.noEar = geometry::NoEar::DropFlattest;
    how.minTurn = 1e-12;
    geometry::Triangulation t = geometry::triangulate(pts, how);
    std::vector<Polygon> out;
    for (const geometry::Corners& piece :
         geometry::mergeConvex(pts, std::move(t.triangles), maxVertices, 1e-12)) {
        Polygon q;
        for (int k : piece) q.push_back(ccw[k]);
        out.push_back(std::move(q));
    }
    return out;
}

double perimeter(const Polygon& p) {
    double l = 0;
    for (std::size_t i = 0, n = p.size(); i < n; ++i) l += (p[(i + 1) % n] - p[i]).length();
    return l;
}

Polygon resampleClosed(const Polygon& p, double step) {
    const double total = perimeter(p);
    // A whole number of samples divides the length evenly, so the last step back to the start is
    // no odd remainder: length 100 at step 7 gives 14 samples about 7.14 apart. Short loops still
    // get 8.
    const int count = std::max(8, static_cast<int>(std::lround(total / step)));
    const double ds = total / count;
    Polygon out;
    out.reserve(count);
    std::size_t seg = 0;
    double segStart = 0;
    const std::size_t n = p.size();
    for (int k = 0; k < count; ++k) {
        double s = k * ds;
        while (true) {
            double len = (p[(seg + 1) % n] - p[seg]).length();
            if (s <= segStart + len || seg + 1 >= n) {
                double t = len > 0 ? (s - segStart) / len : 0;
                out.push_back(p[seg] + (p[(seg + 1) % n] - p[seg]) * std::clamp(t, 0.0, 1.0));
                break;
            }
            segStart += len;
            ++seg;
        }
    }
    return out;
}

std::vector<Polygon> traceContours(const std::vector<float>& f, int w, int h, float level) {
    // Crossing points live on the edges between neighbouring samples: edge id 2*(j*w+i) joins
    // sample (i, j) to (i+1, j), id 2*(j*w+i)+1 joins (i, j) to (i, j+1).
    auto at = [&](int i, int j) { return f[static_cast<std::size_t>(j) * w + i]; };
    auto hEdge = [&](int i, int j) { return 2 * (static_cast<long>(j) * w + i); };
    auto vEdge = [&](int i, int j) { return 2 * (static_cast<long>(j) * w + i) + 1; };
    const std::size_t edges = 2 * static_cast<std::size_t>(w) * h;
    // A crossing edge borders at most two cells, so two links are enough to chain it; -1 marks a
    // free slot.
    std::vector<long> link0(edges, -1), link1(edges, -1);
    auto connect = [&](long a, long b) {
        (link0[a] < 0 ? link0[a] : link1[a]) = b;
        (link0[b] < 0 ? link0[b] : link1[b]) = a;
    };
    for (int j = 0; j + 1 < h; ++j)
        for (int i = 0; i + 1 < w; ++i) {
            bool a = at(i, j) >= level, b = at(i + 1, j) >= level;
            bool c = at(i + 1, j + 1) >= level, d = at(i, j + 1) >= level;
            // One bit per corner. Complementary codes such as 1 and 14 swap inside and outside but
            // cut the same two cell edges, so they share a case.
            int code = (a ? 1 : 0) | (b ? 2 : 0) | (c ? 4 : 0) | (d ? 8 : 0);
            if (code == 0 || code == 15) continue;
            long top = hEdge(i, j), bottom = hEdge(i, j + 1), left = vEdge(i, j), right = vEdge(i + 1, j);
            switch (code) {
                case 1:
                case 14:
                    connect(top, left);
                    break;
                case 2:
                case 13:
                    connect(top, right);
                    break;
                case 3:
                case 12:
                    connect(left, right);
                    break;
                case 4:
                case 11:
                    connect(right, bottom);
                    break;
                case 6:
                case 9:
                    connect(top, bottom);
                    break;
                case 7:
                case 8:
                    connect(left, bottom);
                    break;
                case 5:
                case 10: {
                    // Two diagonal corners are inside and all four edges are cut, so the mean
                    // decides whether those corners join. Corners 1, 0, 1, 0 at level 0.5 have
                    // mean 0.5, which counts as in, and the lines cut off the two outside corners.
                    float mid = (at(i, j) + at(i + 1, j) + at(i + 1, j + 1) + at(i, j + 1)) / 4;
                    bool centreIn = mid >= level;
                    if ((code == 5) == centreIn) {
                        connect(top, right);
                        connect(left, bottom);
                    } else {
                        connect(top, left);
                        connect(right, bottom);
                    }
                    break;
                }
            }
        }
    auto point = [&](long e) {
        long cell = e / 2;
        int i = static_cast<int>(cell % w), j = static_cast<int>(cell / w);
        int i2 = (e % 2 == 0) ? i + 1 : i, j2 = (e % 2 == 0) ? j : j + 1;
        float fa = at(i, j), fb = at(i2, j2);
        double t = fb != fa ? (level - fa) / static_cast<double>(fb - fa) : 0.5;
        return Vec2{i + 0.5 + (i2 - i) * t, j + 0.5 + (j2 - j) * t};
    };
    std::vector<bool> used(edges, false);
    std::vector<Polygon> loops;
    for (std::size_t e = 0; e < edges; ++e) {
        if (link0[e] < 0 || used[e]) continue;
        Polygon loop;
        long prev = -1, cur = static_cast<long>(e);
        while (cur >= 0 && !used[cur]) {
            used[cur] = true;
            loop.push_back(point(cur));
            // Leaves by the link it did not arrive through. The start takes link0, which depends
            // on the order in which cells were scanned, so do not read hole or outline from the
            // winding.
            long next = link0[cur] != prev ? link0[cur] : link1[cur];
            if (next == prev) next = link1[cur];
            prev = cur;
            cur = next;
        }
        if (loop.size() >= 3) loops.push_back(std::move(loop));
    }
    return loops;
}

namespace {

// Squared distance transform of one line (Felzenszwalb and Huttenlocher).
void edt1d(const std::vector<double>& f, std::vector<double>& d, int n) {
    // Each sample q is a parabola f[q] + (x - q)^2. v lists those on the lower envelope and z[k]
    // is where v[k] takes over. n must be at least 1.
    std::vector<int> v(n);
    std::vector<double> z(n + 1);
    int k = 0;
    v[0] = 0;
    z[0] = -1e300;
    z[1] = 1e300;
    for (int q = 1; q < n; ++q) {
        double s;
        while (true) {
            s = ((f[q] + double(q) * q) - (f[v[k]] + double(v[k]) * v[k])) / (2.0 * q - 2.0 * v[k]);
            // The new parabola already wins where v[k] would begin, so v[k] is never lowest and is
            // dropped.
            if (s <= z[k] && k > 0) {
                --k;
                continue;
            }
            break;
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = 1e300;
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < q) ++k;
        d[q] = double(q - v[k]) * (q - v[k]) + f[v[k]];
    }
}

}  // namespace

std::vector<float> distanceToOutside(const std::vector<uint8_t>& inside, int w, int h) {
    // Has to be finite, as edt1d would otherwise subtract infinity from infinity. If no pixel is
    // outside, every distance comes out as about 1e10.
    const double inf = 1e20;
    std::vector<double> grid(static_cast<std::size_t>(w) * h);
    for (std::size_t k = 0; k < grid.size(); ++k) grid[k] = inside[k] ? inf : 0;
    std::vector<double> f(std::max(w, h)), d(std::max(w, h));
    // Columns first, then rows over their results, since squared distances add: a lone outside
    // pixel 3 columns and 4 rows away gives 16, then 9 + 16 = 25, whose root is 5. The image
    // border itself does not count as outside.
    for (int i = 0; i < w; ++i) {
        for (int j = 0; j < h; ++j) f[j] = grid[static_cast<std::size_t>(j) * w + i];
        edt1d(f, d, h);
        for (int j = 0; j < h; ++j) grid[static_cast<std::size_t>(j) * w + i] = d[j];
    }
    std::vector<float> out(grid.size());
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) f[i] = grid[static_cast<std::size_t>(j) * w + i];
        edt1d(f, d, w);
        for (int i = 0; i < w; ++i)
            out[static_cast<std::size_t>(j) * w + i] = static_cast<float>(std::sqrt(d[i]));
    }
    return out;
}

}  // namespace velmora::content
