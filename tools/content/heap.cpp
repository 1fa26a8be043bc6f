/*
 * Scatters pieces over a rectangle by random trial, looking for little overlap. layoutHeap runs
 * eight attempts, each with its own generator and a fresh Grid that counts pieces per cell. Within
 * an attempt each free piece is scored against the cells marked so far, put at its cheapest try
 * and marked in turn, while fixed pieces keep their position. Overlap is thus counted in whole
 * cells rather than exact areas. The items are written only at the end, from the best attempt.
 */
#include "heap.h"

#include <algorithm>
#include <numeric>

#include "noise.h"

namespace velmora::content {

namespace {

constexpr double kCell = 0.05;

struct Grid {
    Box region;
    int nx = 0, ny = 0;
    std::vector<int> occupied;  // pieces covering each cell
    std::vector<int> near;      // pieces within a small gap of each cell

    explicit Grid(const Box& r)
        : region(r),
          nx(static_cast<int>(std::ceil(r.width() / kCell))),
          ny(static_cast<int>(std::ceil(r.height() / kCell))),
          occupied(static_cast<std::size_t>(nx) * ny, 0),
          near(static_cast<std::size_t>(nx) * ny, 0) {}
};

// c must be convex and counter-clockwise, since a point to the right of any edge is refused. A
// point on an edge counts as inside.
bool insideConvex(Vec2 p, const Polygon& c) {
    for (std::size_t i = 0, n = c.size(); i < n; ++i)
        if (cross(c[(i + 1) % n] - c[i], p - c[i]) < 0) return false;
    return true;
}

// Cells whose centres fall inside any part.
std::vector<int> cellsOf(const std::vector<Polygon>& parts, const Grid& g) {
    std::vector<int> out;
    Box b;
    for (auto& c : parts) b.add(bounds(c));
    // The range is clamped to the grid, so whatever lies outside the region is ignored. With
    // region.minX = 0, x = 0.12 falls in cell 2, whose centre is 0.125.
    int i0 = std::max(0, static_cast<int>((b.minX - g.region.minX) / kCell));
    int i1 = std::min(g.nx - 1, static_cast<int>((b.maxX - g.region.minX) / kCell));
    int j0 = std::max(0, static_cast<int>((b.minY - g.region.minY) / kCell));
    int j1 = std::min(g.ny - 1, static_cast<int>((b.maxY - g.region.minY) / kCell));
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            Vec2 p{g.region.minX + (i + 0.5) * kCell, g.region.minY + (j + 0.5) * kCell};
            for (auto& c : parts)
                if (insideConvex(p, c)) {
                    // Each cell is listed once, or overlapping parts of one piece would be charged
                    // as two pieces.
                    out.push_back(j * g.nx + i);
                    break;
                }
        }
    return out;
}

void mark(Grid& g, const std::vector<int>& cells) {
    const int reach = 3;  // cells of gap that count as "close"
    std::vector<uint8_t> seen(g.occupied.size(), 0);
    for (int c : cells) {
        g.occupied[static_cast<std::size_t>(c)]++;
        int i = c % g.nx, j = c / g.nx;
        for (int dj = -reach; dj <= reach; ++dj)
            for (int di = -reach; di <= reach; ++di) {
                int x = i + di, y = j + dj;
                if (x < 0 || y < 0 || x >= g.nx || y >= g.ny) continue;
                std::size_t k = static_cast<std::size_t>(y) * g.nx + x;
                // seen limits a piece to one count per cell, however many of its own cells lie
                // within reach.
                if (!seen[k]) seen[k] = 1, g.near[k]++;
            }
    }
}

bool insideRegion(const std::vector<Polygon>& parts, const Box& r, double margin) {
    for (auto& c : parts)
        for (Vec2 v : c)
            if (v.x < r.minX + margin || v.x > r.maxX - margin || v.y < r.minY + margin ||
                v.y > r.maxY - margin)
                return false;
    return true;
}

double area(const std::vector<Polygon>& parts) {
    double a = 0;
    for (auto& c : parts) a += std::fabs(signedArea(c));
    return a;
}

}  // namespace

std::vector<Polygon> placed(const HeapItem& item) {
    std::vector<Polygon> out;
    for (auto& c : item.convex) {
        Polygon q;
        // Turns about the piece's own origin first, then shifts; the other order would swing the
        // position round as well.
        for (Vec2 v : c) q.push_back(item.position + rotate(v, item.angle));
        out.push_back(std::move(q));
    }
    return out;
}

HeapResult layoutHeap(std::vector<HeapItem>& items, const Box& region, double margin, std::uint64_t seed) {
    // Biggest pieces first; several attempts with different draws, the least overlap wins.
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return area(items[a].convex) > area(items[b].convex);
    });
    double totalArea = 0;
    for (auto& it : items) totalArea += area(it.convex);

    std::vector<Vec2> best;
    std::vector<double> bestAngles;
    double bestCost = 1e300;
    bool bestFits = false;
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Depends on seed and attempt alone, so attempts differ while the same seed repeats the
        // same draws.
        Rng rng(mix64(seed + 1000 * attempt));
        Grid g(region);
        std::vector<Vec2> pos(items.size());
        std::vector<double> ang(items.size(), 0);
        double cost = 0;
        bool fits = true;
        for (std::size_t idx : order) {
            HeapItem probe = items[idx];
            if (probe.fixed) {
                probe.angle = probe.angles.front();
                pos[idx] = probe.position;
                ang[idx] = probe.angle;
                auto cells = cellsOf(placed(probe), g);
                // Cost is read before mark, or the piece would count itself. A piece on a cell
                // already holding two others adds 2.
                for (int c : cells) cost += g.occupied[static_cast<std::size_t>(c)];
                mark(g, cells);
                continue;
            }
            double bestHere = 1e300;
            Vec2 at = region.center();
            double atAngle = probe.angles.front();
            std::vector<int> bestCells;
            bool found = false;
            // Angles at which the piece fits the region at all, with the room left for its place.
            struct Fit {
                double angle;
                Box box;
            };
            std::vector<Fit> fitsAt;
            for (double a : probe.angles) {
                HeapItem t = probe;
                t.angle = a;
                t.position = {};
                Box bb;
                for (auto& c : placed(t)) bb.add(bounds(c));
                if (bb.width() <= region.width() - 2 * margin && bb.height() <= region.height() - 2 * margin)
                    fitsAt.push_back({a, bb});
            }
            for (int tries = 0; tries < 360 && !fitsAt.empty(); ++tries) {
                const Fit& f =
                    fitsAt[static_cast<std::size_t>(rng.range(0, static_cast<int>(fitsAt.size()) - 1))];
                probe.angle = f.angle;
                // The box was measured with the piece at the origin, so its edges are offsets from
                // the position. For a region from 0 to 10, margin 1 and a box from -2 to 3, x is
                // drawn between 3 and 6.
                probe.position = {
                    rng.uniform(region.minX + margin - f.box.minX, region.maxX - margin - f.box.maxX),
                    rng.uniform(region.minY + margin - f.box.minY, region.maxY - margin - f.box.maxY)};
                auto parts = placed(probe);
                if (!insideRegion(parts, region, margin)) continue;
                auto cells = cellsOf(parts, g);
                double c = 0;
                // near includes the covered cells, so a covered cell costs 1.08 per earlier piece
                // and a merely close one 0.08. This steers the choice towards gaps, but the
                // attempt's cost counts overlap alone.
                for (int cell : cells)
                    c += g.occupied[static_cast<std::size_t>(cell)] +
                         0.08 * g.near[static_cast<std::size_t>(cell)];
                if (c < bestHere) {
                    bestHere = c, at = probe.position, atAngle = probe.angle;
                    bestCells = std::move(cells), found = true;
                }
            }
            // Either no angle fits or no try passed. at is still the region's centre, and the
            // piece is marked there so that later ones are steered away from it.
            if (!found) {
                fits = false;
                probe.position = region.center();
                probe.angle = atAngle;
                bestCells = cellsOf(placed(probe), g);
            }
            pos[idx] = at;
            ang[idx] = atAngle;
            for (int c : bestCells) cost += g.occupied[static_cast<std::size_t>(c)];
            mark(g, bestCells);
        }
        // An attempt where everything fits beats one that does not, whatever the cost; cost
        // decides only between equals. The first attempt is taken either way, so best is filled
        // before it is read.
        if ((fits && !bestFits) || (fits == bestFits && cost < bestCost)) {
            bestCost = cost, best = pos, bestAngles = ang, bestFits = fits;
        }
    }
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i].position = best[i], items[i].angle = bestAngles[i];
    HeapResult r;
    r.fits = bestFits;
    // Turns cells into a share of the total area: 40 overlapping cells cover 0.1, which over a
    // total of 2 gives 0.05.
    r.overlap = totalArea > 0 ? bestCost * kCell * kCell / totalArea : 0;
    return r;
}

}  // namespace velmora::content
