// The settings screen's art: the gear on the chapter screen's round button, the language
// picker's arrow, the sound and music glyphs, and the switch in its on and off look.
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

void inked(Canvas& cv, const Plane& glyph, Rgba colour) {
    dropShadow(cv, glyph, {0, 1.5}, 1.2, 0.18, {0, 0.5}, 0.6, 0.1);
    paint(cv.img, glyph, colour);
}

// A gear of eight rounded teeth with a hole, in ink.
Art iconGear() {
    constexpr double s = 64, c = s / 2;
    Canvas cv(s, s, 2);
    Plane gear = cv.fill([&](cairo_t* cr) {
        constexpr int teeth = 8;
        for (int i = 0; i < teeth * 4; ++i) {
            const double a = (i / static_cast<double>(teeth * 4)) * 2 * kPi - kPi / 2;
            // Each tooth: two points on the outer rim, two on the root circle.
            const double r = (i % 4 == 0 || i % 4 == 1) ? 25 : 19;
            const double x = c + r * std::cos(a), y = c + r * std::sin(a);
            if (i == 0)
                cairo_move_to(cr, x, y);
            else
                cairo_line_to(cr, x, y);
        }
        cairo_close_path(cr);
    });
    Plane hole = cv.fill([&](cairo_t* cr) { circle(cr, c, c, 8); });
    inked(cv, gear, kInk);
    erase(cv.img, hole);
    return art("icon_gear", cv);
}

// The picker's arrows: to the next language (pointing right) and back. Drawn both ways, since a
// pressed button bounces back to the scale (1, 1, 1) and a mirrored one would turn round.
Art btnArrow(bool next) {
    constexpr double s = 96, c = s / 2;
    Canvas cv(s, s, 2);
    Plane face = cv.fill([&](cairo_t* cr) { circle(cr, c, c, 36); });
    Plane lip = cv.fill([&](cairo_t* cr) { circle(cr, c, c + 4, 36); });
    dropShadow(cv, maxOf(face, lip), {0, 4}, 4, 0.2, {0, 1.5}, 1.5, 0.12);
    paint(cv.img, lip, kLip);
    paint(cv.img, face, kButton);
    Plane chevron = cv.stroke(
        [&](cairo_t* cr) {
            const double d = next ? 1 : -1;
            cairo_move_to(cr, c - 6 * d, c - 15);
            cairo_line_to(cr, c + 9 * d, c);
            cairo_line_to(cr, c - 6 * d, c + 15);
        },
        7.5);
    paint(cv.img, chevron, kCoral);
    return art(next ? "btn_arrow_next" : "btn_arrow_back", cv);
}

// A loudspeaker with two sound waves.
Art iconSound() {
    constexpr double s = 56;
    Canvas cv(s, s, 2);
    Plane body = cv.fill([](cairo_t* cr) {
        cairo_move_to(cr, 8, 22);
        cairo_line_to(cr, 17, 22);
        cairo_line_to(cr, 28, 12);
        cairo_line_to(cr, 28, 44);
        cairo_line_to(cr, 17, 34);
        cairo_line_to(cr, 8, 34);
        cairo_close_path(cr);
    });
    Plane waves = cv.stroke(
        [](cairo_t* cr) {
            cairo_arc(cr, 28, 28, 9, -0.8, 0.8);
            cairo_new_sub_path(cr);
            cairo_arc(cr, 28, 28, 17, -0.85, 0.85);
        },
        4);
    inked(cv, maxOf(body, waves), kInk);
    return art("icon_sound", cv);
}

// Two quavers joined by a beam.
Art iconMusic() {
    constexpr double s = 56;
    Canvas cv(s, s, 2);
    Plane stems = cv.stroke(
        [](cairo_t* cr) {
            cairo_move_to(cr, 21, 39);
            cairo_line_to(cr, 21, 13);
            cairo_line_to(cr, 43, 8);
            cairo_line_to(cr, 43, 34);
        },
        4.2);
    Plane heads = cv.fill([](cairo_t* cr) {
        cairo_save(cr);
        cairo_translate(cr, 15, 40);
        cairo_scale(cr, 1.3, 1);
        circle(cr, 0, 0, 6);
        cairo_restore(cr);
        cairo_new_sub_path(cr);
        cairo_save(cr);
        cairo_translate(cr, 37, 35);
        cairo_scale(cr, 1.3, 1);
        circle(cr, 0, 0, 6);
        cairo_restore(cr);
    });
    inked(cv, maxOf(stems, heads), kInk);
    return art("icon_music", cv);
}

// The switch: a paper track with a round knob, teal and to the right when on, sand and to the
// left when off.
Art switchArt(bool on) {
    constexpr double w = 112, h = 64, m = 8;
    Canvas cv(w, h, 2);
    const double tw = w - 2 * m, th = h - 2 * m - 4;
    Plane track = cv.fill([&](cairo_t* cr) { roundRect(cr, m, m, tw, th, th / 2); });
    Plane trackLip = cv.fill([&](cairo_t* cr) { roundRect(cr, m, m + 3, tw, th, th / 2); });
    dropShadow(cv, maxOf(track, trackLip), {0, 3}, 3, 0.18);
    paint(cv.img, trackLip, on ? kTealDark : kLip);
    paint(cv.img, track, on ? kTeal : kLipTone);
    const double kr = th / 2 - 4, kx = on ? m + tw - th / 2 : m + th / 2, ky = m + th / 2;
    Plane knob = cv.fill([&](cairo_t* cr) { circle(cr, kx, ky, kr); });
    dropShadow(cv, knob, {0, 2}, 2, 0.25);
    paint(cv.img, knob, grey(0.985));
    return art(on ? "switch_on" : "switch_off", cv);
}

}  // namespace

std::vector<Art> drawSettingsSprites() {
    return {iconGear(),  btnArrow(true),  btnArrow(false), iconSound(),
            iconMusic(), switchArt(true), switchArt(false)};
}

}  // namespace velmora::uiart
