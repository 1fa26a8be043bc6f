// The daily screen's sprites: a torn butter-paper clock face with ink ticks, and its coral hand
// (drawn on a square of the face's size, pointing up from the centre, so turning the image about
// its centre turns the hand about the clock's axis).
#include <cmath>

#include "palette.h"
#include "paper.h"
#include "sprites.h"

namespace velmora::uiart {

namespace {

constexpr double kClockSize = 132, kClockRadius = 52;

Art art(const std::string& name, Canvas& cv) {
    Art a;
    a.name = name;
    a.image = std::move(cv.img);
    a.pixelsPerUnit = kUnit * cv.scale();
    return a;
}

std::vector<V2> circleOutline(double cx, double cy, double r, int samples = 360) {
    std::vector<V2> pts;
    for (int i = 0; i < samples; ++i) {
        const double t = 2 * kPi * i / samples;
        pts.push_back({cx + r * std::sin(t), cy - r * std::cos(t)});
    }
    return pts;
}

Art clockFace() {
    constexpr double c = kClockSize / 2;
    Canvas cv(kClockSize, kClockSize, 2);
    PaperLook look;
    look.colour = kButter;
    look.gradient = true;
    look.bottom = kButterDark;
    look.top = c - kClockRadius;
    look.height = 2 * kClockRadius;
    look.amp = 0.7;
    look.shadowOffset = {0, 4};
    look.shadowSigma = 4;
    look.shadowAlpha = 0.24;
    Plane paper = drawPaper(cv, circleOutline(c, c, kClockRadius), 7301, look);
    // A cream dial inside the torn rim.
    Plane dial = cv.fill([=](cairo_t* cr) { circle(cr, c, c, kClockRadius - 9); });
    paint(cv.img, times(dial, paper), kCard);
    // Twelve ticks; the quarters longer and coral.
    for (int i = 0; i < 12; ++i) {
        const double t = 2 * kPi * i / 12;
        const bool quarter = i % 3 == 0;
        const double r0 = kClockRadius - (quarter ? 22 : 17), r1 = kClockRadius - 13;
        Plane tick = cv.stroke(
            [=](cairo_t* cr) {
                cairo_move_to(cr, c + r0 * std::sin(t), c - r0 * std::cos(t));
                cairo_line_to(cr, c + r1 * std::sin(t), c - r1 * std::cos(t));
            },
            quarter ? 4.5 : 3);
        paint(cv.img, tick, quarter ? kCoral : kSoftInk);
    }
    return art("clock_face", cv);
}

Art clockHand() {
    constexpr double c = kClockSize / 2;
    Canvas cv(kClockSize, kClockSize, 2);
    Plane hand = cv.stroke(
        [=](cairo_t* cr) {
            cairo_move_to(cr, c, c + 8);
            cairo_line_to(cr, c, c - (kClockRadius - 20));
        },
        6);
    Plane hub = cv.fill([=](cairo_t* cr) { circle(cr, c, c, 7); });
    Plane both = maxOf(hand, hub);
    dropShadow(cv, both, {0, 2}, 2, 0.22, {0, 0.6}, 0.8, 0.14);
    paint(cv.img, both, kCoralDark);
    Plane pin = cv.fill([=](cairo_t* cr) { circle(cr, c, c, 2.6); });
    paint(cv.img, pin, kPaper);
    return art("clock_hand", cv);
}

}  // namespace

std::vector<Art> drawDailySprites() {
    return {clockFace(), clockHand()};
}

}  // namespace velmora::uiart
