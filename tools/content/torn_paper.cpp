/*
 * Turns one flat part into a picture of a torn piece of paper together with its collision shapes.
 * The part is drawn as a mask, its outline traced, and from that come the origin and the collision
 * polygons, which do not depend on the tear. Noise then pushes the same outline about to make the
 * colour edge, the white paper rim and its fuzz, which are painted as two layers, grained, set
 * over two shadows and cropped. World units have y up and pixels y down, so most steps work in
 * pixels and flip y when they store a result.
 */
#include "torn_paper.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "noise.h"

namespace velmora::content {

namespace {

const Rgb kPaper = parseHex("#FFFEFA");
const Rgb kShadow = parseHex("#5C381F");

// Lets unique_ptr release cairo objects, so they are freed even when a later step throws.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

Surface makeSurface(cairo_format_t f, int w, int h) {
    Surface s(cairo_image_surface_create(f, w, h));
    // cairo returns an error surface instead of null, so failure, for example from an impossible
    // size, shows only in the status.
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cairo surface");
    return s;
}

void loopPath(cairo_t* cr, const Polygon& p) {
    cairo_new_path(cr);
    for (std::size_t i = 0; i < p.size(); ++i)
        i == 0 ? cairo_move_to(cr, p[i].x, p[i].y) : cairo_line_to(cr, p[i].x, p[i].y);
    cairo_close_path(cr);
}

// Eases from 0 at a to 1 at b with flat ends; a and b must differ. From 0 to 1, an x of 0.25 gives
// about 0.156.
double smoothstep(double a, double b, double x) {
    double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

void setColor(cairo_t* cr, Rgb c, double a) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, a);
}

// Expects the world matrix to be set on cr, since the line widths, dot sizes and spacing are in
// the same units as the shape's points.
void paintDetail(cairo_t* cr, const Detail& d) {
    setColor(cr, d.color, d.alpha);
    switch (d.kind) {
        case Detail::Kind::Fill:
            paintShape(cr, d.shape);
            break;
        case Detail::Kind::Stroke:
            cairo_new_path(cr);
            shapePath(cr, d.shape);
            cairo_set_line_width(cr, d.width);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            // An empty dash list has count 0, which means a solid line. The pattern is cleared
            // after the stroke so that it does not carry over to later lines.
            cairo_set_dash(cr, d.dash.data(), static_cast<int>(d.dash.size()), 0);
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
            break;
        case Detail::Kind::Dots: {
            std::vector<Vec2> pts = d.shape.points;
            // Repeats the first point so that the closing side gets dots too.
            if (d.shape.closed && !pts.empty()) pts.push_back(pts.front());
            double carry = 0;
            for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
                Vec2 a = pts[i], b = pts[i + 1];
                double len = (b - a).length();
                // The spacing must be above zero or this never ends. The tiny tolerance keeps a
                // dot that falls exactly on the segment's end.
                for (double s = carry; s <= len + 1e-9; s += d.spacing) {
                    Vec2 p = a + (b - a) * (len > 0 ? s / len : 0);
                    cairo_new_path(cr);
                    cairo_arc(cr, p.x, p.y, d.dotRadius, 0, 2 * M_PI);
                    cairo_fill(cr);
                    carry = s + d.spacing - len;
                }
            }
            break;
        }
    }
}

}  // namespace

// The same seed gives the same tear. Throws when the part leaves no silhouette; lesser problems go
// into the warnings and the piece is still made.
PieceArt renderPiece(const Part& part, std::uint64_t seed, const TearStyle& style) {
    PieceArt art;
    const double P = style.pixelsPerUnit;
    // Sizes multiplied by k are given in screen pixels and scaled to the output. At 200 pixels per
    // unit against 100 on screen, k is 2 and a 5 pixel line is drawn 10 wide.
    const double k = P / style.screenPixelsPerUnit;
    Rng rng(seed);

    Box b;
    for (const Shape& s : part.shapes) b.add(shapeBounds(s));
    // Margin for what reaches past the silhouette: the tear, the rim, loose fibres and the
    // blurred, shifted shadow.
    const int pad = static_cast<int>(std::ceil(48 * k));
    // Rounding outward to whole pixels keeps the full shape inside and lets one integer offset
    // link pixels to world positions.
    const long left = static_cast<long>(std::floor(b.minX * P)),
               right = static_cast<long>(std::ceil(b.maxX * P));
    const long bottom = static_cast<long>(std::floor(b.minY * P)),
               top = static_cast<long>(std::ceil(b.maxY * P));
    const long X0 = left - pad, Ytop = top + pad;
    const int W = static_cast<int>(right - left) + 2 * pad, H = static_cast<int>(top - bottom) + 2 * pad;
    cairo_matrix_t world;
    // Maps world to pixels with y flipped. With P = 100, X0 = -50 and Ytop = 300, the point (1, 2)
    // lands on pixel (150, 100).
    cairo_matrix_init(&world, P, 0, 0, -P, static_cast<double>(-X0), static_cast<double>(Ytop));

    // Silhouette of this part: shapes united, cuts taken away.
    Surface mask = makeSurface(CAIRO_FORMAT_A8, W, H);
    {
        Context cr(cairo_create(mask.get()));
        cairo_set_matrix(cr.get(), &world);
        cairo_set_source_rgba(cr.get(), 0, 0, 0, 1);
        for (const Shape& s : part.shapes) paintShape(cr.get(), s);
        // From here painting erases, so cuts must come after all shapes.
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_DEST_OUT);
        for (const Shape& s : part.cuts) paintShape(cr.get(), s);
    }
    std::vector<float> field = alphaOf(mask.get());
    std::vector<Polygon> loops = traceContours(field, W, H, 0.5f);
    if (loops.empty()) throw std::runtime_error(part.name + ": empty silhouette");
    // The loop with the largest area is the outline. Areas are compared without sign, since the
    // sign only tells the direction of the trace.
    std::size_t outerAt = 0;
    for (std::size_t i = 1; i < loops.size(); ++i)
        if (std::fabs(signedArea(loops[i])) > std::fabs(signedArea(loops[outerAt]))) outerAt = i;
    const Polygon& outer = loops[outerAt];
    // Only loops above 30 square screen pixels are worth a warning; smaller specks are dropped
    // silently.
    for (std::size_t i = 0; i < loops.size(); ++i)
        if (i != outerAt && std::fabs(signedArea(loops[i])) > 30 * k * k)
            art.warnings.push_back(part.name + ": silhouette has a hole or a second island (ignored)");

    // The origin: a point well inside this part near the middle of its box, so the marker circle
    // lies inside the piece and a touch at the origin picks it.
    std::vector<uint8_t> inside(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) inside[i] = field[i] >= 0.5f;
    std::vector<float> dist = distanceToOutside(inside, W, H);
    double dMax = 0;
    for (float d : dist) dMax = std::max(dMax, static_cast<double>(d));
    // How far inside the origin must lie, in pixels. Neither bound exceeds what the part can
    // offer, so some pixel always qualifies. With P = 100, a greatest depth of 40 gives 24, raised
    // to 30; a depth of 100 gives 60, cut to 50.
    const double thr = std::clamp(0.6 * dMax, std::min(0.3 * P, 0.9 * dMax), 0.5 * P);
    Box ob = bounds(outer);
    Vec2 mid = ob.center();
    double bestCost = 1e300;
    int oi = 0, oj = 0;
    for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i) {
            if (dist[static_cast<std::size_t>(j) * W + i] < thr) continue;
            double dx = i + 0.5 - mid.x, dy = j + 0.5 - mid.y, cost = dx * dx + dy * dy;
            // Of the pixels deep enough, the one nearest the middle of the box wins; on a tie the
            // first in row order stays.
            if (cost < bestCost) bestCost = cost, oi = i, oj = j;
        }
    art.clearance = dist[static_cast<std::size_t>(oj) * W + oi] / P;
    // Takes the pixel's corner, not its centre, so that this is the same point as originX and
    // originY in the picture and as the zero of the collision shapes.
    art.origin = {static_cast<double>(X0 + oi) / P, static_cast<double>(Ytop - oj) / P};

    // Collision outline, relative to the origin.
    Polygon local;
    for (Vec2 v : outer) local.push_back({(v.x - oi) / P, (oj - v.y) / P});
    // Flipping y reverses the winding, so the loop is turned where needed to give it a positive
    // area.
    if (signedArea(local) < 0) std::reverse(local.begin(), local.end());
    // The outline is stored in world position, while the convex pieces below stay relative to the
    // origin.
    for (Vec2 v : local) art.outline.push_back(v + art.origin);
    Polygon simple;
    // Tries the coarsest outline first and goes finer only while the simplified loop crosses
    // itself. If none passes, the finest is used.
    for (double tol : {0.02, 0.012, 0.006, 0.003}) {
        simple = cleanLoop(simplifyClosed(local, tol), 0.02, 0.002);
        if (!selfIntersects(simple)) break;
    }
    for (Polygon& c : convexDecompose(simple, 8)) {
        // Rounds to a thousandth of a unit, so 0.12345 becomes 0.123.
        for (Vec2& v : c) v = {std::round(v.x * 1000) / 1000, std::round(v.y * 1000) / 1000};
        art.convex.push_back(std::move(c));
    }

    // The tear: the colour edge wanders about the outline; the white paper core shows outside it
    // in a band of varying width that vanishes in places, with a fuzzy rim and loose fibres.
    Polygon base = resampleClosed(outer, 0.5);
    const std::size_t n = base.size();
    const bool ccw = signedArea(base) > 0;
    std::vector<Vec2> normal(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The direction is taken across four steps, which evens out the pixel stairs of the trace.
        // Adding n before subtracting keeps the unsigned index from going below zero.
        Vec2 t = (base[(i + 2) % n] - base[(i + n - 2) % n]).normalized();
        // The sign follows the winding, so normals point outward whichever way the loop was
        // traced.
        normal[i] = ccw ? t.perp() * -1.0 : t.perp();
    }
    {
        std::vector<Vec2> smooth(n);
        // Averages the normals over about three screen pixels each way, so that points pushed out
        // at a corner do not fan apart or cross. The window must not be longer than the loop, or
        // the wrapped index turns negative.
        const long win = static_cast<long>(std::ceil(3 * k)), ln = static_cast<long>(n);
        for (long i = 0; i < ln; ++i) {
            Vec2 acc;
            for (long d = -win; d <= win; ++d)
                acc = acc + normal[static_cast<std::size_t>((i + d + ln) % ln)];
            smooth[static_cast<std::size_t>(i)] = acc.normalized();
        }
        normal = smooth;
    }
    // Measured in screen pixels, so the noise keeps its look at any output resolution.
    const double perimeterDesign = perimeter(base) / k;
    const double minDim = std::min(ob.width(), ob.height()) / P;
    // Small pieces get a weaker tear: 0.6 of it up to 1 unit across, 0.8 at 1.4 units and the full
    // tear from 1.8.
    const double small = std::clamp(0.6 + 0.4 * (minDim - 1.0) / 0.8, 0.6, 1.0);
    // Lattice noise swings about half its range on average, hence the factor on the amplitudes.
    LoopOctaves tear(mix64(seed + 1), perimeterDesign, {95, 40, 17, 7.5, 3.2, 1.3},
                     {3.3, 2.2, 1.45, 1.0, 0.65, 0.45});
    // Each noise has its own seed offset, so rim width, jags and fuzz do not follow the shape of
    // the tear.
    LoopOctaves band(mix64(seed + 2), perimeterDesign, {170, 70, 30}, {1.0, 0.5, 0.25});
    LoopOctaves jag(mix64(seed + 3), perimeterDesign, {4.0, 2.0, 1.2}, {0.6, 0.45, 0.3});
    LoopOctaves fuzz(mix64(seed + 4), perimeterDesign, {6.0, 2.5}, {0.7, 0.5});
    Polygon colourEdge(n), whiteEdge(n), fuzzEdge(n);
    const double bandScale = 0.55 + 0.45 * small;
    for (std::size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / n;
        colourEdge[i] = base[i] + normal[i] * (tear(t) * small * k);
        // The rim's width runs from 0.4 where the noise is low to 7 screen pixels where it is
        // high.
        double w = 0.4 + 6.6 * std::pow(smoothstep(-0.45, 0.85, band(t)), 1.1);
        // The floor of 0.25 keeps the white edge outside the colour edge even where the jags pull
        // inward.
        double wb = std::max(0.25, w * bandScale + jag(t));
        whiteEdge[i] = colourEdge[i] + normal[i] * (wb * k);
        fuzzEdge[i] = whiteEdge[i] + normal[i] * (std::max(0.15, 0.7 + fuzz(t)) * k);
    }

    Surface whiteS = makeSurface(CAIRO_FORMAT_ARGB32, W, H);
    {
        cairo_t* cr = cairo_create(whiteS.get());
        // Pushed edges may overlap themselves; the winding rule fills such spots where even-odd
        // would leave holes.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        // The fuzz goes first and half clear; the solid white then covers all but its outer rim.
        setColor(cr, kPaper, 0.55);
        loopPath(cr, fuzzEdge);
        cairo_fill(cr);
        setColor(cr, kPaper, 1);
        loopPath(cr, whiteEdge);
        cairo_fill(cr);
        // One loose fibre per 110 screen pixels of outline, at least two: an outline of 880 gets
        // eight.
        const int fibres = std::max(2, static_cast<int>(std::lround(perimeterDesign / 110)));
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (int f = 0; f < fibres; ++f) {
            std::size_t i = static_cast<std::size_t>(rng.uniform() * n) % n;
            Vec2 dir = rotate(normal[i], rng.uniform(-38, 38));
            double len = rng.uniform(2.5, 6.0) * k, bend = rng.uniform(-1.5, 1.5) * k;
            // Starts slightly inside the white edge so that no gap shows between fibre and paper.
            Vec2 p0 = whiteEdge[i] - normal[i] * (0.6 * k), p2 = p0 + dir * len;
            Vec2 p1 = (p0 + p2) / 2 + dir.perp() * bend;
            cairo_new_path(cr);
            cairo_move_to(cr, p0.x, p0.y);
            cairo_curve_to(cr, p1.x, p1.y, p1.x, p1.y, p2.x, p2.y);
            cairo_set_line_width(cr, 0.6 * k);
            setColor(cr, kPaper, 0.9);
            cairo_stroke(cr);
        }
        cairo_destroy(cr);
    }

    Surface colourS = makeSurface(CAIRO_FORMAT_ARGB32, W, H);
    {
        cairo_t* cr = cairo_create(colourS.get());
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        loopPath(cr, colourEdge);
        // This clip stays for the rest of the layer, so fibres, details and edge lines cannot
        // spill onto the white rim.
        cairo_clip(cr);
        setColor(cr, part.color, 1);
        cairo_paint(cr);
        // Paper fibres in the sheet itself: faint short curves.
        const double areaDesign = std::fabs(signedArea(outer)) / (k * k);
        // One fibre per 1600 square screen pixels, held between 3 and 40.
        const int fibres = std::clamp(static_cast<int>(areaDesign / 1600), 3, 40);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (int f = 0; f < fibres; ++f) {
            Vec2 p0{rng.uniform(ob.minX, ob.maxX), rng.uniform(ob.minY, ob.maxY)};
            Vec2 dir = rotate({1, 0}, rng.uniform(0, 360));
            double len = rng.uniform(8, 20) * k, bend = rng.uniform(-3, 3) * k;
            Vec2 p2 = p0 + dir * len, p1 = (p0 + p2) / 2 + dir.perp() * bend;
            cairo_new_path(cr);
            cairo_move_to(cr, p0.x, p0.y);
            cairo_curve_to(cr, p1.x, p1.y, p1.x, p1.y, p2.x, p2.y);
            cairo_set_line_width(cr, 0.7 * k);
            if (f % 2 == 0)
                setColor(cr, kPaper, 0.07);
            else
                setColor(cr, kShadow, 0.04);
            cairo_stroke(cr);
        }
        // Details are in world units, so the matrix is switched for them alone; the edges after
        // them are in pixels again. The clip stays in force.
        cairo_save(cr);
        cairo_set_matrix(cr, &world);
        for (const Detail& d : part.details) paintDetail(cr, d);
        cairo_restore(cr);
        // A faint darkening just inside the colour edge.
        loopPath(cr, colourEdge);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        setColor(cr, kShadow, 0.06);
        // The clip hides the outer half of the line, so 2.5 screen pixels of it show inside. The
        // narrower line on the same path then deepens the tone close to the edge.
        cairo_set_line_width(cr, 5 * k);
        cairo_stroke_preserve(cr);
        setColor(cr, kShadow, 0.07);
        cairo_set_line_width(cr, 2 * k);
        cairo_stroke(cr);
        cairo_destroy(cr);
    }

    Image colour = fromSurface(colourS.get());
    Image white = fromSurface(whiteS.get());
    // Grain: light from above, speckle, soft blotches; the white core gets a little too.
    const std::uint64_t gs = mix64(seed + 5);
    for (int y = 0; y < H; ++y) {
        // Goes from 4.5 % lighter at the top of the outline to 5.5 % darker at its bottom. The
        // floor of 1 avoids dividing by zero on a flat box.
        double shade = 0.045 - 0.10 * std::clamp((y - ob.minY) / std::max(1.0, ob.height()), 0.0, 1.0);
        for (int x = 0; x < W; ++x) {
            float* c = colour.at(x, y);
            if (c[3] > 0) {
                // Soft blotches at two scales (with the fibres drawn above). Per-pixel speckle would
                // add a third to the PNG size for a texture nobody sees at play scale.
                double g = 0.013 * valueNoise2(gs + 1, x / (7 * k), y / (7 * k)) +
                           0.008 * valueNoise2(gs + 2, x / (26 * k), y / (26 * k));
                float m = static_cast<float>(1 + shade + g);
                // Colours are premultiplied, so none may rise above its pixel's alpha when it is
                // brightened.
                for (int ch = 0; ch < 3; ++ch) c[ch] = std::min(c[3], c[ch] * m);
            }
            float* w = white.at(x, y);
            if (w[3] > 0) {
                float m = static_cast<float>(
                    1 - 0.012 * (0.5 + 0.5 * valueNoise2(gs + 3, x / (5 * k), y / (5 * k))));
                for (int ch = 0; ch < 3; ++ch) w[ch] *= m;
            }
        }
    }
    std::vector<float> shadowA(static_cast<std::size_t>(W) * H), shadowB;
    // Takes the larger alpha of the two layers, so the shadow falls from the whole piece and does
    // not double where they overlap.
    for (std::size_t i = 0; i < shadowA.size(); ++i)
        shadowA[i] = std::max(white.px[i * 4 + 3], colour.px[i * 4 + 3]);
    shadowB = shadowA;
    // Two shadows from one shape: a wide soft one for height and a tight one for contact with the
    // page.
    blurPlane(shadowA, W, H, 4.5 * k);
    blurPlane(shadowB, W, H, 1.3 * k);
    Image out(W, H);
    // Shadows go down first, then the white, then the colour, since each layer covers those before
    // it.
    overMask(out, shadowA, kShadow, 0.24f, static_cast<int>(std::lround(0.8 * k)),
             static_cast<int>(std::lround(3.2 * k)));
    overMask(out, shadowB, kShadow, 0.16f, 0, static_cast<int>(std::lround(1.1 * k)));
    over(out, white, 0, 0);
    over(out, colour, 0, 0);

    Rect r = opaqueBounds(out);
    // Keeps a one-pixel margin around the drawn area where the canvas allows: columns 10 to 59
    // become 9 to 60.
    r.x = std::max(0, r.x - 1), r.y = std::max(0, r.y - 1);
    r.w = std::min(W - r.x, r.w + 2), r.h = std::min(H - r.y, r.h + 2);
    art.image = crop(out, r);
    art.originX = oi - r.x;
    art.originY = oj - r.y;
    // The picture's box in world units around the origin, y up. With P = 100, an origin at (40,
    // 30) in a 100 by 80 picture gives x from -0.4 to 0.6 and y from -0.5 to 0.3.
    art.extent.add(Vec2{-art.originX / P, (art.originY - r.h) / P});
    art.extent.add(Vec2{(r.w - art.originX) / P, art.originY / P});
    // Judged by the smaller side of the box around the untorn outline, so the rim does not count
    // towards it.
    if (minDim < 0.9) art.warnings.push_back(part.name + ": narrower than 0.9 units, hard to pick");
    return art;
}

}  // namespace velmora::content
