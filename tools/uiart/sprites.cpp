/*
 * Draws the interface and world sprites with Cairo and returns them as one list sorted by name. A
 * maker function opens a Canvas, turns paths into coverage masks (Planes), composites them into
 * cv.img from back to front, and ends by handing the canvas to uiArt or worldArt, which takes the
 * image out of it. Paths are given in design pixels, while blur, shifted and the per-pixel loops
 * work in output pixels; that is why blur widths are multiplied by cv.scale() and pixel centres
 * divided by it. The seeds for paper and noise are fixed constants, not values picked at run time.
 * drawSprites runs the makers, appends the lists from the other draw functions and sorts the
 * result.
 */
#include "sprites.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "pack_art.h"
#include "palette.h"
#include "paper.h"

namespace velmora::uiart {

namespace {

// Tones of white-based art: what the cream tint of buttons and cards turns into the house lip
// and border colours.

// ------------------------------------------------------------ helpers

Art uiArt(const std::string& name, Canvas& cv) {
    Art a;
    a.name = name;
    // The image is moved, not copied, so the canvas has no picture to paint on afterwards. Call
    // this as the last step of a maker.
    a.image = std::move(cv.img);
    // Density grows with the canvas scale, so the scale changes sharpness but not size: 40 design
    // pixels at scale 2 become 80 output pixels at 2 * kUnit per unit, still 40 / kUnit units.
    a.pixelsPerUnit = kUnit * cv.scale();
    return a;
}

// Like uiArt, but records an explicit size in world units and a pivot as a fraction of the image.
// The size must cover the whole canvas, shadow margins included, or the body inside it comes out
// at the wrong scale.
Art worldArt(const std::string& name, Canvas& cv, V2 size, V2 pivot = {0.5, 0.5}) {
    Art a = uiArt(name, cv);
    a.world = true;
    a.size = size;
    a.pivot = pivot;
    return a;
}

// The shape helpers return masks the size of the canvas, so masks from one canvas can be combined
// pixel by pixel with maxOf, times and minus. Nothing is painted until a mask is passed to paint,
// paintWith, shade or erase.
Plane rr(const Canvas& cv, double x, double y, double w, double h, double r) {
    return cv.fill([=](cairo_t* cr) { roundRect(cr, x, y, w, h, r); });
}
Plane disc(const Canvas& cv, double cx, double cy, double r) {
    return cv.fill([=](cairo_t* cr) { circle(cr, cx, cy, r); });
}
Plane poly(const Canvas& cv, const std::vector<V2>& p) {
    return cv.fill([&](cairo_t* cr) { polygon(cr, p); });
}

// Colour by design-pixel height: `top` at y0, `bottom` at y1.
std::function<Rgba(int, int)> vertical(const Canvas& cv, Rgba top, Rgba bottom, double y0, double y1) {
    // The scale is copied into a local so that the returned function captures a plain number and
    // holds no reference to the canvas.
    double s = cv.scale();
    return [=](int, int y) {
        // The pixel's centre is converted to design pixels before it is placed between y0 and y1.
        // At scale 2 with y0 = 0 and y1 = 60, row 59 lies at 29.75, so t is about 0.496. Rows
        // outside the range take the end colours. y0 and y1 must differ, since their difference is
        // the divisor.
        double t = std::clamp(((y + 0.5) / s - y0) / (y1 - y0), 0.0, 1.0);
        return mixRgba(top, bottom, t);
    };
}

// Three-stop vertical gradient.
std::function<Rgba(int, int)> vertical3(const Canvas& cv, Rgba top, Rgba mid, Rgba bottom, double y0,
                                        double y1) {
    double s = cv.scale();
    return [=](int, int y) {
        double t = std::clamp(((y + 0.5) / s - y0) / (y1 - y0), 0.0, 1.0);
        // Each half of the range is stretched to a full 0..1 blend: t = 0.25 is halfway from top
        // to mid, t = 0.75 halfway from mid to bottom. At t = 0.5 the second blend starts at mid,
        // where the first one ends, so there is no visible step.
        return t < 0.5 ? mixRgba(top, mid, t * 2) : mixRgba(mid, bottom, t * 2 - 1);
    };
}

// Paper mottling for large flat faces: slow and faint, so the images stay small.
std::function<Rgba(int, int)> mottled(const Canvas& cv, Rgba c, std::uint64_t seed, double strength) {
    double s = cv.scale();
    return [=](int x, int y) {
        // Noise is sampled in design pixels, so the grain keeps its size on the sprite whatever
        // the canvas scale.
        double dx = (x + 0.5) / s, dy = (y + 0.5) / s;
        // Two layers of noise, cells of 23 and 7 design pixels, with weights that add up to 1, so
        // strength alone sets the depth of the mottling. The second layer uses seed + 1 to keep it
        // from echoing the first.
        double g = 1 + strength * (0.7 * valueNoise(seed, dx / 23, dy / 23) +
                                   0.3 * valueNoise(seed + 1, dx / 7, dy / 7));
        // One factor scales the three colour channels together, which varies lightness without
        // shifting the hue; alpha stays as given.
        return Rgba{c.r * g, c.g * g, c.b * g, c.a};
    };
}

// The band just inside a shape's edge, about `width` design pixels wide (for rims and bevels).
Plane innerRim(const Canvas& cv, const Plane& shape, double width) {
    // The rim is the part of the shape where its blurred copy has fallen off. On a straight edge
    // the blurred coverage is about 0.5, so a fully covered pixel there gives 1 * (1 - 0.5) * 2 =
    // 1. Deep inside, the blur is still 1 and the result is 0; outside, the shape itself is 0, so
    // the rim never spills over the edge.
    Plane soft = shape;
    blur(soft, width * cv.scale());
    Plane rim(shape.w, shape.h);
    for (std::size_t i = 0; i < rim.v.size(); ++i)
        rim.v[i] = std::clamp(shape.v[i] * (1 - soft.v[i]) * 2.0f, 0.f, 1.f);
    return rim;
}

// Rotates points given around the origin, then moves them to centre. The order matters: the points
// must still be relative to (0, 0) when they are turned. With y pointing down, a positive turn is
// clockwise on screen.
std::vector<V2> transformed(const std::vector<V2>& pts, V2 centre, double turn) {
    double c = std::cos(turn), s = std::sin(turn);
    std::vector<V2> out;
    out.reserve(pts.size());
    for (V2 p : pts) out.push_back({centre.x + p.x * c - p.y * s, centre.y + p.x * s + p.y * c});
    return out;
}

// A strip of washi tape centred at `centre`, turned `turn` radians (clockwise on screen):
// zigzag-torn short ends, diagonal stripes.
void washiTape(Canvas& cv, V2 centre, double turn, double length, double width, Rgba base, Rgba stripe,
               double shadowAlpha) {
    // The outline is built unrotated around (0, 0), top edge first, then down the right end, back
    // along the bottom and up the left end, so that it forms one loop that does not cross itself.
    std::vector<V2> local;
    double hl = length / 2, hw = width / 2;
    // One step about every 3 design pixels of width, but at least 4: a strip 30 wide gets 10, one
    // 25 wide gets 8.
    const int teeth = std::max(4, static_cast<int>(width / 3));
    local.push_back({-hl, -hw});
    local.push_back({hl, -hw});
    // Odd steps cut 2.2 into the strip and even ones stick out by 0.4, which makes the zigzag. The
    // left end mirrors the signs and counts k downwards to keep the direction of the loop.
    for (int k = 1; k < teeth; ++k) local.push_back({hl + (k % 2 ? -2.2 : 0.4), -hw + width * k / teeth});
    local.push_back({hl, hw});
    local.push_back({-hl, hw});
    for (int k = teeth - 1; k > 0; --k)
        local.push_back({-hl + (k % 2 ? 2.2 : -0.4), -hw + width * k / teeth});
    std::vector<V2> pts = transformed(local, centre, turn);
    Plane m = poly(cv, pts);
    if (shadowAlpha > 0) dropShadow(cv, m, {0, 1.2}, 1.6, shadowAlpha);
    paint(cv.img, m, base);
    double s = cv.scale(), c = std::cos(turn), sn = std::sin(turn);
    Plane stripes(m.w, m.h);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            // Stripes need no work outside the tape, and the turned strip leaves much of the
            // canvas empty.
            if (m.at(x, y) <= 0) continue;
            double px = (x + 0.5) / s - centre.x, py = (y + 0.5) / s - centre.y;
            // The inverse of the turn used for the outline, so the stripes are laid out in the
            // strip's own axes and rotate with it.
            double u = px * c + py * sn, v = -px * sn + py * c;  // along and across the strip
            // Stripes 9 design pixels apart, 3.8 wide, edges smoothed over one output pixel.
            double phase = (u + v) / 9.0;
            // Distance from the middle of the nearest stripe, from 0 up to 4.5. It is measured
            // along the strip; because the stripes run at 45 degrees to it, the spacing straight
            // across them is 9 / sqrt(2), about 6.4.
            double dist = std::fabs(phase - std::floor(phase) - 0.5) * 9.0;
            // Half coverage falls at a distance of 1.9, half the stripe width. At scale 2 the
            // stripe is solid up to 1.65 and gone from 2.15.
            double on = std::clamp((1.9 - dist) * s + 0.5, 0.0, 1.0);
            // Multiplying by the tape's own coverage keeps the stripes inside the torn ends and
            // their smoothed edges.
            stripes.at(x, y) = static_cast<float>(on * m.at(x, y));
        }
    paint(cv.img, stripes, stripe);
}

// A raised button: a face over a lip of the same shape 5 design pixels lower, a warm drop
// shadow, a faint rim. `shape(cr, dy)` adds the face's path moved down by dy.
void button(Canvas& cv, const std::function<void(cairo_t*, double)>& shape, double top, double bottom,
            Rgba faceTop, Rgba faceBottom, Rgba lip, double lipDrop = 5) {
    // The same path function is run twice, once in place and once lowered by lipDrop, so the lip
    // matches the face for whatever shape the caller supplies. The callback must add dy to its
    // vertical position, or the lip stays hidden behind the face.
    Plane face = cv.fill([&](cairo_t* cr) { shape(cr, 0); });
    Plane lipM = cv.fill([&](cairo_t* cr) { shape(cr, lipDrop); });
    // Face and lip cast one joint shadow; separate shadows would darken twice where the two
    // overlap.
    Plane all = maxOf(face, lipM);
    dropShadow(cv, all, {0, 5}, 5, 0.2, {0, 1.5}, 1.5, 0.14);
    // The lip goes down first and the face covers all but its lower edge. top and bottom should be
    // the vertical limits of the face, because the gradient runs between them.
    paint(cv.img, lipM, lip);
    paintWith(cv.img, face, vertical(cv, faceTop, faceBottom, top, bottom));
    Plane rim = innerRim(cv, face, 1.3);
    shade(cv.img, rim, [](int, int) { return 0.955; });
}

// ------------------------------------------------------------ buttons

constexpr double kRoundBody = 96, kRoundCanvas = 128;

// Shared face of the round buttons: radius 48 around (64, 64), so it spans 16 to 112. The lip
// reaches 117, which leaves 11 design pixels below it for the shadow.
void roundFace(Canvas& cv, Rgba top, Rgba bottom, Rgba lip) {
    double c = kRoundCanvas / 2, r = kRoundBody / 2;
    button(
        cv, [=](cairo_t* cr, double dy) { circle(cr, c, c + dy, r); }, c - r, c + r, top, bottom, lip);
}

Art btnRound() {
    Canvas cv(kRoundCanvas, kRoundCanvas, 2);
    // White and near-white tones leave the hue to the tint, unlike the back and rotate buttons,
    // which are painted in their final colours.
    roundFace(cv, kWhite, grey(0.965), kLipTone);
    return uiArt("btn_round", cv);
}

Art btnBack() {
    Canvas cv(kRoundCanvas, kRoundCanvas, 2);
    roundFace(cv, kButton, mixRgba(kButton, kLip, 0.22), kLip);
    double c = kRoundCanvas / 2;
    // Shaft and head are two open lines in one stroke, both reaching the tip at (c - 16, c). As a
    // single mask they merge without a seam.
    Plane arrow = cv.stroke(
        [=](cairo_t* cr) {
            cairo_move_to(cr, c + 17, c);
            cairo_line_to(cr, c - 16, c);
            cairo_move_to(cr, c - 2, c - 14);
            cairo_line_to(cr, c - 16, c);
            cairo_line_to(cr, c - 2, c + 14);
        },
        7.5);
    paint(cv.img, arrow, kInk);
    return uiArt("btn_back", cv);
}

Art btnRotate() {
    Canvas cv(kRoundCanvas, kRoundCanvas, 2);
    roundFace(cv, kButton, mixRgba(kButton, kLip, 0.22), kLip);
    double c = kRoundCanvas / 2, r = 17;
    // Angles grow clockwise on screen because y points down. The arc starts at about -150 degrees
    // and sweeps 1.62 * 180 = 291.6 degrees to about 141, the lower left, leaving a gap of some 68
    // degrees.
    double a0 = -kPi / 2 - 1.05, a1 = a0 + 1.62 * kPi;
    Plane arc = cv.stroke([=](cairo_t* cr) { cairo_arc(cr, c, c, r, a0, a1); }, 7);
    paint(cv.img, arc, kTeal);
    V2 p{c + r * std::cos(a1), c + r * std::sin(a1)};
    // t points along the direction of travel at the end of the arc and n points outward from the
    // centre. The head is built from them, so it stays aligned if a0, a1 or r changes.
    V2 t{-std::sin(a1), std::cos(a1)}, n{std::cos(a1), std::sin(a1)};
    // The tip lies 9 ahead of the arc's end; the base is 19 wide and 1.5 behind it, which covers
    // the end of the stroke.
    std::vector<V2> head = {p + t * 9, p + n * 9.5 - t * 1.5, p - n * 9.5 - t * 1.5};
    Plane hm = cv.fill([&](cairo_t* cr) { polygon(cr, softPolygon(head, 2.2, 0.5)); });
    paint(cv.img, hm, kTealDark);
    return worldArt("btn_rotate", cv, {kRoundCanvas / kUnit, kRoundCanvas / kUnit});
}

Art btnPill() {
    // Body 210 x 88 (the popup's buttons), margins for the lip and the shadow.
    constexpr double mx = 14, my = 18, w = 210, h = 88;
    // The canvas is 238 x 124. The lip drops 6 here rather than the default 5, which leaves 12 of
    // the 18 below the body for the shadow.
    Canvas cv(w + 2 * mx, h + 2 * my, 2);
    button(
        cv, [=](cairo_t* cr, double dy) { roundRect(cr, mx, my + dy, w, h, h / 2); }, my, my + h, grey(0.975),
        grey(0.93), kLipTone, 6);
    // A soft gloss over the upper half.
    Plane gloss = rr(cv, mx + 16, my + 6, w - 32, h * 0.36, h * 0.18);
    blur(gloss, 2.0 * cv.scale());
    paint(cv.img, gloss, kWhite, 0.55);
    return uiArt("btn_pill", cv);
}

// ------------------------------------------------------------ cards and tiles

Art card() {
    constexpr double m = 40, w = 536, h = 604;
    Canvas cv(w + 2 * m, h + 2 * m, 1);
    Plane body = rr(cv, m, m, w, h, 30);
    dropShadow(cv, body, {0, 9}, 13, 0.24, {0, 1.5}, 1.5, 0.2);
    paint(cv.img, body, kBorderTone);
    // The border is the strip of body left uncovered by the face. The face is inset by 2 and its
    // radius drops by 2 as well, from 30 to 28, which keeps the border equally wide around the
    // corners. The other inset cards below follow the same rule.
    Plane face = rr(cv, m + 2, m + 2, w - 4, h - 4, 28);
    paintWith(cv.img, face, mottled(cv, kWhite, 31, 0.01));
    return uiArt("card", cv);
}

Art mat() {
    constexpr double m = 10, w = 318, h = 258;
    Canvas cv(w + 2 * m, h + 2 * m, 1);
    Plane body = rr(cv, m, m, w, h, 10);
    dropShadow(cv, body, {0, 3}, 4, 0.18, {0, 1}, 1, 0.14);
    paint(cv.img, body, Rgba{0.9, 0.86, 0.8, 1});
    // Inset by 1.5 with the radius reduced from 10 to 8.5, so a thin warm line remains around the
    // white.
    paint(cv.img, rr(cv, m + 1.5, m + 1.5, w - 3, h - 3, 8.5), kWhite);
    return uiArt("mat", cv);
}

// Shared by the open and the locked tile so that both images have the same canvas, 272 x 250, and
// the same body position. Changing them for one alone would make the tile shift when one image
// replaces the other.
constexpr double kTileMargin = 18, kTileW = 236, kTileH = 214;

Art levelTile() {
    constexpr double m = kTileMargin, w = kTileW, h = kTileH;
    Canvas cv(w + 2 * m, h + 2 * m, 1.5);
    Plane body = rr(cv, m, m, w, h, 22);
    dropShadow(cv, body, {0, 5}, 6, 0.2, {0, 1.2}, 1.2, 0.16);
    paint(cv.img, body, Rgba{0.9, 0.84, 0.76, 1});
    paintWith(cv.img, rr(cv, m + 2, m + 2, w - 4, h - 4, 20), mottled(cv, kWhite, 41, 0.01));
    Plane line = cv.stroke([=](cairo_t* cr) { roundRect(cr, m + 10, m + 10, w - 20, h - 20, 13); }, 1.5);
    paint(cv.img, line, Rgba{0.93, 0.88, 0.82, 1});
    return uiArt("level_tile", cv);
}

Art levelTileLocked() {
    constexpr double m = kTileMargin, w = kTileW, h = kTileH;
    Canvas cv(w + 2 * m, h + 2 * m, 1.5);
    Plane body = rr(cv, m, m, w, h, 22);
    // A single faint shadow, where the open tile has two stronger ones, so the locked tile looks
    // flatter.
    dropShadow(cv, body, {0, 4}, 5, 0.1);
    paint(cv.img, body, Rgba{0.93, 0.91, 0.88, 1});
    paintWith(cv.img, rr(cv, m + 2, m + 2, w - 4, h - 4, 20), mottled(cv, kWhite, 43, 0.012));
    Plane dashes =
        cv.stroke([=](cairo_t* cr) { roundRect(cr, m + 10, m + 10, w - 20, h - 20, 13); }, 2, {7, 5});
    paint(cv.img, dashes, Rgba{0.86, 0.84, 0.8, 1});
    return uiArt("level_tile_locked", cv);
}

// ------------------------------------------------------------ torn labels

std::vector<V2> raggedRect(double x, double y, double w, double h, double jitter, std::uint64_t seed) {
    // The eight corner coordinates use hash indices 1 to 8, so they move independently while a
    // given seed reproduces the same shape. The corners run clockwise from the top left.
    std::vector<V2> corners = {{x + jitter * hashSigned(seed, 1), y + jitter * hashSigned(seed, 2)},
                               {x + w + jitter * hashSigned(seed, 3), y + jitter * hashSigned(seed, 4)},
                               {x + w + jitter * hashSigned(seed, 5), y + h + jitter * hashSigned(seed, 6)},
                               {x + jitter * hashSigned(seed, 7), y + h + jitter * hashSigned(seed, 8)}};
    return softPolygon(corners, 3, 1);
}

// A coral label torn from a sheet, with a stitched line inside.
Art tornLabel(const std::string& name, double w, double h, std::uint64_t seed, double stitchInset) {
    constexpr double m = 12;
    Canvas cv(w + 2 * m, h + 2 * m, 1.25);
    PaperLook look;
    look.colour = hex(0xF47B69);
    look.gradient = true;
    look.bottom = hex(0xEA6451);
    // top and height place the gradient on the label's body. They are in canvas coordinates, so
    // the margin m has to be included or the colours would start too high.
    look.top = m;
    look.height = h;
    look.shadowOffset = {0, 4};
    look.shadowSigma = 4.5;
    look.shadowAlpha = 0.24;
    look.contactOffset = {0, 1};
    look.contactSigma = 1;
    look.contactAlpha = 0.14;
    // The seed shapes both the corners and the paper, so labels with different seeds differ in
    // both. The returned mask is kept for clipping the stitches.
    Plane colour = drawPaper(cv, raggedRect(m, m, w, h, 2.5, seed), seed, look);
    Plane stitch = cv.stroke(
        [=](cairo_t* cr) {
            roundRect(cr, m + stitchInset, m + stitchInset, w - 2 * stitchInset, h - 2 * stitchInset, 5);
        },
        2, {7, 5});
    // The product limits the stitches to the coloured paper, so none can run onto the torn edge or
    // past it where a corner was pulled inwards.
    paint(cv.img, times(stitch, colour), hex(0xFFF4EC), 0.72);
    return uiArt(name, cv);
}

// The ribbon's canvas is 404 x 108, and its stitch line is a 362 x 66 rectangle centred in it.
Art ribbon() {
    return tornLabel("ribbon", 380, 84, 7101, 9);
}
Art titleStrip() {
    return tornLabel("title_strip", 330, 96, 7202, 10);
}

// A banner with notched ends (white-based: the tint gives the paper its colour, the white
// core and stitching stay the lighter tone of it).
Art banner() {
    constexpr double m = 12, w = 640, h = 170;
    Canvas cv(w + 2 * m, h + 2 * m, 1);
    // The third and sixth corners lie 26 in from the ends at half height and form the notches. The
    // points must stay in order around the outline, or the polygon folds over itself.
    std::vector<V2> corners = {{m, m},         {m + w, m}, {m + w - 26, m + h / 2},
                               {m + w, m + h}, {m, m + h}, {m + 26, m + h / 2}};
    PaperLook look;
    look.colour = grey(0.88);
    look.core = kWhite;
    look.grain = 0.02;
    look.shadowOffset = {0, 6};
    look.shadowSigma = 7;
    look.shadowAlpha = 0.25;
    Plane colour = drawPaper(cv, softPolygon(corners, 4, 1), 7303, look);
    Plane stitch = cv.stroke(
        [=](cairo_t* cr) {
            // The seams start 46 from the ends, 20 further in than the deepest point of the
            // notches, so they stay clear of them.
            cairo_move_to(cr, m + 46, m + 13);
            cairo_line_to(cr, m + w - 46, m + 13);
            cairo_move_to(cr, m + 46, m + h - 13);
            cairo_line_to(cr, m + w - 46, m + h - 13);
        },
        2.5, {10, 7});
    paint(cv.img, times(stitch, colour), kWhite, 0.8);
    return uiArt("banner", cv);
}

Art scrap() {
    constexpr double w = 220, h = 150;
    Canvas cv(w, h, 1);
    // Uneven corners set by hand; they stay at least 11 design pixels from the canvas edge to
    // leave room for the torn rim and the shadow.
    std::vector<V2> corners = {{16, 22}, {203, 11}, {209, 127}, {11, 138}};
    PaperLook look;
    look.colour = grey(0.86);
    look.core = kWhite;
    look.grain = 0.03;
    look.shadowOffset = {2, 4};
    look.shadowSigma = 4;
    look.shadowAlpha = 0.2;
    look.contactAlpha = 0.12;
    drawPaper(cv, softPolygon(corners, 5, 1), 7404, look);
    return uiArt("scrap", cv);
}

Art piece() {
    constexpr double w = 120, h = 120;
    Canvas cv(w, h, 2);
    std::vector<V2> outline;
    for (int i = 0; i < 240; ++i) {
        double a = 2 * kPi * i / 240;
        // The waves use whole multiples of a, so the radius at the end of the circle matches the
        // start and the outline closes without a step. The radius stays between 31.5 and 48.5,
        // which fits the 120 canvas together with the shadow.
        double r = 40 + 5 * std::sin(3 * a + 1) + 3.5 * std::cos(5 * a + 0.4);
        outline.push_back({58 + r * std::cos(a), 57 + r * std::sin(a) * 0.92});
    }
    PaperLook look;
    look.colour = grey(0.88);
    look.core = kWhite;
    look.amp = 0.8;
    look.shadowOffset = {2, 4};
    look.shadowSigma = 4;
    look.shadowAlpha = 0.25;
    Plane colour = drawPaper(cv, outline, 7505, look);
    Plane streak = cv.stroke([](cairo_t* cr) { cairo_arc(cr, 58, 57, 28, kPi * 1.05, kPi * 1.45); }, 4.5);
    // Clipping with the coloured area keeps the highlight off the white torn edge.
    paint(cv.img, times(streak, colour), kWhite, 0.45);
    return uiArt("piece", cv);
}

Art picture() {
    // A little collage in tones of one colour: sky, sun, two torn hills.
    constexpr double w = 270, h = 210;
    Canvas cv(w, h, 1);
    Plane frame = rr(cv, 0, 0, w, h, 6);
    paintWith(cv.img, frame, vertical(cv, grey(0.8), grey(0.97), 0, h));
    paint(cv.img, disc(cv, 196, 62, 26), kWhite);
    // The larger disc only shows as a ring around the sun, since faint white over solid white
    // changes nothing.
    paint(cv.img, disc(cv, 196, 62, 34), kWhite, 0.25);
    PaperLook look;
    look.core = kWhite;
    look.amp = 0.7;
    look.shadowOffset = {1, 3};
    look.shadowSigma = 3;
    look.shadowAlpha = 0.18;
    std::vector<V2> back, front;
    for (int i = 0; i <= 60; ++i) {
        // x runs from -10 to w + 10, past both sides of the image, and the closing points lie 10
        // below it. The torn side and bottom edges of the hills therefore fall outside the picture
        // and only the ridges show.
        double x = -10 + (w + 20) * i / 60.0;
        back.push_back({x, 128 - 30 * std::sin((x + 30) / w * kPi * 1.2)});
        front.push_back({x, 160 - 26 * std::sin((x - 90) / w * kPi * 1.5)});
    }
    // The ridge runs left to right, so the bottom right corner has to come before the bottom left
    // to close the shape without crossing.
    back.push_back({w + 10, h + 10});
    back.push_back({-10, h + 10});
    front.push_back({w + 10, h + 10});
    front.push_back({-10, h + 10});
    // The far hill is drawn first and lighter, the near one after it and darker. Both use the same
    // look object, and only the colour changes between the two calls.
    look.colour = grey(0.66);
    drawPaper(cv, back, 7606, look);
    look.colour = grey(0.52);
    drawPaper(cv, front, 7607, look);
    // Keep the collage inside its rounded rectangle.
    Plane outside(frame.w, frame.h);
    // The inverted frame mask is erased at the end because hills and shadows are painted without
    // regard to the rounded corners.
    for (std::size_t i = 0; i < outside.v.size(); ++i) outside.v[i] = 1 - frame.v[i];
    erase(cv.img, outside);
    return uiArt("picture", cv);
}

// ------------------------------------------------------------ small flat shapes

Art pill() {
    Canvas cv(180, 60, 1);
    // Half a design pixel is left free on all sides so that the smoothed edge is not cut off by
    // the canvas. The radius is half the height of 59.
    Plane body = rr(cv, 0.5, 0.5, 179, 59, 29.5);
    paintWith(cv.img, body, vertical(cv, kWhite, grey(0.965), 0, 60));
    shade(cv.img, innerRim(cv, body, 1.2), [](int, int) { return 0.94; });
    return uiArt("pill", cv);
}

Art dot() {
    Canvas cv(14, 14, 2);
    paint(cv.img, disc(cv, 7, 7, 6.5), kWhite);
    return uiArt("dot", cv);
}

Art badge() {
    Canvas cv(44, 44, 2);
    Plane d = disc(cv, 22, 21.5, 19.5);
    dropShadow(cv, d, {0, 1.5}, 1.4, 0.25);
    // The gradient limits are those of the disc: 21.5 - 19.5 = 2 and 21.5 + 19.5 = 41. Moving or
    // resizing the disc means changing them too.
    paintWith(cv.img, d, vertical(cv, kWhite, grey(0.93), 2, 41));
    shade(cv.img, innerRim(cv, d, 1.2), [](int, int) { return 0.9; });
    return uiArt("badge", cv);
}

Art check() {
    Canvas cv(40, 40, 2);
    Plane d = disc(cv, 20, 19.5, 18);
    dropShadow(cv, d, {0, 1.2}, 1.2, 0.22);
    paint(cv.img, d, kWhite);
    Plane mark = cv.stroke(
        [](cairo_t* cr) {
            cairo_move_to(cr, 12.2, 20);
            cairo_line_to(cr, 17.6, 25.4);
            cairo_line_to(cr, 27.8, 14.4);
        },
        4.4);
    // The tick is a hole, so it shows whatever lies behind the sprite and is unaffected by a tint.
    // It has to come last, because the disc would otherwise fill it again.
    erase(cv.img, mark);
    return uiArt("check", cv);
}

Art lock() {
    Canvas cv(64, 72, 2);
    // From kPi to 2 * kPi the arc passes over the top, since y points down. The legs end at y = 34
    // and the body, painted later, starts at 31, which hides their ends.
    Plane shackle = cv.stroke(
        [](cairo_t* cr) {
            cairo_move_to(cr, 20, 34);
            cairo_line_to(cr, 20, 25);
            cairo_arc(cr, 32, 25, 12, kPi, 2 * kPi);
            cairo_line_to(cr, 44, 34);
        },
        7.5);
    paint(cv.img, shackle, grey(0.94));
    Plane body = rr(cv, 9, 31, 46, 37, 9);
    paintWith(cv.img, body, vertical(cv, kWhite, grey(0.93), 31, 68));
    // A disc and a narrow slot merged into one keyhole, then cut through the body.
    Plane hole = maxOf(disc(cv, 32, 46.5, 5.2), rr(cv, 29.6, 47, 4.8, 11.5, 2.4));
    erase(cv.img, hole);
    return uiArt("lock", cv);
}

Art lockOpen() {
    Canvas cv(48, 48, 2);
    paint(cv.img, disc(cv, 24, 24, 23.5), kWhite, 0.17);
    // The shackle lifted out of the body on its right.
    Plane shackle = cv.stroke(
        [](cairo_t* cr) {
            cairo_move_to(cr, 17.6, 23);
            cairo_line_to(cr, 17.6, 14.5);
            cairo_arc(cr, 24, 14.5, 6.4, kPi, 2 * kPi);
            // The right leg stops at 16.5, short of the body's top at 21.5, while the left one
            // runs down to 23 and stays inside it.
            cairo_line_to(cr, 30.4, 16.5);
        },
        4);
    paint(cv.img, shackle, kWhite);
    paint(cv.img, rr(cv, 12.5, 21.5, 23, 18, 4.6), kWhite);
    // The cut also goes through the faint backing disc, so the keyhole is fully transparent.
    erase(cv.img, maxOf(disc(cv, 24, 29.2, 2.4), rr(cv, 23, 29.5, 2, 6, 1)));
    return uiArt("lock_open", cv);
}

Art iconSquare() {
    Canvas cv(36, 36, 2);
    Plane sq = rr(cv, 2.5, 2, 31, 31, 8);
    dropShadow(cv, sq, {0, 1.2}, 1.1, 0.18);
    // The range 2 to 33 matches the top and bottom of the square.
    paintWith(cv.img, sq, vertical(cv, kWhite, grey(0.95), 2, 33));
    shade(cv.img, innerRim(cv, sq, 1.0), [](int, int) { return 0.92; });
    return uiArt("icon_square", cv);
}

Art confetti() {
    Canvas cv(24, 20, 3);
    Plane bit = rr(cv, 3, 3, 18, 14, 2.5);
    dropShadow(cv, bit, {0.5, 1}, 1, 0.18);
    paint(cv.img, bit, kWhite);
    // A fold across the bit: its far half a shade darker.
    Plane fold = poly(cv, {{13, 0}, {24, 0}, {24, 20}, {9, 20}});
    paint(cv.img, times(fold, bit), grey(0.84));
    return uiArt("confetti", cv);
}

Art dragIcon() {
    Canvas cv(20, 20, 3);
    Plane bit = rr(cv, 2.5, 2.5, 15, 15, 4);
    paint(cv.img, bit, grey(0.9));
    Plane rimLine = cv.stroke([](cairo_t* cr) { roundRect(cr, 3.4, 3.4, 13.2, 13.2, 3.2); }, 1.3);
    // The line lies just inside the edge, and the product with the bit trims it wherever it would
    // leave the rounded corners.
    paint(cv.img, times(rimLine, bit), kWhite);
    paint(cv.img, disc(cv, 10, 10, 2.4), kWhite);
    return uiArt("drag_icon", cv);
}

// ------------------------------------------------------------ lights

// A white light of a w × h canvas whose strength at each pixel centre (x, y) is given by
// strength(x, y, width, height).
template <class F>
Art whiteLight(const char* name, int w, int h, F strength) {
    // Scale 1 makes design and output pixels equal, so the width and height passed to strength
    // match the arguments. The result becomes coverage without clamping here, so strength has to
    // return values from 0 to 1.
    Canvas cv(w, h, 1);
    Plane p = cv.blank();
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) p.at(x, y) = static_cast<float>(strength(x + 0.5, y + 0.5, p.w, p.h));
    paint(cv.img, p, kWhite);
    return uiArt(name, cv);
}

Art glow() {
    return whiteLight("glow", 165, 115, [](double x, double y, int w, int h) {
        // u and v run from -1 to 1 over the canvas, which makes d an elliptical distance that
        // equals 1 where the ellipse touches the edges.
        double u = x / w * 2 - 1, v = y / h * 2 - 1;
        double d = std::sqrt(u * u + v * v);
        double fade = std::clamp(1 - d, 0.0, 1.0);
        // The smoothstep of fade brings the light to zero with no visible rim, which the
        // exponential alone would not do. At the centre the result is 1; at d = 0.5 it is about
        // 0.47 * 0.5 = 0.24, and from d = 1 on, corners included, it is 0.
        return std::exp(-3.0 * d * d) * fade * fade * (3 - 2 * fade);
    });
}

Art lightStreak() {
    return whiteLight("light_streak", 32, 128, [](double x, double y, int w, int h) {
        // A bell curve across the width: at the outermost pixel, 15.5 from the middle, it has
        // dropped to about 0.003, so the sides show no edge.
        double u = (x - w / 2.0) / 6.5;
        // Pixel centres run from 0.5 to 127.5, so the sine stays above zero. The power below needs
        // that, as a negative base with exponent 1.3 has no real result.
        double along = std::sin(kPi * y / h);
        return std::exp(-u * u) * std::pow(along, 1.3);
    });
}

Art bannerLight() {
    return whiteLight("banner_light", 235, 48, [](double x, double y, int w, int h) {
        double u = x / w * 2 - 1, v = y / h * 2 - 1;
        double d = std::sqrt(u * u + v * v);
        double fade = std::clamp(1 - d, 0.0, 1.0);
        // A bright band along the middle line, narrow in height and falling to zero at the left
        // and right ends.
        double core = std::exp(-v * v * 9) * (1 - u * u);
        // Both terms contain fade, so the light ends at the ellipse's edge. The weights add up to
        // 1 at the centre; at u = 0.5, v = 0 the result is 0.275 + 0.169, about 0.44.
        return std::clamp(0.55 * fade + 0.45 * core * fade, 0.0, 1.0);
    });
}

// ------------------------------------------------------------ icons in final colours

Art videoBadge() {
    Canvas cv(36, 36, 2);
    Plane outer = disc(cv, 18, 17.5, 16);
    dropShadow(cv, outer, {0, 1.2}, 1.2, 0.25);
    paint(cv.img, outer, kPaper);
    // The inner disc leaves a paper ring 2.6 wide, and its gradient range is the disc's own
    // extent, rounded.
    paintWith(cv.img, disc(cv, 18, 17.5, 13.4), vertical(cv, hex(0xF47B69), kCoralDark, 4, 31));
    Plane play = cv.fill([](cairo_t* cr) {
        // The triangle's centre of gravity is at x = 18.2, close to the disc's centre at 18.
        // Centring its bounding box instead would make it look shifted to the left.
        polygon(cr, softPolygon({{15, 12.2}, {24.5, 17.5}, {15, 22.8}}, 1.6, 0.3));
    });
    paint(cv.img, play, kPaper);
    return uiArt("video_badge", cv);
}

Art hand() {
    // A glove pointing down at the button below it.
    Canvas cv(60, 60, 2);
    struct Box {
        double x, y, w, h, r;
    };
    const Box parts[] = {
        {15, 11, 31, 25, 10},    // palm
        {23, 27, 10, 29, 5},     // index finger
        {9.5, 16, 10, 17, 5},    // thumb
        {33, 30, 9.5, 11, 4.7},  // folded fingers
        {40, 27, 8, 11, 4},
    };
    // Builds the glove as one mask, with the boxes enlarged by grow on each side and their radii
    // by the same amount. Filling them together merges the overlaps, so the 2.2 outline runs
    // around the whole hand and not between its parts.
    auto all = [&](double grow) {
        return cv.fill([&](cairo_t* cr) {
            for (const Box& b : parts)
                roundRect(cr, b.x - grow, b.y - grow, b.w + 2 * grow, b.h + 2 * grow, b.r + grow);
        });
    };
    Plane outline = all(2.2), fill = all(0);
    dropShadow(cv, outline, {1, 2}, 2, 0.25);
    paint(cv.img, outline, kInk);
    paintWith(cv.img, fill, vertical(cv, kPaper, hex(0xF6EADB), 10, 56));
    // The merged mask has no lines between the fingers, so these two strokes put them back.
    Plane creases = cv.stroke(
        [](cairo_t* cr) {
            cairo_move_to(cr, 33.5, 31);
            cairo_line_to(cr, 33.5, 38);
            cairo_move_to(cr, 41.5, 29);
            cairo_line_to(cr, 41.5, 34);
        },
        1.6);
    paint(cv.img, creases, kInk);
    // The cuff is painted after the glove to cover the top of the palm. Its outline is the cuff
    // enlarged by 2.2 on each side, the same border as the hand's.
    Plane cuffOutline = rr(cv, 16.8, 0.8, 28.4, 13.4, 4.6), cuff = rr(cv, 19, 3, 24, 9, 3);
    paint(cv.img, cuffOutline, kInk);
    paint(cv.img, cuff, kCoral);
    return uiArt("hand", cv);
}

// Drawn upright, then turned a quarter of a right angle clockwise: the scene turns the image
// 45 degrees the other way.
Art preturned(const std::string& name, Canvas& cv) {
    // Turning the finished image, and not the paths, makes gradients, shines and shadows turn with
    // the shape. They only look right once the scene has turned the sprite back.
    cv.img = rotated(cv.img, kPi / 4);
    return uiArt(name, cv);
}

Art iconBulb() {
    // Glass, collar and screw tip; the button's own Base block is hidden.
    Canvas cv(34, 34, 3);
    const double cx = 17, cy = 12.5;  // the glass's centre; the image centre is (17, 17)
    Plane rays = cv.stroke(
        [=](cairo_t* cr) {
            const double angles[] = {-90, -135, -45, 180, 0};
            const double outer[] = {15.6, 13.8, 13.8, 15.6, 15.6};
            for (int i = 0; i < 5; ++i) {
                double a = angles[i] * kPi / 180;
                cairo_move_to(cr, cx + 12.4 * std::cos(a), cy + 12.4 * std::sin(a));
                cairo_line_to(cr, cx + outer[i] * std::cos(a), cy + outer[i] * std::sin(a));
            }
        },
        2.1);
    paint(cv.img, rays, kButter);
    // The bulb is a disc merged with a tapering neck. The neck's upper corners, 6.3 from the axis
    // at cy + 4, lie inside the disc, which is about 8.5 wide to each side there, so no corner
    // sticks out.
    Plane glass =
        maxOf(disc(cv, cx, cy, 9.4),
              poly(cv, {{cx - 6.3, cy + 4}, {cx + 6.3, cy + 4}, {cx + 4.3, cy + 10}, {cx - 4.3, cy + 10}}));
    paintWith(cv.img, glass, vertical(cv, hex(0xFFD75E), kStarDark, cy - 10, cy + 10));
    Plane shine = cv.stroke([=](cairo_t* cr) { cairo_arc(cr, cx, cy, 5.4, kPi * 1.08, kPi * 1.45); }, 2.1);
    paint(cv.img, shine, kWhite, 0.85);
    // The first strip starts 0.6 below the neck, and gaps of 0.6 to 0.7 separate the strips, which
    // read as the screw thread.
    Plane collar =
        maxOf(maxOf(rr(cv, cx - 4.7, cy + 10.6, 9.4, 2.6, 1.3), rr(cv, cx - 4.3, cy + 13.9, 8.6, 2.6, 1.3)),
              rr(cv, cx - 2.6, cy + 17.1, 5.2, 2.8, 1.4));
    paint(cv.img, collar, kInk);
    return preturned("icon_bulb", cv);
}

// A glossy five-pointed star (the popup's and the rating panel's stars).
Art sparkle() {
    Canvas cv(64, 64, 2);
    const double cx = 32, cy = 33.5;
    Plane outer = poly(cv, softPolygon(starOutline(cx, cy, 28.5, 14, 0), 3.5, 0.4));
    dropShadow(cv, outer, {0, 2.2}, 2.2, 0.3);
    paint(cv.img, outer, hex(0xE3921C));
    // A smaller star over the dark one leaves a border. It sits 0.4 higher, so the border is
    // slightly heavier at the bottom.
    Plane face = poly(cv, softPolygon(starOutline(cx, cy - 0.4, 26, 12.6, 0), 3, 0.4));
    paintWith(cv.img, face, vertical3(cv, hex(0xFFDF70), kStar, hex(0xF5AC2E), cy - 26, cy + 22));
    Plane shine = disc(cv, cx - 7, cy - 8, 5.5);
    blur(shine, 2.4 * cv.scale());
    // The blurred highlight spreads beyond its disc, so it is clipped to the face to keep the
    // border dark.
    paint(cv.img, times(shine, face), kWhite, 0.75);
    return preturned("sparkle", cv);
}

// ------------------------------------------------------------ hints

// The hint frame: a cream card holding the finished picture on a stitched mat, taped at its two
// top corners. Body 500 x 490; the pictures are at most about 410 x 400 and sit on the mat.
Art hintFrame() {
    constexpr double m = 40, w = 500, h = 490;
    Canvas cv(w + 2 * m, h + 2 * m, 1);
    Plane body = rr(cv, m, m, w, h, 30);
    dropShadow(cv, body, {0, 9}, 13, 0.24, {0, 1.5}, 1.5, 0.2);
    paint(cv.img, body, kCardBorder);
    paintWith(cv.img, rr(cv, m + 2, m + 2, w - 4, h - 4, 28), mottled(cv, kCard, 61, 0.008));
    // The mat: a warm line, then white paper, then a stitched seam just inside it.
    const double mx = m + 22, my = m + 22, mw = w - 44, mh = h - 44;
    Plane matBody = rr(cv, mx, my, mw, mh, 12);
    dropShadow(cv, matBody, {0, 2}, 2.5, 0.12);
    paint(cv.img, matBody, hex(0xEFE2D0));
    paintWith(cv.img, rr(cv, mx + 1.5, my + 1.5, mw - 3, mh - 3, 10.5),
              mottled(cv, hex(0xFFFDF8), 62, 0.005));
    Plane seam =
        cv.stroke([=](cairo_t* cr) { roundRect(cr, mx + 9, my + 9, mw - 18, mh - 18, 7); }, 1.6, {6, 5});
    paint(cv.img, seam, hex(0xE6D3BA));
    // The tapes come last because they lie across both card and mat. Their angles are mirrored,
    // about 38 degrees each way, and their outer ends reach past the card into the canvas margin.
    washiTape(cv, {mx + 12, my + 8}, -0.66, 104, 30, Rgba{0.949, 0.439, 0.373, 0.72}, Rgba{1, 1, 1, 0.34},
              0.1);
    washiTape(cv, {mx + mw - 12, my + 8}, 0.66, 104, 30, Rgba{0.302, 0.702, 0.651, 0.72}, Rgba{1, 1, 1, 0.34},
              0.1);
    return uiArt("hint_frame", cv);
}

// The coral disc under the hint count (the paper ring around it is the "badge" sprite).
Art countBadge() {
    Canvas cv(32, 32, 2);
    Plane d = disc(cv, 16, 16, 15.5);
    paintWith(cv.img, d, vertical(cv, hex(0xF47B69), kCoralDark, 1, 31));
    Plane gloss = cv.stroke([](cairo_t* cr) { cairo_arc(cr, 16, 16, 11, kPi * 1.1, kPi * 1.45); }, 2.2);
    // The arc covers the upper left of the disc, and the product with it keeps the gloss from
    // adding coverage outside.
    paint(cv.img, times(gloss, d), kWhite, 0.35);
    return uiArt("count_badge", cv);
}

// The suggest-hint button: a butter sticker torn from a sheet, with a few sparks around it; the
// pointing glove sits on it as its own image.
Art suggestSticker() {
    constexpr double size = 112, c = size / 2, r = 38;
    Canvas cv(size, size, 2);
    // The halo's radius is 50 on a canvas with 56 from centre to edge, so the blur has little room
    // to spread.
    Plane halo = disc(cv, c, c, r + 12);
    blur(halo, 6 * cv.scale());
    paint(cv.img, halo, hex(0xFFE7A0), 0.55);
    std::vector<V2> outline;
    for (int i = 0; i < 200; ++i) {
        double a = 2 * kPi * i / 200;
        // This local rr is a radius and hides the helper function rr inside the loop. Whole
        // multiples of a close the outline, and the waves add at most 2.7 to r.
        double rr = r + 1.6 * std::sin(5 * a + 0.7) + 1.1 * std::cos(3 * a);
        outline.push_back({c + rr * std::cos(a), c + rr * std::sin(a)});
    }
    PaperLook look;
    look.colour = kButter;
    look.gradient = true;
    look.bottom = hex(0xE3A948);
    look.top = c - r;
    look.height = 2 * r;
    look.amp = 0.7;
    look.shadowOffset = {0, 3};
    look.shadowSigma = 3.5;
    look.shadowAlpha = 0.24;
    drawPaper(cv, outline, 7811, look);
    Plane sparks = cv.stroke(
        [=](cairo_t* cr) {
            for (double deg : {-150.0, -120.0, -60.0, -30.0}) {
                double a = deg * kPi / 180;
                // The sparks run from 44 to 51 from the centre, outside the widest paper at 40.7
                // and inside the canvas. Negative angles place them above the sticker, in mirrored
                // pairs.
                cairo_move_to(cr, c + (r + 6) * std::cos(a), c + (r + 6) * std::sin(a));
                cairo_line_to(cr, c + (r + 13) * std::cos(a), c + (r + 13) * std::sin(a));
            }
        },
        3);
    paint(cv.img, sparks, kStarDark);
    return uiArt("suggest_sticker", cv);
}

// ------------------------------------------------------------ world: the play screen

Art frame() {
    // Body 9.4 x 8.2 world units (the BoxCollider2D of PlayScreen/Frame).
    const double bw = 9.4 * kUnit, bh = 8.2 * kUnit;
    // The canvas size is fixed and the margins follow from it, so the body stays centred and keeps
    // its world size. A larger body needs a larger canvas, or the shadow is cut off.
    const double cw = 765, ch = 678, mx = (cw - bw) / 2, my = (ch - bh) / 2;
    Canvas cv(cw, ch, 1);
    Plane body = rr(cv, mx, my, bw, bh, 18);
    dropShadow(cv, body, {0, 9}, 13, 0.24, {0, 1.5}, 1.5, 0.2);
    paint(cv.img, body, kCardBorder);
    paintWith(cv.img, rr(cv, mx + 2, my + 2, bw - 4, bh - 4, 16), mottled(cv, kCard, 51, 0.007));
    paint(cv.img, rr(cv, mx + 20, my + 20, bw - 40, bh - 40, 10), hex(0xEFE2D0));
    paintWith(cv.img, rr(cv, mx + 21.5, my + 21.5, bw - 43, bh - 43, 9),
              mottled(cv, hex(0xFFFDF8), 52, 0.005));
    // Washi tape on the two top corners.
    washiTape(cv, {mx + 14, my + 10}, -0.68, 112, 32, Rgba{0.949, 0.439, 0.373, 0.7}, Rgba{1, 1, 1, 0.34},
              0.1);
    washiTape(cv, {mx + bw - 14, my + 10}, 0.68, 112, 32, Rgba{0.302, 0.702, 0.651, 0.7}, Rgba{1, 1, 1, 0.34},
              0.1);
    // The world size is that of the whole canvas, not of the body. This is what makes the body
    // inside come out at 9.4 x 8.2.
    return worldArt("frame", cv, {cw / kUnit, ch / kUnit});
}

Art tape() {
    Canvas cv(96, 30, 2);
    // The strip is 91 x 25 on a 96 x 30 canvas. Its teeth stick out by another 0.4, which leaves
    // about 2 at each end.
    washiTape(cv, {48, 15}, 0, 91, 25, grey(0.86, 0.92), Rgba{1, 1, 1, 0.7}, 0.12);
    return uiArt("tape", cv);
}

Art circleGuide() {
    // Two world units across; the game scales it to the piece it rings.
    const double size = 2 * kUnit, c = size / 2, r = 62;
    Canvas cv(size, size, 2);
    Plane ring = cv.stroke([=](cairo_t* cr) { cairo_arc(cr, c, c, r, 0, 2 * kPi); }, 3.2, {11, 8});
    Plane arrows = cv.fill([=](cairo_t* cr) {
        // The two heads sit opposite each other, and t points clockwise at both, so they show one
        // direction of rotation.
        for (double a : {-kPi / 4, 3 * kPi / 4}) {
            V2 p{c + r * std::cos(a), c + r * std::sin(a)};
            V2 t{-std::sin(a), std::cos(a)}, n{std::cos(a), std::sin(a)};
            polygon(cr, softPolygon({p + t * 8, p + n * 6.5 - t * 3, p - n * 6.5 - t * 3}, 1.5, 0.3));
        }
    });
    // Ring and heads are merged before painting, so the 0.95 opacity is applied once and the
    // overlaps do not look denser.
    Plane all = maxOf(ring, arrows);
    dropShadow(cv, all, {0, 1.2}, 1.4, 0.3);
    paint(cv.img, all, kPaper, 0.95);
    return worldArt("circle_guide", cv, {2, 2});
}

// The progress bar: the fill runs W = 3.57 world units from the bar's origin.
constexpr double kBarW = 3.57 * kUnit, kTrackH = 16;

Art progressBg() {
    const double x0 = 14, cy = 24;  // the track's start and centre line in the canvas
    const double cw = 325, ch = 48;
    Canvas cv(cw, ch, 2);
    Plane bezel = rr(cv, x0 - 6, cy - 14, kBarW + 12, 28, 14);
    // The star's centre is 24 past the end of the track. With a radius of 16.5 it comes no closer
    // than 7.5, while the bezel ends at 6, so the two do not touch.
    const double sx = x0 + kBarW + 24;
    Plane starOut = poly(cv, softPolygon(starOutline(sx, cy + 0.5, 16.5, 8, 0), 2.4, 0.4));
    dropShadow(cv, maxOf(bezel, starOut), {0, 2}, 2.2, 0.2);
    paint(cv.img, bezel, kLip);
    paint(cv.img, rr(cv, x0 - 4.5, cy - 12.5, kBarW + 9, 25, 12.5), kButton);
    Plane track = rr(cv, x0, cy - kTrackH / 2, kBarW, kTrackH, kTrackH / 2);
    paint(cv.img, track, hex(0xEBDAC4));
    // The track sits below the bezel: a soft shade under its top edge.
    Plane lower = shifted(track, 0, 2.2 * cv.scale());
    Plane inset = minus(track, lower);
    blur(inset, 1.2 * cv.scale());
    paint(cv.img, times(inset, track), shadowColour(0.3));
    Plane notches = cv.fill([=](cairo_t* cr) {
        // Marks at a quarter, half and three quarters of the track; subtracting 1.2, half their
        // width, centres them on those points.
        for (int k = 1; k <= 3; ++k) roundRect(cr, x0 + kBarW * k / 4 - 1.2, cy - 5, 2.4, 10, 1.2);
    });
    paint(cv.img, notches, kSoftInk, 0.55);
    paint(cv.img, starOut, kLip);
    Plane starIn = poly(cv, softPolygon(starOutline(sx, cy + 0.5, 14.2, 6.9, 0), 2, 0.4));
    paintWith(cv.img, starIn, vertical(cv, kButton, hex(0xF1E3CF), cy - 14, cy + 12));
    // The star makes the image longer on the right, so its middle is not the middle of the track.
    // This pivot puts the origin at the track's centre, and cy is half of ch, so 0.5 fits
    // vertically.
    double pivotX = (x0 + kBarW / 2) / cw;
    return worldArt("progress_bg", cv, {cw / kUnit, ch / kUnit}, {pivotX, 0.5});
}

Art progressFill() {
    // No margin at all: the canvas is the bar itself, so the 3.57 units of world width fall
    // entirely on the fill. The pivot at the left end lets it start from the bar's origin.
    Canvas cv(kBarW, kTrackH, 2);
    Plane bar = rr(cv, 0, 0, kBarW, kTrackH, kTrackH / 2);
    paintWith(cv.img, bar, vertical3(cv, hex(0xF9A18E), kCoral, hex(0xDB5B44), 0, kTrackH));
    Plane gloss = rr(cv, 6, 2.6, kBarW - 12, 4.6, 2.3);
    paint(cv.img, times(gloss, bar), kWhite, 0.32);
    return worldArt("progress_fill", cv, {3.57, kTrackH / kUnit}, {0, 0.5});
}

Art progressTip() {
    Canvas cv(40, 40, 2);
    Image& img = cv.img;
    double s = cv.scale();
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            double dx = (x + 0.5) / s - 20, dy = (y + 0.5) / s - 20;
            double d = std::sqrt(dx * dx + dy * dy);
            // The Gaussian alone would still be visible at the canvas edge, so a ramp from
            // distance 14 to 20 takes it down to zero. At distance 10 the ramp is still 1 and the
            // halo about 0.25.
            double halo = std::exp(-d * d / (2 * 6.0 * 6.0)) * std::clamp((20 - d) / 6, 0.0, 1.0);
            // Solid up to a distance of 3.2 and gone at 4.2.
            double core = std::clamp(4.2 - d, 0.0, 1.0);
            Rgba warm = mixRgba(hex(0xFFF6D8), hex(0xFFC56A), std::clamp(d / 12, 0.0, 1.0));
            double a = std::clamp(0.85 * halo + core, 0.0, 1.0);
            Rgba c = mixRgba(warm, kWhite, core);
            float* p = img.at(x, y);
            // The pixels are written directly instead of through paint, and the colour is
            // multiplied by alpha first. Writing plain colours here would leave a bright fringe
            // around the halo.
            p[0] = static_cast<float>(c.r * a);
            p[1] = static_cast<float>(c.g * a);
            p[2] = static_cast<float>(c.b * a);
            p[3] = static_cast<float>(a);
        }
    Plane glint = cv.fill([](cairo_t* cr) {
        // Eight points make a four-pointed star: the tips lie 11 from the centre and the inner
        // corners 1.3 away on each axis.
        polygon(
            cr,
            {{20, 9}, {21.3, 18.7}, {31, 20}, {21.3, 21.3}, {20, 31}, {18.7, 21.3}, {9, 20}, {18.7, 18.7}});
    });
    paint(cv.img, glint, kWhite, 0.95);
    return worldArt("progress_tip", cv, {40 / kUnit, 40 / kUnit});
}

Art progressMark() {
    // A golden dot just above the bar; the object sits on the bar's centre line.
    Canvas cv(14, 14, 2);
    Plane halo = disc(cv, 7, 7, 6.5);
    blur(halo, 1.2 * cv.scale());
    paint(cv.img, halo, hex(0xFFE7A0), 0.45);
    Plane d = disc(cv, 7, 7, 4.4);
    paint(cv.img, d, kStarDark);
    paintWith(cv.img, disc(cv, 7, 6.7, 3.4), vertical(cv, hex(0xFFE07A), kStar, 3, 10));
    paint(cv.img, disc(cv, 5.8, 5.6, 1.1), kWhite, 0.9);
    // A pivot of -1.1 lies below the image. The dot's centre is then 1.6 image heights above the
    // origin, 1.6 * 14 = 22.4 design pixels, and the image's lower edge at 15.4 clears the bezel,
    // which reaches 14 above the centre line.
    return worldArt("progress_mark", cv, {14 / kUnit, 14 / kUnit}, {0.5, -1.1});
}

// ------------------------------------------------------------ downloads

// A segment of the download progress row: the slot it sits in, drawn in final colours.
Art segSlot() {
    // The lit segment uses the same margin and body size, so the two images line up when one is
    // laid over the other. Change both together.
    constexpr double m = 6, w = 64, h = 34;
    Canvas cv(w + 2 * m, h + 2 * m, 2);
    Plane body = rr(cv, m, m, w, h, h / 2);
    paint(cv.img, body, hex(0xEEE0CC));
    // Pressed into the card: darker at the top edge.
    Plane top = times(innerRim(cv, body, 3.2), rr(cv, m, m, w, h * 0.55, h / 2));
    blur(top, 1.2 * cv.scale());
    shade(cv.img, top, [](int, int) { return 0.9; });
    return uiArt("seg_slot", cv);
}

// A lit segment: butter paper with a warm rim and a gloss, white-based enough to fade by alpha.
Art segLight() {
    constexpr double m = 6, w = 64, h = 34;
    Canvas cv(w + 2 * m, h + 2 * m, 2);
    Plane body = rr(cv, m, m, w, h, h / 2);
    // The halo reaches 3 beyond the body, half of the margin; the other half is for the blur.
    Plane halo = rr(cv, m - 3, m - 3, w + 6, h + 6, h / 2 + 3);
    blur(halo, 2.4 * cv.scale());
    paint(cv.img, halo, hex(0xFFE7A0), 0.55);
    paintWith(cv.img, body, vertical(cv, hex(0xFFD978), hex(0xE3A948), m, m + h));
    shade(cv.img, innerRim(cv, body, 1.4), [](int, int) { return 0.92; });
    Plane gloss = rr(cv, m + 8, m + 4, w - 16, h * 0.3, h * 0.15);
    blur(gloss, 1.4 * cv.scale());
    paint(cv.img, gloss, kWhite, 0.6);
    return uiArt("seg_light", cv);
}

// The cloud of the download panels, with an arrow down (fetching) or a break (failed).
void cloudShape(cairo_t* cr) {
    // Starts a fresh path, as cairo_arc would otherwise draw a line from the previous point.
    // Between the arcs below, that joining line is wanted: it links the bumps into one outline.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 38, 62, 18, kPi * 0.5, kPi * 1.5);
    cairo_arc(cr, 58, 40, 22, kPi * 1.05, kPi * 1.85);
    cairo_arc(cr, 84, 50, 16, kPi * 1.3, kPi * 2.0);
    // The end angle is smaller than the start, so Cairo adds a full turn and the arc runs down the
    // right side. It ends at y = 66 + 14 = 80, the height at which the first arc starts (62 + 18),
    // so closing the path draws a flat base.
    cairo_arc(cr, 90, 66, 14, kPi * 1.5, kPi * 0.5);
    cairo_close_path(cr);
}

Art cloudIcon(const char* name, bool failed) {
    Canvas cv(128, 112, 2);
    Plane face = cv.fill(cloudShape);
    dropShadow(cv, face, {0, 4}, 4, 0.18, {0, 1}, 1, 0.12);
    paintWith(cv.img, face, vertical(cv, kWhite, hex(0xFBE3CC), 20, 82));
    // The same path is used for fill and stroke, so the outline follows the face exactly and
    // covers its edge.
    Plane outline = cv.stroke(cloudShape, 6);
    paint(cv.img, outline, kInk);
    if (failed) {
        Plane zig = cv.stroke(
            [](cairo_t* cr) {
                cairo_move_to(cr, 64, 38);
                cairo_line_to(cr, 57, 54);
                cairo_line_to(cr, 68, 60);
                cairo_line_to(cr, 61, 76);
            },
            6);
        paint(cv.img, zig, kCoral);
        paint(cv.img, disc(cv, 64, 96, 4.5), kCoral);
    } else {
        Plane arrow = cv.stroke(
            [](cairo_t* cr) {
                cairo_move_to(cr, 64, 44);
                // The shaft ends at 92, below the cloud's base at 80, so the arrow appears to come
                // out of it.
                cairo_line_to(cr, 64, 92);
                cairo_move_to(cr, 50, 78);
                cairo_line_to(cr, 64, 92);
                cairo_line_to(cr, 78, 78);
            },
            6.5);
        paint(cv.img, arrow, kTeal);
    }
    return uiArt(name, cv);
}
Art iconDownload() {
    return cloudIcon("icon_download", false);
}
Art iconDownloadFailed() {
    return cloudIcon("icon_download_failed", true);
}

}  // namespace

// Entry point of the sprite set. A new maker in this list needs no particular place, since the
// result is sorted, but a maker that is not listed is not drawn.
std::vector<Art> drawSprites() {
    std::vector<std::function<Art()>> makers = {
        badge,       banner,     bannerLight, btnBack,      btnPill,
        btnRotate,   btnRound,   card,        check,        circleGuide,
        confetti,    dot,        dragIcon,    frame,        glow,
        hand,        iconBulb,   iconSquare,  levelTile,    levelTileLocked,
        lightStreak, lock,       lockOpen,    mat,          piece,
        picture,     pill,       progressBg,  progressFill, progressMark,
        progressTip, ribbon,     scrap,       sparkle,      tape,
        titleStrip,  videoBadge,
    };
    // The hint frame, the hint count's badge, the suggest-hint button.
    for (Art (*make)() : {hintFrame, countBadge, suggestSticker}) makers.emplace_back(make);
    // The download panels.
    makers.insert(makers.end(), {segSlot, segLight, iconDownload, iconDownloadFailed});
    std::vector<Art> out;
    // Reserves room for the local makers only; the vector grows as the lists below are appended.
    out.reserve(makers.size());
    for (auto& make : makers) out.push_back(make());
    // The loops move the entries out of the returned lists, which avoids copying the images.
    for (Art& a : drawHeartSprites()) out.push_back(std::move(a));
    for (Art& a : drawSocialSprites()) out.push_back(std::move(a));
    for (Art& a : drawDailySprites()) out.push_back(std::move(a));
    for (Art& a : drawSettingsSprites()) out.push_back(std::move(a));
    for (Art& a : drawBonusSprites()) out.push_back(std::move(a));
    for (Art& a : drawPictureRoomSprites()) out.push_back(std::move(a));
    for (Art& a : drawIconSprites()) out.push_back(std::move(a));
    for (Art& a : drawSpinSprites()) out.push_back(std::move(a));
    for (Art& a : drawPackArt()) out.push_back(std::move(a));
    // Sorting makes the order independent of the order of the calls above. std::sort does not keep
    // equal elements in order, so names should be unique for a repeatable result.
    std::sort(out.begin(), out.end(), [](const Art& a, const Art& b) { return a.name < b.name; });
    return out;
}

}  // namespace velmora::uiart
