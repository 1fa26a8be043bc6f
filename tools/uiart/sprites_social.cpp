// The social buttons' glyphs, drawn in ink on the round button (the like button uses the
// rating star, "sparkle"): a paper letter f, a camera, and the share mark.
#include <cmath>

#include "palette.h"
#include "paper.h"
#include "sprites.h"

namespace velmora::uiart {

namespace {

constexpr double kSize = 48;  // design pixels; the scenes show them at 40

Art art(const std::string& name, Canvas& cv) {
    Art a;
    a.name = name;
    a.image = std::move(cv.img);
    a.pixelsPerUnit = kUnit * cv.scale();
    return a;
}

// A glyph with the soft drop the house icons have: a faint warm shadow a pixel and a half down.
void inked(Canvas& cv, const Plane& glyph, Rgba colour) {
    dropShadow(cv, glyph, {0, 1.5}, 1.2, 0.18, {0, 0.5}, 0.6, 0.1);
    paint(cv.img, glyph, colour);
}

Art iconSocialPage() {
    Canvas cv(kSize, kSize, 2);
    Plane f = cv.stroke(
        [](cairo_t* cr) {
            // The stem rises and bends right at the top; the bar crosses it.
            cairo_move_to(cr, 21, 41);
            cairo_line_to(cr, 21, 17);
            cairo_curve_to(cr, 21, 10, 25, 7.5, 31.5, 8.5);
            cairo_move_to(cr, 14, 22);
            cairo_line_to(cr, 29.5, 22);
        },
        6.2);
    inked(cv, f, kInk);
    return art("icon_social_page", cv);
}

Art iconSocialCamera() {
    Canvas cv(kSize, kSize, 2);
    Plane body = cv.stroke([](cairo_t* cr) { roundRect(cr, 8, 8, 32, 32, 10); }, 4.6);
    Plane lens = cv.stroke([](cairo_t* cr) { circle(cr, 24, 24, 7.2); }, 4.4);
    Plane dot = cv.fill([](cairo_t* cr) { circle(cr, 33.2, 14.8, 2.4); });
    inked(cv, maxOf(maxOf(body, lens), dot), kInk);
    return art("icon_social_camera", cv);
}

Art iconShare() {
    Canvas cv(kSize, kSize, 2);
    const V2 a{33, 12}, b{14, 24}, c{33, 36};
    Plane lines = cv.stroke(
        [&](cairo_t* cr) {
            cairo_move_to(cr, a.x, a.y);
            cairo_line_to(cr, b.x, b.y);
            cairo_line_to(cr, c.x, c.y);
        },
        3.6);
    Plane dots = cv.fill([&](cairo_t* cr) {
        for (V2 p : {a, b, c}) {
            cairo_new_sub_path(cr);
            circle(cr, p.x, p.y, 6);
        }
    });
    inked(cv, lines, kInk);
    paint(cv.img, dots, kTeal);
    return art("icon_share", cv);
}

}  // namespace

std::vector<Art> drawSocialSprites() {
    return {iconSocialPage(), iconSocialCamera(), iconShare()};
}

}  // namespace velmora::uiart
