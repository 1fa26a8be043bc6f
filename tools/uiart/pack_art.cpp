/*
 * Paints the illustrations for three picture packs, a pack card background, a crown icon and a
 * subscription picture, and hands them back as named Art images. A scene function works in one
 * fixed picture space and sends its coordinates through a View, so the same function can fill a
 * large canvas or a zoomed small one. Shapes become coverage planes that are painted, torn-edged
 * as paper or multiplied together as masks. Painting runs from back to front, so the order of
 * calls decides what hides what. Corners are clipped after the last paint, and then the image is
 * moved out of its canvas.
 */
#include "pack_art.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "paper.h"

namespace velmora::uiart {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Multiplied by the canvas scale in uiArt, so an image drawn at scale 1.5 gets 108 pixels per unit
// and one at scale 2 gets 144; the finer canvas adds detail without changing the size in the
// world.
constexpr double kUnit = 72;  // design pixels per world unit

const Rgba kInk = hex(0x5E3F2D);
const Rgba kCoral = hex(0xF2705F);
const Rgba kCoralDark = hex(0xD9573F);
const Rgba kTeal = hex(0x4DB3A6);
const Rgba kTealDark = hex(0x3A9A8E);
const Rgba kButter = hex(0xF4C563);
const Rgba kButterDark = hex(0xE3A948);
const Rgba kSky = hex(0xA9CBEA);
const Rgba kPaper = hex(0xFFFEFA);
const Rgba kStar = hex(0xFFC940);
const Rgba kStarDark = hex(0xEFA126);
const Rgba kWhite{1, 1, 1, 1};
const Rgba kBorderTone{0.875, 0.793, 0.680, 1};

// Every illustration is composed on a 270 x 190 picture; the popup shows all of it, the card a
// closer view of its subject.
constexpr double kSceneW = 270, kSceneH = 190;

// Moves the pixels out of the canvas, so this has to be the last step of a drawing; nothing may be
// painted on `cv` afterwards.
Art uiArt(const std::string& name, Canvas& cv) {
    Art a;
    a.name = name;
    a.image = std::move(cv.img);
    a.pixelsPerUnit = kUnit * cv.scale();
    return a;
}

// Picture coordinates to canvas design pixels: the picture point `focus` lands on the canvas
// point `at`, lengths multiplied by `k`.
struct View {
    // The defaults make an identity mapping, which is what the full-size pictures use: picture
    // points and canvas points are then the same numbers.
    V2 focus{0, 0}, at{0, 0};
    double k = 1;
    // With focus (134, 98), at (60, 45) and k 0.56, the picture point (121, 36) lands at 60 - 13 *
    // 0.56 = 52.72 and 45 - 62 * 0.56 = 10.28.
    V2 operator()(double x, double y) const { return {at.x + (x - focus.x) * k, at.y + (y - focus.y) * k}; }
    V2 operator()(V2 p) const { return (*this)(p.x, p.y); }
    std::vector<V2> operator()(const std::vector<V2>& pts) const {
        std::vector<V2> out;
        out.reserve(pts.size());
        for (V2 p : pts) out.push_back((*this)(p));
        return out;
    }
    // For radii, widths and blurs, which scale with the view but must not be shifted by it.
    double len(double d) const { return d * k; }
};

// Points are in order round the ellipse and the first is not repeated at the end. `turn` is in
// radians, and since y grows downwards a positive turn is clockwise on screen.
std::vector<V2> ellipsePts(double cx, double cy, double rx, double ry, double turn = 0, int n = 72) {
    std::vector<V2> out;
    double c = std::cos(turn), s = std::sin(turn);
    for (int i = 0; i < n; ++i) {
        double a = 2 * kPi * i / n;
        double x = rx * std::cos(a), y = ry * std::sin(a);
        out.push_back({cx + x * c - y * s, cy + x * s + y * c});
    }
    return out;
}

Plane fillPts(const Canvas& cv, const std::vector<V2>& pts) {
    return cv.fill([&](cairo_t* cr) { polygon(cr, pts); });
}

// A flat shape of the picture, corners softened by `r` (picture pixels).
Plane shape(const Canvas& cv, const View& v, const std::vector<V2>& corners, double r) {
    // Corners and radius are both converted before softening, so the rounding is worked out in
    // canvas units. The last argument is half an output pixel, 0.25 at scale 2, which ties the
    // curve's fineness to the resolution.
    return fillPts(cv, softPolygon(v(corners), v.len(r), 0.5 / cv.scale()));
}
Plane ellipse(const Canvas& cv, const View& v, double cx, double cy, double rx, double ry, double turn = 0) {
    return fillPts(cv, v(ellipsePts(cx, cy, rx, ry, turn)));
}
Plane box(const Canvas& cv, const View& v, double x, double y, double w, double h, double r) {
    // Mapping one corner and scaling the lengths is enough because a View only shifts and scales;
    // a view that rotated would need all four corners.
    V2 p = v(x, y);
    double kw = v.len(w), kh = v.len(h), kr = v.len(r);
    return cv.fill([=](cairo_t* cr) { roundRect(cr, p.x, p.y, kw, kh, kr); });
}
// Lines of the picture, at least about one output pixel wide.
Plane lines(const Canvas& cv, const View& v, double width, const std::function<void(cairo_t*)>& path) {
    return cv.stroke(
        [&](cairo_t* cr) {
            // The path callback works in picture coordinates under the same mapping as View. Cairo
            // transforms points as they are added and restore does not drop the path, so the
            // geometry stays while the line width, already converted by v.len, is not scaled a
            // second time.
            cairo_save(cr);
            cairo_translate(cr, v.at.x - v.focus.x * v.k, v.at.y - v.focus.y * v.k);
            cairo_scale(cr, v.k, v.k);
            path(cr);
            cairo_restore(cr);
        },
        std::max(v.len(width), 1.1 / cv.scale()));
}

// Gives a colour by output row for paintWith. `y0` and `y1` are canvas design pixels and must
// differ, because their difference is the divisor; rows beyond either end keep the end colour.
std::function<Rgba(int, int)> vertical(const Canvas& cv, Rgba top, Rgba bottom, double y0, double y1) {
    double s = cv.scale();
    return [=](int, int y) {
        // The row's centre is converted back to design pixels before it is compared with the
        // range, so the gradient sits in the same place at any canvas scale.
        double t = std::clamp(((y + 0.5) / s - y0) / (y1 - y0), 0.0, 1.0);
        return mixRgba(top, bottom, t);
    };
}

// A piece of torn coloured paper glued on the picture; returns its colour layer.
Plane sheet(Canvas& cv, const View& v, const std::vector<V2>& outline, std::uint64_t seed, Rgba colour,
            double amp = 0.5) {
    PaperLook look;
    look.colour = colour;
    look.core = kWhite;
    look.amp = amp;
    look.coreWidth = 0.55;
    look.grain = 0.03;
    look.edgeShade = 0.1;
    look.shadowOffset = {0.6, 1.8};
    look.shadowSigma = 1.8;
    look.shadowAlpha = 0.22;
    look.contactOffset = {0.3, 0.8};
    look.contactSigma = 0.8;
    look.contactAlpha = 0.14;
    return drawPaper(cv, v(outline), seed, look);
}

// A hill across the picture: its top follows `top(x)`, its foot is below the picture.
std::vector<V2> hill(const std::function<double(double)>& top) {
    std::vector<V2> out;
    for (int i = 0; i <= 90; ++i) {
        // Runs from x = -20 to 290 in 91 samples, about 3.4 apart. The 20 extra on both sides and
        // the 30 below keep the torn side and bottom edges out of the picture, where they would
        // show as a paper border.
        double x = -20 + (kSceneW + 40) * i / 90.0;
        out.push_back({x, top(x)});
    }
    out.push_back({kSceneW + 20, kSceneH + 30});
    out.push_back({-20, kSceneH + 30});
    return out;
}

// A cloud: three bumps over a flat foot, sampled along the top.
std::vector<V2> cloud(double x0, double x1, double foot, double height) {
    struct Bump {
        double cx, cy, r;
    };
    // Bump sizes are fractions of the width and height given. The middle bump rises 0.58 + 0.6 =
    // 1.18 times `height`, so a cloud with foot 46 and height 22 peaks near y = 20, not 24.
    double w = x1 - x0;
    const Bump bumps[] = {{x0 + w * 0.26, foot - height * 0.42, height * 0.42},
                          {x0 + w * 0.55, foot - height * 0.58, height * 0.6},
                          {x0 + w * 0.8, foot - height * 0.34, height * 0.34}};
    std::vector<V2> out;
    for (int i = 0; i <= 60; ++i) {
        double x = x0 + w * i / 60.0, y = foot;
        for (const Bump& b : bumps) {
            double dx = x - b.cx;
            // The smallest y wins because up is negative, which merges overlapping bumps into one
            // skyline. The strict test also keeps the square root's argument above zero; samples
            // outside the bumps stay on the foot.
            if (std::fabs(dx) < b.r) y = std::min(y, b.cy - std::sqrt(b.r * b.r - dx * dx));
        }
        out.push_back({x, y});
    }
    std::reverse(out.begin(), out.end());
    return out;  // closed by the flat foot back to the start
}

// Keeps the picture inside a rounded rectangle of the canvas.
void clipTo(Canvas& cv, double w, double h, double r) {
    // Works by erasing the inverse of the rounded rectangle, so partly covered corner pixels fade
    // smoothly. It must follow all painting, since anything painted later would fill the corners
    // again.
    Plane inside = cv.fill([=](cairo_t* cr) { roundRect(cr, 0, 0, w, h, r); });
    Plane outside(inside.w, inside.h);
    for (std::size_t i = 0; i < outside.v.size(); ++i) outside.v[i] = 1 - inside.v[i];
    erase(cv.img, outside);
}

void sky(Canvas& cv, const View& v, double w, double h, Rgba top, Rgba bottom) {
    Plane all = cv.fill([=](cairo_t* cr) { cairo_rectangle(cr, 0, 0, w, h); });
    // The fill covers the canvas, but the gradient is anchored to the whole picture's height. A
    // Christmas card therefore shows only the middle of it, from about 9% at the top edge to 94%
    // at the bottom, matching the colours behind the same subject in the large picture.
    paintWith(cv.img, all, vertical(cv, top, bottom, v(0, 0).y, v(0, kSceneH).y));
}

// A small heart, point down.
std::vector<V2> heartPts(double cx, double cy, double size) {
    // The curve spans -16 to 16 in x, so dividing by 32 makes `size` the full width. The leading
    // minus turns it point down: for size 16 at cy 60 the notch is at 57.5 and the point at 68.5.
    std::vector<V2> out;
    for (int i = 0; i < 64; ++i) {
        double t = 2 * kPi * i / 64;
        double x = 16 * std::pow(std::sin(t), 3);
        double y = -(13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t));
        out.push_back({cx + x * size / 32, cy + y * size / 32});
    }
    return out;
}

// ------------------------------------------------------------ Christmas

void christmasPicture(Canvas& cv, const View& v, double w, double h) {
    sky(cv, v, w, h, hex(0xE4604C), hex(0xF8B496));
    // A warm glow behind the tree.
    Plane halo = ellipse(cv, v, 124, 96, 84, 70);
    // The blur radius follows the zoom and is then turned into output pixels: 18 * 1.5 = 27 in the
    // large picture, 18 * 0.56 * 2 = 20.16 on the card.
    blur(halo, v.len(18) * cv.scale());
    paint(cv.img, halo, hex(0xFFE3C4), 0.45);
    // Falling snow.
    for (int i = 0; i < 54; ++i) {
        // The expression h * 0.5 + 0.5 shifts a signed value into 0..1. Each property has its own
        // first argument, so position, radius and opacity do not move together, and the inputs
        // depend only on `i`, so a flake holds its place in both sizes of the picture.
        double x = (hashSigned(8101, i) * 0.5 + 0.5) * kSceneW;
        double y = (hashSigned(8102, i) * 0.5 + 0.5) * 150;
        double r = 1.3 + 1.3 * (hashSigned(8103, i) * 0.5 + 0.5);
        paint(cv.img, ellipse(cv, v, x, y, r, r), kWhite, 0.55 + 0.35 * (hashSigned(8104, i) * 0.5 + 0.5));
    }
    // The far snowdrift.
    sheet(cv, v, hill([](double x) { return 150 - 14 * std::sin((x + 40) / kSceneW * kPi * 1.6); }), 8110,
          hex(0xF3F1EE), 0.6);

    // The tree: a trunk and three torn tiers, baubles, a star on top.
    paint(cv.img, box(cv, v, 112, 146, 18, 26, 3), hex(0x8A5A3C));
    const double cx = 121;
    struct Tier {
        double top, base, half;
        Rgba colour;
        std::uint64_t seed;
    };
    // Listed from the bottom up so that an upper tier overlaps the one beneath: the middle tier
    // reaches down to 124 over a lower tier that starts at 92.
    const Tier tiers[] = {{92, 154, 54, hex(0x2F8A7E), 8121},
                          {66, 124, 42, hex(0x3A9A8E), 8122},
                          {38, 94, 31, hex(0x4DB3A6), 8123}};
    for (const Tier& t : tiers) {
        std::vector<V2> tri = {{cx, t.top}, {cx + t.half, t.base}, {cx - t.half, t.base}};
        sheet(cv, v, softPolygon(tri, 5, 1), t.seed, t.colour, 0.45);
    }
    // A garland across each tier.
    Plane garland = lines(cv, v, 2.2, [=](cairo_t* cr) {
        cairo_move_to(cr, cx - 34, 136);
        cairo_curve_to(cr, cx - 10, 146, cx + 16, 140, cx + 40, 128);
        cairo_move_to(cr, cx - 26, 108);
        cairo_curve_to(cr, cx - 6, 116, cx + 14, 112, cx + 30, 102);
        cairo_move_to(cr, cx - 17, 80);
        cairo_curve_to(cr, cx - 4, 86, cx + 8, 84, cx + 19, 76);
    });
    paint(cv.img, garland, hex(0xFFF1D6), 0.85);
    struct Bauble {
        double x, y, r;
        Rgba c;
    };
    const Bauble baubles[] = {{cx - 30, 142, 5, kCoral},   {cx + 8, 146, 5.2, kButter},
                              {cx + 36, 134, 4.6, kWhite}, {cx - 18, 114, 4.6, kButter},
                              {cx + 20, 110, 4.6, kCoral}, {cx - 4, 86, 4.2, kWhite},
                              {cx + 12, 80, 3.8, kCoral}};
    for (const Bauble& b : baubles) {
        paint(cv.img, ellipse(cv, v, b.x, b.y, b.r, b.r), b.c);
        // The highlight sits up and to the left by 0.35 of the radius, so it scales with the
        // bauble; for radius 5 it is moved 1.75 and is 1.6 in radius.
        paint(cv.img, ellipse(cv, v, b.x - b.r * 0.35, b.y - b.r * 0.35, b.r * 0.32, b.r * 0.32), kWhite,
              0.8);
    }
    Plane starBack = shape(cv, v, starOutline(cx, 36, 15, 7, 0), 1.6);
    dropShadow(cv, starBack, {0, 1}, 1.2, 0.25);
    paint(cv.img, starBack, hex(0xE3921C));
    // Slightly smaller than the star behind it, which leaves the darker one showing as a rim.
    Plane starFace = shape(cv, v, starOutline(cx, 36.2, 12.6, 5.8, 0), 1.2);
    // Gradient ends go through the view because vertical() expects canvas coordinates; plain 24
    // and 46 would miss the star on the zoomed card.
    paintWith(cv.img, starFace, vertical(cv, hex(0xFFE07A), kStarDark, v(0, 24).y, v(0, 46).y));

    // Gifts by the trunk: a box with a ribbon across and a bow.
    struct Gift {
        double x, y, w, h;
        Rgba body, ribbon;
        std::uint64_t seed;
    };
    const Gift gifts[] = {{162, 140, 40, 32, kButter, kCoral, 8131},
                          {198, 152, 30, 22, kCoral, hex(0xFFF1D6), 8132},
                          {60, 150, 34, 24, kSky, kWhite, 8133}};
    for (const Gift& g : gifts) {
        std::vector<V2> body = {{g.x, g.y}, {g.x + g.w, g.y}, {g.x + g.w, g.y + g.h}, {g.x, g.y + g.h}};
        Plane p = sheet(cv, v, softPolygon(body, 2.5, 1), g.seed, g.body, 0.3);
        double bx = g.x + g.w / 2;
        // The ribbon strips overshoot the box by 2 at both ends and are then cut by the paper's
        // own coverage, so they end exactly on its irregular torn edge. For the first gift the
        // upright strip spans x 179 to 185.
        paint(cv.img, times(box(cv, v, bx - 3, g.y - 2, 6, g.h + 4, 0), p), g.ribbon);
        paint(cv.img, times(box(cv, v, g.x - 2, g.y + g.h * 0.38, g.w + 4, 5.5, 0), p), g.ribbon);
        // Both loops are merged into one plane first, so they cast a single shadow and neither
        // loop darkens the other.
        Plane bow = maxOf(ellipse(cv, v, bx - 6, g.y - 4, 6.5, 4, -0.5),
                          ellipse(cv, v, bx + 6, g.y - 4, 6.5, 4, 0.5));
        dropShadow(cv, bow, {0, 0.8}, 0.8, 0.2);
        paint(cv.img, bow, g.ribbon);
        paint(cv.img, ellipse(cv, v, bx, g.y - 3, 2.8, 2.8), mixRgba(g.ribbon, kInk, 0.18));
    }
    // The near snow, over the feet of the tree and the gifts.
    sheet(cv, v, hill([](double x) { return 170 + 5 * std::sin(x / 30.0) - 4 * std::cos(x / 13.0); }), 8140,
          hex(0xFBFAF8), 0.6);
}

// ------------------------------------------------------------ animals

void animalsPicture(Canvas& cv, const View& v, double w, double h) {
    sky(cv, v, w, h, hex(0xAEDDD4), hex(0xEAF6F1));
    Plane sunHalo = ellipse(cv, v, 226, 40, 30, 30);
    blur(sunHalo, v.len(8) * cv.scale());
    paint(cv.img, sunHalo, hex(0xFFF4D2), 0.7);
    sheet(cv, v, softPolygon(ellipsePts(226, 40, 17, 17, 0, 40), 1, 1), 8201, kButter, 0.35);
    sheet(cv, v, cloud(22, 84, 46, 22), 8202, kPaper, 0.45);
    sheet(cv, v, hill([](double x) { return 138 - 18 * std::sin((x + 10) / kSceneW * kPi * 1.3); }), 8203,
          hex(0x8FD0C4), 0.6);
    sheet(cv, v, hill([](double x) { return 166 - 10 * std::sin((x - 60) / kSceneW * kPi * 1.8); }), 8204,
          kTeal, 0.6);

    // A fox sitting on the near hill, its tail round its side.
    const Rgba fur = hex(0xEE8A4E), furDark = hex(0xD8703A), earInside = hex(0x9C5232);
    // The fox's parts are placed sideways relative to `fx`, so changing it moves the animal as a
    // whole; heights are absolute and would have to be changed one by one.
    const double fx = 104;
    std::vector<V2> tail = {{fx + 16, 170}, {fx + 52, 168}, {fx + 72, 150}, {fx + 70, 124},
                            {fx + 58, 112}, {fx + 56, 132}, {fx + 46, 150}, {fx + 20, 156}};
    // Laid down before the body, which then covers the part where they overlap. The plane is kept
    // to trim the pale tip to the tail's torn edge.
    Plane tailP = sheet(cv, v, softPolygon(tail, 12, 1), 8211, furDark, 0.4);
    paint(cv.img, times(ellipse(cv, v, fx + 62, 114, 12, 10, -0.5), tailP), kPaper);
    sheet(cv, v, softPolygon(ellipsePts(fx, 140, 27, 32, 0, 60), 1, 1), 8212, fur, 0.4);
    Plane chest = ellipse(cv, v, fx, 146, 14, 22);
    paint(cv.img, chest, kPaper);
    // Front paws.
    paint(cv.img, ellipse(cv, v, fx - 10, 170, 7, 5), kPaper);
    paint(cv.img, ellipse(cv, v, fx + 10, 170, 7, 5), kPaper);
    // Ears, then the face over them.
    for (double sdir : {-1.0, 1.0}) {
        // Multiplying the x offsets by -1 or 1 mirrors one ear into the other, while separate
        // seeds keep the torn edges from being mirror images. The face is drawn afterwards and
        // covers the lower part of both.
        std::vector<V2> ear = {{fx + sdir * 22, 88}, {fx + sdir * 24, 54}, {fx + sdir * 4, 76}};
        sheet(cv, v, softPolygon(ear, 3.5, 1), sdir < 0 ? 8213 : 8214, fur, 0.3);
        paint(cv.img, shape(cv, v, {{fx + sdir * 19, 84}, {fx + sdir * 21.5, 62}, {fx + sdir * 9, 77}}, 2.5),
              earInside);
    }
    std::vector<V2> face = {{fx - 30, 86},  {fx - 16, 72}, {fx + 16, 72}, {fx + 30, 86},
                            {fx + 22, 102}, {fx, 118},     {fx - 22, 102}};
    Plane faceP = sheet(cv, v, softPolygon(face, 9, 1), 8215, fur, 0.35);
    std::vector<V2> cheeks = {{fx - 32, 88}, {fx - 14, 96},  {fx, 103}, {fx + 14, 96},
                              {fx + 32, 88}, {fx + 20, 106}, {fx, 122}, {fx - 20, 106}};
    // The cheek shape deliberately reaches past the face, to 32 against 30 at the sides and 122
    // against 118 at the chin. Masking with the face trims it to the torn outline, so no strip of
    // fur colour is left along the jaw.
    paint(cv.img, times(shape(cv, v, cheeks, 8), faceP), kPaper);
    paint(cv.img, ellipse(cv, v, fx, 113, 4.2, 3.4), kInk);
    Plane eyes = lines(cv, v, 2.6, [=](cairo_t* cr) {
        // Without a new sub-path cairo_arc would join the current point to the start of the arc,
        // drawing a line between the two eyes. The angles pass through 1.5 pi, which is straight
        // up here, so the eyes curve upwards.
        cairo_new_sub_path(cr);
        cairo_arc(cr, fx - 11, 91, 5, kPi * 1.15, kPi * 1.85);
        cairo_new_sub_path(cr);
        cairo_arc(cr, fx + 11, 91, 5, kPi * 1.15, kPi * 1.85);
    });
    paint(cv.img, eyes, kInk);
    paint(cv.img, ellipse(cv, v, fx - 19, 98, 4, 2.6), kCoral, 0.45);
    paint(cv.img, ellipse(cv, v, fx + 19, 98, 4, 2.6), kCoral, 0.45);

    // A little bird flying in, and a heart between them.
    const double bx = 190, by = 80;
    // The tail goes under the body, and the wing is added after body, beak and eye so that it lies
    // on top.
    Plane birdTail = shape(cv, v, {{bx + 10, by}, {bx + 24, by - 8}, {bx + 22, by + 6}}, 1.5);
    paint(cv.img, birdTail, hex(0x7FAEDB));
    Plane body = sheet(cv, v, softPolygon(ellipsePts(bx, by, 14, 11, -0.15, 48), 1, 1), 8221, kSky, 0.3);
    paint(cv.img, times(ellipse(cv, v, bx - 2, by + 5, 9, 5.5, -0.15), body), kPaper, 0.9);
    paint(cv.img, shape(cv, v, {{bx - 13, by - 4}, {bx - 22, by + 1}, {bx - 12, by + 3}}, 1), kButterDark);
    paint(cv.img, ellipse(cv, v, bx - 6, by - 3, 2, 2), kInk);
    sheet(cv, v, softPolygon({{bx - 2, by - 2}, {bx + 4, by - 24}, {bx + 12, by - 4}}, 4, 1), 8222,
          hex(0x86B5E0), 0.25);
    Plane heart = shape(cv, v, heartPts(152, 60, 16), 0.5);
    dropShadow(cv, heart, {0, 1}, 1, 0.2);
    paint(cv.img, heart, kCoral);
    paint(cv.img, ellipse(cv, v, 148.5, 56, 2, 1.6, -0.6), kWhite, 0.7);
}

// ------------------------------------------------------------ vehicles

void vehiclesPicture(Canvas& cv, const View& v, double w, double h) {
    sky(cv, v, w, h, hex(0x96BFE6), hex(0xE1EEF8));
    sheet(cv, v, cloud(14, 78, 58, 24), 8301, kPaper, 0.45);
    sheet(cv, v, cloud(120, 166, 30, 16), 8302, kPaper, 0.4);
    // The plane, climbing to the right, with a dashed trail.
    const double turn = -0.16, px = 206, py = 50;
    // Turns a point given in the plane's own axes by `turn`, then moves it to (px, py). With -0.16
    // the right-hand side rises: P(-44, 2) comes out near (162.9, 59.0).
    auto P = [=](double x, double y) {
        double c = std::cos(turn), s = std::sin(turn);
        return V2{px + x * c - y * s, py + x * s + y * c};
    };
    Plane trail = lines(cv, v, 2.2, [&](cairo_t* cr) {
        V2 a = P(-44, 2), b = P(-120, 14);
        cairo_move_to(cr, a.x, a.y);
        cairo_line_to(cr, b.x, b.y);
    });
    {
        // Dashes cut from the trail line.
        Plane cut = cv.blank();
        for (int i = 0; i < 5; ++i) {
            V2 c = P(-52 - 16.0 * i, 3.2 + 1.6 * i);
            Plane d = ellipse(cv, v, c.x, c.y, 3.6, 3.6);
            cut = maxOf(cut, d);
        }
        // The discs are subtracted from the stroke's coverage before it is painted, so the real
        // sky shows in the gaps and no background colour has to be matched.
        paint(cv.img, minus(trail, cut), kWhite, 0.8);
    }
    std::vector<V2> fin = {P(22, -4), P(34, -24), P(40, -22), P(38, -2)};
    // Goes down before the fuselage, which hides the fin's root; the wing comes after it and lies
    // across the side.
    sheet(cv, v, softPolygon(fin, 2.5, 1), 8311, kCoralDark, 0.25);
    std::vector<V2> fuselage;
    for (int i = 0; i < 48; ++i) {
        double a = 2 * kPi * i / 48;
        double x = std::cos(a), y = std::sin(a);
        // Rounder at the nose (left), tapering to the tail.
        double rx = x < 0 ? 42 : 40, ry = x < 0 ? 10 : 10 - 4 * x;
        fuselage.push_back(P(rx * x, ry * y - (x > 0 ? 2 * x : 0)));
    }
    Plane body = sheet(cv, v, fuselage, 8312, kCoral, 0.3);
    std::vector<V2> wingPts = {P(-8, 2), P(10, 2), P(0, 20), P(-12, 20)};
    sheet(cv, v, softPolygon(wingPts, 2.5, 1), 8313, kCoralDark, 0.25);
    for (int i = 0; i < 4; ++i) {
        V2 c = P(-24 + 11.0 * i, -2.5);
        // Panes are cut by the fuselage coverage, so none can stick out past its torn edge.
        paint(cv.img, times(ellipse(cv, v, c.x, c.y, 3, 3), body), kWhite);
    }
    {
        V2 c = P(-36, -2);
        paint(cv.img, times(ellipse(cv, v, c.x, c.y, 4.5, 3.4), body), hex(0x6F9CC8));
    }

    // Green hills, a road, and the bus on it.
    sheet(cv, v, hill([](double x) { return 120 - 16 * std::sin((x + 80) / kSceneW * kPi * 1.4); }), 8321,
          hex(0xB9DDB4), 0.6);
    sheet(cv, v, hill([](double x) { return 154 + 2 * std::sin(x / 40.0); }), 8322, hex(0x8E7B6D), 0.5);
    Plane dash = cv.blank();
    // Dashes are 22 long and repeat every 44, so the gaps are equally long. Collecting them in one
    // plane allows a single paint at one opacity.
    for (int i = 0; i < 7; ++i) dash = maxOf(dash, box(cv, v, 6 + 44.0 * i, 172, 22, 4, 2));
    paint(cv.img, dash, kWhite, 0.85);

    // Body, windows, lamps and wheels are all placed from these four numbers. The body ends at 94
    // + 58 = 152 and the wheels reach 165, which puts them on the road whose edge lies near 154.
    const double x0 = 50, y0 = 94, bw = 150, bh = 58;
    std::vector<V2> busBody = {
        {x0, y0 + 6}, {x0 + bw - 16, y0 + 2}, {x0 + bw, y0 + 22}, {x0 + bw, y0 + bh}, {x0, y0 + bh}};
    Plane busP = sheet(cv, v, softPolygon(busBody, 8, 1), 8331, kButter, 0.35);
    // Four units longer than the bus at both ends, then masked, so the stripe runs right up to the
    // torn edges.
    paint(cv.img, times(box(cv, v, x0 - 4, y0 + bh - 16, bw + 8, 7, 0), busP), kCoral);
    // Windows: a row of panes and the windscreen.
    for (int i = 0; i < 4; ++i) {
        // Panes are 21 wide and repeat every 27, leaving 6 between them: they start at 60, 87, 114
        // and 141, and the last ends at 162, short of the windscreen at 170.
        Plane pane = box(cv, v, x0 + 10 + 27.0 * i, y0 + 12, 21, 18, 4);
        paint(cv.img, pane, hex(0x7FAEDB));
        // A slanted strip of glare, multiplied with its pane so that it cannot spill onto the
        // bodywork or past the rounded corners.
        paint(cv.img,
              times(shape(cv, v,
                          {{x0 + 12 + 27.0 * i, y0 + 28},
                           {x0 + 22 + 27.0 * i, y0 + 13},
                           {x0 + 28 + 27.0 * i, y0 + 13},
                           {x0 + 18 + 27.0 * i, y0 + 28}},
                          0),
                    pane),
              kWhite, 0.45);
    }
    paint(cv.img,
          shape(cv, v,
                {{x0 + bw - 30, y0 + 10},
                 {x0 + bw - 17, y0 + 8},
                 {x0 + bw - 6, y0 + 26},
                 {x0 + bw - 30, y0 + 26}},
                3),
          hex(0x7FAEDB));
    paint(cv.img, box(cv, v, x0 + bw - 6, y0 + 34, 5, 6, 2), hex(0xFFF1C8));
    paint(cv.img, box(cv, v, x0 + 4, y0 + 35, 5, 5, 2), kCoralDark);
    // Wheels with hubs.
    for (double wx : {x0 + 32, x0 + bw - 34}) {
        Plane tyre = ellipse(cv, v, wx, y0 + bh + 1, 12, 12);
        dropShadow(cv, tyre, {0, 1.2}, 1.2, 0.25);
        paint(cv.img, tyre, kInk);
        paint(cv.img, ellipse(cv, v, wx, y0 + bh + 1, 5, 5), hex(0xE7DCCD));
    }
}

using Picture = void (*)(Canvas&, const View&, double, double);

// The popup's picture: the whole composition.
Art bigPicture(const std::string& name, Picture draw) {
    Canvas cv(kSceneW, kSceneH, 1.5);
    View v;
    draw(cv, v, kSceneW, kSceneH);
    clipTo(cv, kSceneW, kSceneH, 6);
    return uiArt(name, cv);
}

// The card's picture: a closer view around `focus`.
constexpr double kSmallW = 120, kSmallH = 90;
// Shows a window of 120 / zoom by 90 / zoom picture pixels centred on `focus`. At zoom 0.56 that
// is about 214 by 161; keep it inside the 270 by 190 picture, or the outer edges of the scene come
// into view.
Art smallPicture(const std::string& name, Picture draw, V2 focus, double zoom) {
    Canvas cv(kSmallW, kSmallH, 2);
    View v{focus, {kSmallW / 2, kSmallH / 2}, zoom};
    draw(cv, v, kSmallW, kSmallH);
    clipTo(cv, kSmallW, kSmallH, 4);
    return uiArt(name, cv);
}

// ------------------------------------------------------------ the pack card

Art packCard() {
    // Body 324 x 150 (the pack entry on the chapter screen); white-based, tinted cream.
    constexpr double mx = 22, mt = 16, mb = 28, w = 324, h = 150;
    // The margins leave room for the soft shadow outside the body. The bottom one is larger
    // because the shadow is pushed down by 7. The canvas is 368 by 194 design pixels, or 552 by
    // 291 in the output.
    Canvas cv(w + 2 * mx, h + mt + mb, 1.5);
    Plane body = cv.fill([=](cairo_t* cr) { roundRect(cr, mx, mt, w, h, 20); });
    dropShadow(cv, body, {0, 7}, 9, 0.22, {0, 1.5}, 1.5, 0.18);
    paint(cv.img, body, kBorderTone);
    // Inset by 2 with the corner radius also reduced by 2, from 20 to 18, so the darker rim keeps
    // an even width round the corners.
    Plane face = cv.fill([=](cairo_t* cr) { roundRect(cr, mx + 2, mt + 2, w - 4, h - 4, 18); });
    double s = cv.scale();
    paintWith(cv.img, face, [=](int x, int y) {
        double dx = (x + 0.5) / s, dy = (y + 0.5) / s;
        // Two noise layers, one broad and one fine, shift the brightness slightly around white.
        // They are sampled in design pixels, so the grain keeps its size if the canvas scale
        // changes.
        double g = 1 + 0.01 * (0.7 * valueNoise(61, dx / 23, dy / 23) + 0.3 * valueNoise(62, dx / 7, dy / 7));
        return Rgba{g, g, g, 1};
    });
    Plane stitch =
        cv.stroke([=](cairo_t* cr) { roundRect(cr, mx + 9, mt + 9, w - 18, h - 18, 12); }, 1.5, {6, 5});
    paint(cv.img, stitch, Rgba{0.9, 0.86, 0.8, 1});
    return uiArt("pack_card", cv);
}

// ------------------------------------------------------------ the crown

// A gold crown in a 56 x 44 box at `o`, lengths times `k`.
void crown(Canvas& cv, V2 o, double k, bool shadow) {
    auto P = [=](double x, double y) { return V2{o.x + x * k, o.y + y * k}; };
    std::vector<V2> outer = {P(5, 36), P(2.5, 11), P(16, 21), P(28, 4), P(40, 21), P(53.5, 11), P(51, 36)};
    Plane back = fillPts(cv, softPolygon(outer, 3 * k, 0.5 / cv.scale()));
    Plane band =
        cv.fill([=](cairo_t* cr) { roundRect(cr, o.x + 4 * k, o.y + 31 * k, 48 * k, 11 * k, 3.5 * k); });
    // Points, band and balls are joined into one silhouette before the shadow and the base colour,
    // so parts of the crown cast no shadow on each other and no seam shows where they overlap.
    Plane all = maxOf(back, band);
    for (V2 tip : {P(2.5, 10), P(28, 3.5), P(53.5, 10)})
        all = maxOf(all, cv.fill([=](cairo_t* cr) { circle(cr, tip.x, tip.y, 4.6 * k); }));
    if (shadow) dropShadow(cv, all, {0, 1.6 * k}, 1.6 * k, 0.28);
    paint(cv.img, all, hex(0xD98A1C));
    std::vector<V2> inner = {P(7, 35),    P(5.5, 15.5),  P(16.5, 24), P(28, 8.5),
                             P(39.5, 24), P(50.5, 15.5), P(49, 35)};
    Plane face = fillPts(cv, softPolygon(inner, 2.4 * k, 0.5 / cv.scale()));
    paintWith(cv.img, face, vertical(cv, hex(0xFFE27C), kStar, o.y + 6 * k, o.y + 34 * k));
    Plane bandFace =
        cv.fill([=](cairo_t* cr) { roundRect(cr, o.x + 6 * k, o.y + 32.8 * k, 44 * k, 7.6 * k, 2.6 * k); });
    paintWith(cv.img, bandFace, vertical(cv, kStar, kStarDark, o.y + 33 * k, o.y + 41 * k));
    for (V2 tip : {P(2.5, 10), P(28, 3.5), P(53.5, 10)}) {
        paint(cv.img, cv.fill([=](cairo_t* cr) { circle(cr, tip.x, tip.y, 3.2 * k); }), hex(0xFFE27C));
        paint(cv.img, cv.fill([=](cairo_t* cr) { circle(cr, tip.x - 1 * k, tip.y - 1 * k, 1.1 * k); }),
              kWhite, 0.85);
    }
    // Jewels on the band: coral in the middle, teal at the sides.
    const struct {
        double x, r;
        Rgba c;
    } jewels[] = {{28, 3.3, kCoral}, {15, 2.4, kTeal}, {41, 2.4, kTeal}};
    for (auto& j : jewels) {
        // The height 36.6 is the middle of the bright band, which runs from 32.8 to 40.4.
        V2 c = P(j.x, 36.6);
        paint(cv.img, cv.fill([=](cairo_t* cr) { circle(cr, c.x, c.y, j.r * k); }), j.c);
        paint(cv.img, cv.fill([=](cairo_t* cr) { circle(cr, c.x - 0.8 * k, c.y - 0.8 * k, 0.9 * k); }),
              kWhite, 0.8);
    }
    // A shine down the left of the face.
    Plane shine = cv.stroke(
        [=](cairo_t* cr) {
            V2 a = P(11, 29), b = P(9.5, 20);
            cairo_move_to(cr, a.x, a.y);
            cairo_line_to(cr, b.x, b.y);
        },
        2.2 * k);
    // Masked by the face so the rounded ends of the stroke stay off the dark rim.
    paint(cv.img, times(shine, face), kWhite, 0.6);
}

Art iconCrown() {
    // The balls on the points stick out of the nominal box by about 2 at the sides and 1 at the
    // top, so the crown is shifted by 3. Its right-hand ball then ends at 3 + 58.1 = 61.1, inside
    // the 62, and the room below takes the shadow.
    Canvas cv(62, 52, 2);
    crown(cv, {3, 3}, 1, true);
    return uiArt("icon_crown", cv);
}

// A four-pointed sparkle.
Plane twinkle(const Canvas& cv, double cx, double cy, double r) {
    std::vector<V2> pts;
    for (int i = 0; i < 8; ++i) {
        // Eight points, 45 degrees apart and starting at the top, alternate between the full
        // radius and 0.28 of it. For r = 9 the arms reach 9 and the waists between them 2.52.
        double a = kPi * i / 4 - kPi / 2, rr = i % 2 == 0 ? r : r * 0.28;
        pts.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
    }
    return fillPts(cv, softPolygon(pts, r * 0.12, 0.3));
}

// Drawn at one size only, so shapes use canvas coordinates directly and the identity View serves
// just the sky helper. Rays, rosette and inner disc share the centre (135, 80); move them
// together.
Art vipPicture() {
    // The subscription popup's picture: a crown on a torn butter sunburst, over a coral ribbon
    // the scene writes "VIP" on.
    Canvas cv(kSceneW, kSceneH, 1.5);
    View v;
    sky(cv, v, kSceneW, kSceneH, hex(0xFDEBD0), hex(0xF8D6B4));
    double s = cv.scale();
    Plane all = cv.fill([](cairo_t* cr) { cairo_rectangle(cr, 0, 0, kSceneW, kSceneH); });
    Plane rays(all.w, all.h);
    for (int y = 0; y < rays.h; ++y)
        for (int x = 0; x < rays.w; ++x) {
            double a = std::atan2((y + 0.5) / s - 80, (x + 0.5) / s - 135);
            // Gives 14 rays. Multiplying by 3 and clamping leaves a short ramp, while the sine
            // goes from -1/6 to 1/6, so the edges are soft. The factor 14 must stay whole, or a
            // seam appears where atan2 jumps from pi to -pi.
            double on = std::clamp(std::sin(a * 14) * 3 + 0.5, 0.0, 1.0);
            rays.at(x, y) = static_cast<float>(on);
        }
    paint(cv.img, rays, kWhite, 0.35);
    // The sunburst: a torn butter rosette.
    std::vector<V2> rosette;
    for (int i = 0; i < 200; ++i) {
        double a = 2 * kPi * i / 200;
        // Sixteen lobes with a radius between 57 and 67. The inner disc of radius 46 therefore
        // leaves a butter ring at least about 11 wide.
        double r = 62 + 5 * std::cos(a * 16);
        rosette.push_back({135 + r * std::cos(a), 80 + r * std::sin(a)});
    }
    PaperLook look;
    look.colour = kButter;
    look.core = kWhite;
    look.amp = 0.5;
    look.coreWidth = 0.7;
    look.shadowOffset = {0, 3};
    look.shadowSigma = 4;
    look.shadowAlpha = 0.22;
    drawPaper(cv, rosette, 8401, look);
    // The same settings are reused for the inner disc: only the colour and a weaker shadow change,
    // and tear, core and shadow offset carry over from the rosette.
    look.colour = hex(0xFCE3B0);
    look.shadowAlpha = 0.12;
    drawPaper(cv, ellipsePts(135, 80, 46, 46, 0, 120), 8402, look);
    // Subtracting half of the scaled 56 by 44 box centres the crown on (135, 76), which puts its
    // corner at (97.2, 46.3).
    crown(cv, {135 - 56 * 1.35 / 2, 76 - 44 * 1.35 / 2}, 1.35, true);
    const V2 sparkles[] = {{64, 38}, {210, 44}, {200, 120}, {70, 116}};
    // Paired by index with the positions above; the loop's count of 4 has to match both arrays.
    const double sizes[] = {9, 7, 10, 6};
    for (int i = 0; i < 4; ++i)
        paint(cv.img, twinkle(cv, sparkles[i].x, sparkles[i].y, sizes[i]), kWhite, 0.95);
    // The ribbon with notched ends.
    std::vector<V2> ribbon = {{64, 138}, {206, 138}, {196, 155}, {206, 172}, {64, 172}, {74, 155}};
    PaperLook rl;
    rl.colour = hex(0xF47B69);
    rl.gradient = true;
    rl.bottom = kCoralDark;
    // Top and height repeat the ribbon's span from 138 to 172, so the gradient runs its full
    // length across it. Change them together with the outline's points.
    rl.top = 138;
    rl.height = 34;
    rl.core = kWhite;
    rl.amp = 0.5;
    rl.coreWidth = 0.7;
    rl.shadowOffset = {0, 3};
    rl.shadowSigma = 3;
    rl.shadowAlpha = 0.25;
    drawPaper(cv, softPolygon(ribbon, 2, 1), 8403, rl);
    clipTo(cv, kSceneW, kSceneH, 6);
    return uiArt("vip_picture", cv);
}

}  // namespace

// Scenes come in pairs, the full picture under the name ending in "_big" and the card's crop
// without it. Each drawing builds its own canvas, so the calls share no state and their order sets
// only the order of the result.
std::vector<Art> drawPackArt() {
    std::vector<Art> out;
    out.push_back(bigPicture("pack_christmas_big", christmasPicture));
    // This crop shows x from about 27 to 241 and y from about 18 to 178, which keeps the star, the
    // tree and the gifts in view and cuts away the sides.
    out.push_back(smallPicture("pack_christmas", christmasPicture, {134, 98}, 0.56));
    out.push_back(bigPicture("pack_animals_big", animalsPicture));
    out.push_back(smallPicture("pack_animals", animalsPicture, {142, 110}, 0.66));
    out.push_back(bigPicture("pack_vehicles_big", vehiclesPicture));
    out.push_back(smallPicture("pack_vehicles", vehiclesPicture, {146, 96}, 0.58));
    out.push_back(packCard());
    out.push_back(iconCrown());
    out.push_back(vipPicture());
    return out;
}

}  // namespace velmora::uiart
