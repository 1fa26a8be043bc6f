// The lucky spin's sprites: the wheel of six paper sectors on a torn coral rim, the pointer that
// marks the prize, the hub, and the small wheel of the win popup's spin offer.
//
// The wheel's sectors follow the prize table's angles: with the wheel turned by w degrees
// (counter-clockwise on screen), prize r (1 to 6) is under the pointer at the top while
// 60(r - 1) < w < 60r, so sector r is centred, unturned, at 120 - 60r degrees (counter-clockwise
// from the right). The prize pictures are the scene's own images, turned with the wheel.
#include <algorithm>
#include <cmath>

#include "palette.h"
#include "paper.h"
#include "sprites.h"

namespace velmora::uiart {

namespace {

Art art(const std::string& name, Canvas& cv) {
    Art a;
    a.name = name;
    a.image = std::move(cv.img);
    a.pixelsPerUnit = kUnit * cv.scale();
    return a;
}

// A point at `deg` degrees counter-clockwise from the right, `r` from (cx, cy), in image space
// (y down).
V2 polar(double cx, double cy, double r, double deg) {
    const double a = deg * kPi / 180;
    return {cx + r * std::cos(a), cy - r * std::sin(a)};
}

std::vector<V2> circleOutline(double cx, double cy, double r, int samples) {
    std::vector<V2> pts;
    pts.reserve(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i) pts.push_back(polar(cx, cy, r, 360.0 * i / samples));
    return pts;
}

// The sector of prize r between radius 0 and `r0`.
std::vector<V2> sectorOutline(double cx, double cy, double r0, int result) {
    const double mid = 120.0 - 60.0 * result;
    std::vector<V2> pts{{cx, cy}};
    for (int i = 0; i <= 60; ++i) pts.push_back(polar(cx, cy, r0, mid - 30 + i));
    return pts;
}

// Sector colours by prize: one hint, five hearts, three hints, three hearts, the piece, five
// hints; neighbours always differ.
Rgba sectorColour(int result) {
    switch (result) {
        case 1:
            return hex(0xFBE3CC);  // peach
        case 2:
            return hex(0x7CC8BD);  // light teal
        case 3:
            return kButter;
        case 4:
            return kSky;
        case 5:
            return hex(0xF88A79);  // light coral: the piece stands out
        default:
            return hex(0xB5DDA4);  // soft green
    }
}

PaperLook rimPaper(double top, double height) {
    PaperLook look;
    look.colour = hex(0xF47B69);
    look.gradient = true;
    look.bottom = kCoralDark;
    look.top = top;
    look.height = height;
    look.amp = 1;
    look.shadowOffset = {0, 8};
    look.shadowSigma = 9;
    look.shadowAlpha = 0.26;
    return look;
}

// The wheel: 400 design pixels across on a 440 canvas (room for the tear and the shadow).
Art spinWheel() {
    constexpr double size = 440, c = size / 2, outer = 200, face = 176;
    Canvas cv(size, size, 1.5);
    Plane rim = drawPaper(cv, circleOutline(c, c, outer, 1440), 6101, rimPaper(c - outer, 2 * outer));
    const double s = cv.scale();
    for (int r = 1; r <= 6; ++r) {
        Plane sector = times(cv.fill([&](cairo_t* cr) { polygon(cr, sectorOutline(c, c, face, r)); }), rim);
        const Rgba col = sectorColour(r);
        paintWith(cv.img, sector, [=](int x, int y) {
            double g = grain(6200 + static_cast<std::uint64_t>(r), (x + 0.5) / s, (y + 0.5) / s, 0.024);
            return Rgba{col.r * g, col.g * g, col.b * g, 1};
        });
        // A soft light towards the rim of each sector, as paper catching the light.
        Plane sheen = times(cv.stroke(
                                [&](cairo_t* cr) {
                                    const double mid = 120.0 - 60.0 * r;
                                    for (double d = mid - 26; d <= mid + 26; d += 0.5) {
                                        V2 p = polar(c, c, face - 14, d);
                                        if (d == mid - 26)
                                            cairo_move_to(cr, p.x, p.y);
                                        else
                                            cairo_line_to(cr, p.x, p.y);
                                    }
                                },
                                10),
                            sector);
        paint(cv.img, sheen, kWhite, 0.22);
    }
    // Paper-white seams between the sectors and around the face.
    Plane seams = cv.stroke(
        [&](cairo_t* cr) {
            for (int k = 0; k < 6; ++k) {
                V2 p = polar(c, c, face, 90.0 - 60.0 * k);
                cairo_move_to(cr, c, c);
                cairo_line_to(cr, p.x, p.y);
            }
        },
        4.5);
    paint(cv.img, seams, kPaper);
    Plane ring = cv.stroke([&](cairo_t* cr) { circle(cr, c, c, face); }, 5);
    paint(cv.img, ring, kPaper);
    // Studs on the rim: a bigger one at each seam, a small one between.
    for (int k = 0; k < 12; ++k) {
        const double deg = 90.0 - 30.0 * k;
        const double rad = (k % 2 == 0) ? 6.5 : 4.2;
        V2 p = polar(c, c, (outer + face) / 2 + 1, deg);
        Plane stud = cv.fill([&](cairo_t* cr) { circle(cr, p.x, p.y, rad); });
        dropShadow(cv, stud, {0, 1.2}, 1.2, 0.25);
        paint(cv.img, stud, (k % 2 == 0) ? kPaper : hex(0xFFE7A0));
    }
    return art("spin_wheel", cv);
}

// The pointer at the top of the wheel: a coral paper drop pointing down onto the prize, with a
// cream dot; body 56 x 76.
Art spinPointer() {
    constexpr double w = 80, h = 100, cx = w / 2, cy = 36, r = 26;
    Canvas cv(w, h, 2);
    std::vector<V2> outline;
    // The round top from the lower left tangent point over to the lower right one (image
    // angles, y down: straight down is 90 degrees), then down to the tip.
    const V2 tip{cx, cy + 52};
    const double tangent = std::acos(r / (tip.y - cy)) * 180 / kPi;
    for (double d = 90 + tangent; d <= 450 - tangent; d += 1) {
        const double a = d * kPi / 180;
        outline.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    outline.push_back(tip);
    PaperLook look = rimPaper(cy - r, tip.y - (cy - r));
    look.amp = 0.5;
    look.shadowOffset = {0, 4};
    look.shadowSigma = 4;
    Plane body = drawPaper(cv, outline, 6301, look);
    Plane dot = cv.fill([=](cairo_t* cr) { circle(cr, cx, cy, 9); });
    paint(cv.img, times(dot, body), kPaper);
    return art("spin_pointer", cv);
}

// The hub over the wheel's centre: a cream button with a coral star; body 92 across.
Art spinHub() {
    constexpr double size = 112, c = size / 2, r = 46;
    Canvas cv(size, size, 2);
    Plane face = cv.fill([=](cairo_t* cr) { circle(cr, c, c - 2, r); });
    Plane lip = cv.fill([=](cairo_t* cr) { circle(cr, c, c + 2, r); });
    dropShadow(cv, maxOf(face, lip), {0, 4}, 4, 0.24, {0, 1}, 1, 0.14);
    paint(cv.img, lip, kLip);
    paintWith(cv.img, face, [&](int, int y) {
        double t = std::clamp(((y + 0.5) / cv.scale() - (c - r)) / (2 * r), 0.0, 1.0);
        return mixRgba(kPaper, kButton, t);
    });
    Plane star =
        cv.fill([=](cairo_t* cr) { polygon(cr, softPolygon(starOutline(c, c - 2, 24, 11), 2.5, 0.4)); });
    paint(cv.img, star, kCoral);
    return art("spin_hub", cv);
}

// The spin offer's small wheel: six plain wedges in a coral ring, a cream hub; 64 across.
Art iconWheel() {
    constexpr double size = 72, c = size / 2, outer = 32, face = 26;
    Canvas cv(size, size, 2.5);
    Plane rimDisc = cv.fill([=](cairo_t* cr) { circle(cr, c, c, outer); });
    dropShadow(cv, rimDisc, {0, 2}, 2, 0.22);
    paintWith(cv.img, rimDisc, [&](int, int y) {
        double t = std::clamp(((y + 0.5) / cv.scale() - (c - outer)) / (2 * outer), 0.0, 1.0);
        return mixRgba(hex(0xF47B69), kCoralDark, t);
    });
    for (int r = 1; r <= 6; ++r)
        paint(cv.img, cv.fill([&](cairo_t* cr) { polygon(cr, sectorOutline(c, c, face, r)); }),
              sectorColour(r));
    Plane seams = cv.stroke(
        [&](cairo_t* cr) {
            for (int k = 0; k < 6; ++k) {
                V2 p = polar(c, c, face, 90.0 - 60.0 * k);
                cairo_move_to(cr, c, c);
                cairo_line_to(cr, p.x, p.y);
            }
        },
        1.6);
    paint(cv.img, seams, kPaper);
    paint(cv.img, cv.fill([=](cairo_t* cr) { circle(cr, c, c, 6); }), kPaper);
    // The pointer's little drop at the top.
    paint(cv.img, cv.fill([=](cairo_t* cr) { polygon(cr, {{c - 6, 0.5}, {c + 6, 0.5}, {c, 11}}); }), kInk);
    return art("icon_wheel", cv);
}

}  // namespace

std::vector<Art> drawSpinSprites() {
    return {spinWheel(), spinPointer(), spinHub(), iconWheel()};
}

}  // namespace velmora::uiart
