// The picture room's art: the chapter screen's entry glyph, a framed picture with one torn-paper
// piece lifted out of it.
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

void roundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// A small landscape in an ink frame (sky, butter sun, teal hill) whose top-right corner piece
// sits lifted and turned beside its gap.
Art iconGallery() {
    constexpr double s = 72;
    Canvas cv(s, s, 2);
    Plane frame = cv.stroke([&](cairo_t* cr) { roundRect(cr, 10, 16, 48, 40, 6); }, 5);
    Plane inside = cv.fill([&](cairo_t* cr) { roundRect(cr, 12.5, 18.5, 43, 35, 4); });
    Plane gap = cv.fill([&](cairo_t* cr) {
        cairo_move_to(cr, 38, 18);
        cairo_line_to(cr, 58, 18);
        cairo_line_to(cr, 58, 35);
        cairo_curve_to(cr, 52, 33, 49, 38, 43, 35);
        cairo_curve_to(cr, 44, 29, 39, 26, 38, 18);
        cairo_close_path(cr);
    });
    Plane hill = cv.fill([&](cairo_t* cr) {
        cairo_move_to(cr, 12, 54);
        cairo_curve_to(cr, 20, 36, 34, 34, 56, 46);
        cairo_line_to(cr, 56, 54);
        cairo_close_path(cr);
    });
    Plane sun = cv.fill([&](cairo_t* cr) { circle(cr, 24, 30, 5.5); });
    // The lifted piece: the gap's shape moved up and right, turned a little.
    Plane piece = cv.fill([&](cairo_t* cr) {
        cairo_translate(cr, 55, 14);
        cairo_rotate(cr, 0.35);
        cairo_translate(cr, -48, -26);
        cairo_move_to(cr, 38, 18);
        cairo_line_to(cr, 58, 18);
        cairo_line_to(cr, 58, 35);
        cairo_curve_to(cr, 52, 33, 49, 38, 43, 35);
        cairo_curve_to(cr, 44, 29, 39, 26, 38, 18);
        cairo_close_path(cr);
    });
    dropShadow(cv, maxOf(frame, inside), {0, 1.5}, 1.2, 0.18, {0, 0.5}, 0.6, 0.1);
    paint(cv.img, inside, kSky);
    paint(cv.img, sun, kButter);
    paint(cv.img, hill, kTeal);
    paint(cv.img, gap, kCard);
    paint(cv.img, frame, kInk);
    dropShadow(cv, piece, {0.8, 2.4}, 2.0, 0.26, {0, 0.8}, 0.8, 0.12);
    paint(cv.img, piece, kCoral);
    Plane rim = cv.stroke(
        [&](cairo_t* cr) {
            cairo_translate(cr, 55, 14);
            cairo_rotate(cr, 0.35);
            cairo_translate(cr, -48, -26);
            cairo_move_to(cr, 58, 35);
            cairo_curve_to(cr, 52, 33, 49, 38, 43, 35);
            cairo_curve_to(cr, 44, 29, 39, 26, 38, 18);
        },
        2);
    paint(cv.img, rim, kPaper);
    return art("icon_gallery", cv);
}

}  // namespace

std::vector<Art> drawPictureRoomSprites() {
    return {iconGallery()};
}

}  // namespace velmora::uiart
