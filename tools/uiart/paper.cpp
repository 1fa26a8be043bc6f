/*
 * Makes torn paper sheets from seeds alone, so the same outline, seed and look give the same
 * sheet. The integer hash feeds the lattice noise and the looped noise; the first becomes grain,
 * the second pushes an evenly resampled outline in and out along its normals. Drawing a sheet
 * turns the resulting outlines into coverage planes, then paints them from the bottom up: shadows,
 * fuzz, white core, fibres, coloured layer, edge shading. Each layer of noise takes its own offset
 * from the one seed, so changing an offset changes the look of existing art. Outlines and noise
 * are in design pixels, planes in output pixels.
 */
#include "paper.h"

#include <algorithm>
#include <cmath>

namespace velmora::uiart {

namespace {

// Slope is zero at 0 and 1, so neighbouring noise cells join without a crease.
double smooth(double t) {
    return t * t * (3 - 2 * t);
}

// Catmull-Rom through four values.
double cubic(double a, double b, double c, double d, double t) {
    // Gives b at t = 0 and c at t = 1; a and d only set the slopes there. It can overshoot its
    // inputs: -1, 1, 1, -1 at t = 0.5 gives 1.25.
    return b + 0.5 * t * (c - a + t * (2 * a - 5 * b + 4 * c - d + t * (3 * (b - c) + d - a)));
}

// Signed area, positive when the outline runs clockwise on screen (y down).
double orientation(const std::vector<V2>& p) {
    // The shoelace sum is not halved, because the caller uses only its sign.
    double s = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const V2& a = p[i];
        const V2& b = p[(i + 1) % p.size()];
        s += a.x * b.y - b.x * a.y;
    }
    return s;
}

// Evenly spaced points along a closed outline.
std::vector<V2> resample(const std::vector<V2>& in, double step, double& length) {
    // The outline needs at least one point. The real spacing is length / count, not exactly step:
    // a length of 100 with step 3 gives 33 points about 3.03 apart.
    std::size_t n = in.size();
    std::vector<double> cum(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        V2 d = in[(i + 1) % n] - in[i];
        cum[i + 1] = cum[i] + std::hypot(d.x, d.y);
    }
    length = cum[n];
    int count = std::max(8, static_cast<int>(std::round(length / step)));
    std::vector<V2> out;
    out.reserve(static_cast<std::size_t>(count));
    std::size_t seg = 0;
    for (int k = 0; k < count; ++k) {
        // Stops short of the full length, so the first point is not repeated at the end. As s only
        // grows, seg moves forward and never restarts.
        double s = length * k / count;
        while (seg + 1 < n && cum[seg + 1] < s) ++seg;
        double segLen = cum[seg + 1] - cum[seg];
        // Repeated input points make a segment of zero length, which must not be divided by.
        double t = segLen > 0 ? (s - cum[seg]) / segLen : 0;
        out.push_back(in[seg] + (in[(seg + 1) % n] - in[seg]) * t);
    }
    return out;
}

}  // namespace

// The SplitMix64 step: unsigned arithmetic wraps by definition, so the result is the same on every
// platform.
std::uint64_t mix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

double hashSigned(std::uint64_t seed, std::int64_t a, std::int64_t b) {
    // b is mixed before it meets a, and the result is mixed again with the seed, so swapping a and
    // b gives another value.
    std::uint64_t h = mix64(seed ^ mix64(static_cast<std::uint64_t>(a) * 0x632BE59BD9B4E019ULL ^
                                         mix64(static_cast<std::uint64_t>(b) + 0x8CB92BA72F3D8DD7ULL)));
    // The top 53 bits fit a double exactly. Dividing by 2^52 gives [0, 2), so the result reaches
    // -1 but stays just below 1.
    return static_cast<double>(h >> 11) / static_cast<double>(1ULL << 52) - 1.0;
}

double valueNoise(std::uint64_t seed, double x, double y) {
    // floor, not truncation, keeps the cells even across zero: x = -0.25 lies in cell -1 at 0.75.
    double fx = std::floor(x), fy = std::floor(y);
    auto ix = static_cast<std::int64_t>(fx), iy = static_cast<std::int64_t>(fy);
    double tx = smooth(x - fx), ty = smooth(y - fy);
    double a = hashSigned(seed, ix, iy), b = hashSigned(seed, ix + 1, iy);
    double c = hashSigned(seed, ix, iy + 1), d = hashSigned(seed, ix + 1, iy + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Fewer than three cycles are raised to three.
LoopNoise::LoopNoise(std::uint64_t seed, int cycles) : v_(static_cast<std::size_t>(std::max(cycles, 3))) {
    for (std::size_t i = 0; i < v_.size(); ++i) v_[i] = hashSigned(seed, static_cast<std::int64_t>(i), 77);
}

double LoopNoise::operator()(double t) const {
    auto n = static_cast<int>(v_.size());
    // Only the fraction of t counts, so 1.25 reads the same as 0.25.
    double u = (t - std::floor(t)) * n;
    int i = static_cast<int>(std::floor(u));
    double f = u - i;
    // The double modulo brings i - 1 = -1 round to the last value, which is what closes the loop
    // without a seam.
    auto at = [&](int k) { return v_[static_cast<std::size_t>(((k % n) + n) % n)]; };
    return cubic(at(i - 1), at(i), at(i + 1), at(i + 2), f);
}

double grain(std::uint64_t seed, double x, double y, double strength) {
    double blotch =
        0.55 * valueNoise(seed, x / 11.0, y / 11.0) + 0.3 * valueNoise(seed + 1, x / 4.0, y / 4.0);
    double speck = 0.2 * valueNoise(seed + 2, x / 1.6, y / 1.6);
    // Short fibres: stretched noise, kept only where it peaks.
    double f = valueNoise(seed + 3, x / 9.0 + 0.3 * y / 9.0, y / 1.4);
    // Only peaks above 0.55 count, and they only brighten: 0.75 adds 0.44 before strength is
    // applied.
    double fibre = f > 0.55 ? (f - 0.55) * 2.2 : 0;
    return 1 + strength * (blotch + speck + fibre);
}

Tear tear(const std::vector<V2>& outline, std::uint64_t seed, double amp, double coreWidth, double step) {
    double length = 0;
    std::vector<V2> base = resample(outline, step, length);
    // Flips the normals for outlines that run the other way, so they point outwards either way and
    // the white band lies outside the colour.
    double dir = orientation(base) >= 0 ? 1 : -1;
    std::size_t n = base.size();
    std::vector<V2> normal(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The tangent spans both neighbours, which smooths the normal at corners. If they
        // coincide, the normal is zero and the point stays put.
        V2 t = base[(i + 1) % n] - base[(i + n - 1) % n];
        double len = std::hypot(t.x, t.y);
        if (len <= 0) len = 1;
        normal[i] = V2{t.y / len, -t.x / len} * dir;
    }
    // Six octaves along the edge (design pixels), and the white band's slow width.
    static constexpr double kWave[] = {95, 40, 17, 7, 3, 1.3};
    static constexpr double kAmp[] = {2.2, 1.3, 0.8, 0.55, 0.4, 0.3};
    std::vector<LoopNoise> octaves;
    for (int k = 0; k < 6; ++k)
        octaves.emplace_back(seed + 11 * k, std::max(3, static_cast<int>(std::round(length / kWave[k]))));
    // Cycle counts come from the outline's length, so the features keep their size on any sheet: a
    // 700 pixel outline gives the band 10 cycles.
    LoopNoise band(seed + 101, std::max(3, static_cast<int>(std::round(length / 70)))),
        band2(seed + 102, std::max(3, static_cast<int>(std::round(length / 23)))),
        jag(seed + 103, std::max(3, static_cast<int>(std::round(length / 2.2))));

    Tear out;
    out.colour.reserve(n);
    out.core.reserve(n);
    out.fuzz.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / static_cast<double>(n);
        // d can be negative, so the colour edge wanders to both sides of the given outline.
        double d = 0;
        for (int k = 0; k < 6; ++k) d += kAmp[k] * octaves[static_cast<std::size_t>(k)](t);
        d *= amp;
        // The band: wide in places, gone in others.
        double b = std::clamp(0.5 + 0.7 * band(t) + 0.3 * band2(t), 0.0, 1.0);
        // Squaring b favours thin bands: b = 0.5 gives 2.05 and b = 1 gives 7, before scaling. The
        // 0.4 keeps a sliver of core everywhere.
        double width = (0.4 + 6.6 * b * b) * coreWidth * std::max(amp, 0.5);
        double j = std::max(0.0, jag(t)) * 0.6 * coreWidth;
        V2 c = base[i] + normal[i] * d;
        // The three outlines share index i and its normal; the fibres below rely on that to find
        // their place on the core.
        out.colour.push_back(c);
        out.core.push_back(c + normal[i] * (width + j));
        out.fuzz.push_back(c + normal[i] * (width + j + 1.1 * coreWidth));
    }
    // A few short white fibres sticking out of the core.
    int fibres = std::max(2, static_cast<int>(length / 90));
    for (int f = 0; f < fibres; ++f) {
        // Each fibre stays within the middle 80% of its own share of the outline, so they look
        // scattered but do not bunch up.
        double u = (f + 0.5 + 0.4 * hashSigned(seed + 201, f)) / fibres;
        auto i = static_cast<std::size_t>(std::clamp(u, 0.0, 0.999) * static_cast<double>(n));
        V2 nrm = normal[i];
        double tilt = 0.7 * hashSigned(seed + 202, f);
        V2 dirv{nrm.x * std::cos(tilt) - nrm.y * std::sin(tilt),
                nrm.x * std::sin(tilt) + nrm.y * std::cos(tilt)};
        double len = (2.5 + 2.0 * (1 + hashSigned(seed + 203, f))) * coreWidth;
        // Starts inside the core so that the fibre has no gap at its root.
        V2 start = out.core[i] - nrm * (1.0 * coreWidth);
        std::vector<V2> stroke;
        for (int k = 0; k <= 4; ++k) {
            double s = len * k / 4.0;
            // Sideways drift grows with the square of the distance, up to 12% of the length at the
            // tip. coreWidth must be above zero, as len is a divisor here.
            double bend = 0.12 * s * s / len * hashSigned(seed + 204, f);
            stroke.push_back(start + dirv * s + V2{-dirv.y, dirv.x} * bend);
        }
        out.fibres.push_back(stroke);
    }
    return out;
}

Rgba shadowColour(double alpha) {
    return hex(0x5C381F, alpha);
}

void dropShadow(Canvas& cv, const Plane& shape, V2 offset, double sigma, double alpha, V2 contactOffset,
                double contactSigma, double contactAlpha) {
    // The shape is already in output pixels, while offsets and blurs arrive in design pixels and
    // need scaling. Call this before painting the shape itself, or the shadow lands on top of it.
    double s = cv.scale();
    Plane a = blurredShadow(shape, offset.x * s, offset.y * s, sigma * s);
    fadeBorders(a, 3 * s);
    paint(cv.img, a, shadowColour(alpha));
    if (contactAlpha > 0) {
        Plane b = blurredShadow(shape, contactOffset.x * s, contactOffset.y * s, contactSigma * s);
        fadeBorders(b, 2 * s);
        paint(cv.img, b, shadowColour(contactAlpha));
    }
}

Plane drawPaper(Canvas& cv, const std::vector<V2>& outline, std::uint64_t seed, const PaperLook& look) {
    double s = cv.scale();
    // A step of 1 / s samples the edge about once per output pixel, so finer output shows finer
    // tearing.
    Tear t = tear(outline, seed, look.amp, look.coreWidth, 1.0 / s);
    Plane core = cv.fill([&](cairo_t* cr) { polygon(cr, t.core); });
    Plane fuzz = cv.fill([&](cairo_t* cr) { polygon(cr, t.fuzz); });
    Plane colour = cv.fill([&](cairo_t* cr) { polygon(cr, t.colour); });
    Plane fibres = cv.stroke(
        [&](cairo_t* cr) {
            for (auto& f : t.fibres) {
                cairo_move_to(cr, f[0].x, f[0].y);
                for (std::size_t k = 1; k < f.size(); ++k) cairo_line_to(cr, f[k].x, f[k].y);
            }
        },
        0.55);
    // The shadow is cast by core and fuzz together, with the fuzz weakened by the same 0.55 it is
    // painted with.
    Plane body(core.w, core.h);
    for (std::size_t i = 0; i < body.v.size(); ++i) body.v[i] = std::max(core.v[i], fuzz.v[i] * 0.55f);

    dropShadow(cv, body, look.shadowOffset, look.shadowSigma, look.shadowAlpha, look.contactOffset,
               look.contactSigma, look.contactAlpha);
    paint(cv.img, fuzz, look.core, 0.55);
    paint(cv.img, core, look.core);
    paint(cv.img, fibres, look.core, 0.8);
    // Painted after the core and fibres, so it covers whatever part of them lies beneath it.
    paintWith(cv.img, colour, [&](int x, int y) {
        // Pixel centres go back to design pixels, so grain and gradient keep their size at any
        // scale.
        double dx = (x + 0.5) / s, dy = (y + 0.5) / s;
        Rgba c = look.colour;
        if (look.gradient)
            c = mixRgba(look.colour, look.bottom, std::clamp((dy - look.top) / look.height, 0.0, 1.0));
        double g = grain(seed + 500, dx, dy, look.grain);
        return Rgba{c.r * g, c.g * g, c.b * g, c.a};
    });
    if (look.edgeShade > 0) {
        // Near a straight edge the blurred copy is about 0.5, so the rim is about 1 and takes the
        // full darkening; deep inside, the copy is 1 and the rim fades to 0.
        Plane inner = colour;
        blur(inner, 1.6 * s);
        Plane rim(colour.w, colour.h);
        for (std::size_t i = 0; i < rim.v.size(); ++i)
            rim.v[i] = std::clamp(colour.v[i] * (1 - inner.v[i]) * 2.0f, 0.f, 1.f);
        shade(cv.img, rim, [&](int, int) { return 1 - look.edgeShade; });
    }
    return colour;
}

}  // namespace velmora::uiart
