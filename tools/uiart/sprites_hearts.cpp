// The hearts' sprites: the heart of the counters (torn coral paper), the cracked heart of the
// out-of-hearts panel, the counter's cream pill and its small "+" button.
#include <algorithm>
#include <cmath>

#include "paper.h"
#include "sprites.h"

namespace velmora::uiart {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kUnit = 72;  // design pixels per world unit

const Rgba kInk = hex(0x5E3F2D);
const Rgba kCoral = hex(0xF2705F);
const Rgba kCoralDark = hex(0xD9573F);
const Rgba kButton = hex(0xFFF9F1);
const Rgba kCardBorder = hex(0xDFC7A6);
const Rgba kPaper = hex(0xFFFEFA);
const Rgba kWhite{1, 1, 1, 1};

Art art(const std::string& name, Canvas& cv) {
    Art a;
    a.name = name;
    a.image = std::move(cv.img);
    a.pixelsPerUnit = kUnit * cv.scale();
    return a;
}

std::function<Rgba(int, int)> vertical(const Canvas& cv, Rgba top, Rgba bottom, double y0, double y1) {
    double s = cv.scale();
    return [=](int, int y) {
        double t = std::clamp(((y + 0.5) / s - y0) / (y1 - y0), 0.0, 1.0);
        return mixRgba(top, bottom, t);
    };
}

// The outline of a heart `w` design pixels wide, its widest part at about a third from the top,
// centred on (cx, cy): the classic curve x = 16 sin^3 t, y = 13 cos t - 5 cos 2t - 2 cos 3t -
// cos 4t, at `samples` even steps of t from the top dip (t = 0) clockwise.
std::vector<V2> heartOutline(double cx, double cy, double w, int samples = 360) {
    std::vector<V2> pts;
    pts.reserve(static_cast<std::size_t>(samples));
    const double k = w / 32.0;
    for (int i = 0; i < samples; ++i) {
        double t = 2 * kPi * i / samples;
        double x = 16 * std::pow(std::sin(t), 3);
        double y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
        // The curve spans y from -17 to about 12; -2.5 centres it.
        pts.push_back({cx + x * k, cy - (y + 2.5) * k});
    }
    return pts;
}

PaperLook coralPaper(double top, double height, double amp) {
    PaperLook look;
    look.colour = hex(0xF88A79);
    look.gradient = true;
    look.bottom = kCoralDark;
    look.top = top;
    look.height = height;
    look.amp = amp;
    look.coreWidth = 0.8;
    look.shadowOffset = {0, 3};
    look.shadowSigma = 3;
    look.shadowAlpha = 0.24;
    look.contactOffset = {0, 1};
    look.contactSigma = 1;
    look.contactAlpha = 0.16;
    return look;
}

// A soft white gloss in the heart's upper left lobe, clipped to the paper.
void gloss(Canvas& cv, const Plane& colour, double cx, double cy, double w) {
    const double k = w / 32.0;
    Plane shine = cv.stroke(
        [=](cairo_t* cr) { cairo_arc(cr, cx - 7.6 * k, cy - 7.4 * k, 5.4 * k, kPi * 1.02, kPi * 1.46); },
        2.6 * k);
    paint(cv.img, times(shine, colour), kWhite, 0.8);
    Plane dot = cv.fill([=](cairo_t* cr) { circle(cr, cx - 12.2 * k, cy - 2.8 * k, 1.3 * k); });
    paint(cv.img, times(dot, colour), kWhite, 0.75);
}

// ------------------------------------------------------------ sprites

// The counters' heart: 64 design pixels across, with room for the tear and the shadow.
Art heart() {
    constexpr double size = 80, w = 62, cx = size / 2, cy = size / 2 - 1;
    Canvas cv(size, size, 2.5);
    Plane colour = drawPaper(cv, heartOutline(cx, cy, w), 4101, coralPaper(cy - w / 2, w, 0.55));
    gloss(cv, colour, cx, cy, w);
    return art("heart", cv);
}

// The out-of-hearts panel's heart: the same paper, torn in two along a zigzag, the halves
// drawn a little apart and turned away from each other.
Art heartCracked() {
    constexpr double size = 200, w = 160, cx = size / 2, cy = size / 2 - 2;
    Canvas cv(size, size, 1.5);
    // From the top dip of the curve (y 5 of the curve) down to its point (y -17).
    const double k = w / 32.0;
    const std::vector<V2> crack = {{cx, cy - 7.5 * k},     {cx - 8, cy - 0.1 * w},  {cx + 7, cy + 0.05 * w},
                                   {cx - 6, cy + 0.2 * w}, {cx + 4, cy + 0.33 * w}, {cx, cy + 14.5 * k}};
    // One half: the heart's points on one side of the crack, closed along the crack.
    auto half = [&](bool left) {
        std::vector<V2> out;
        std::vector<V2> outline = heartOutline(cx, cy, w);
        // The outline runs clockwise from the top dip (t = 0 there): the right side first.
        const std::size_t n = outline.size(), mid = n / 2;
        if (left) {
            for (std::size_t i = mid; i < n; ++i) out.push_back(outline[i]);
            for (const V2& p : crack) out.push_back(p);
        } else {
            for (std::size_t i = 0; i <= mid; ++i) out.push_back(outline[i]);
            for (auto it = crack.rbegin(); it != crack.rend(); ++it) out.push_back(*it);
        }
        return out;
    };
    auto moved = [](std::vector<V2> pts, V2 pivot, double turn, V2 shift) {
        double c = std::cos(turn), s = std::sin(turn);
        for (V2& p : pts) {
            V2 d = p - pivot;
            p = {pivot.x + d.x * c - d.y * s + shift.x, pivot.y + d.x * s + d.y * c + shift.y};
        }
        return pts;
    };
    const V2 bottom{cx, cy + 14.5 * k};
    PaperLook look = coralPaper(cy - w / 2, w, 1);
    look.shadowOffset = {0, 6};
    look.shadowSigma = 6;
    Plane left = drawPaper(cv, moved(half(true), bottom, -0.07, {-6, 0}), 4202, look);
    gloss(cv, left, cx - 6, cy, w);
    drawPaper(cv, moved(half(false), bottom, 0.07, {6, 0}), 4203, look);
    return art("heart_cracked", cv);
}

// The counter's pill: cream, a warm border, a soft shadow; body 168 x 52.
Art counterPill() {
    constexpr double m = 10, w = 168, h = 52;
    Canvas cv(w + 2 * m, h + 2 * m, 2);
    Plane body = cv.fill([=](cairo_t* cr) { roundRect(cr, m, m, w, h, h / 2); });
    dropShadow(cv, body, {0, 3}, 3.5, 0.2, {0, 1}, 1, 0.14);
    paint(cv.img, body, kCardBorder);
    Plane face = cv.fill([=](cairo_t* cr) { roundRect(cr, m + 2, m + 2, w - 4, h - 4, h / 2 - 2); });
    paintWith(cv.img, face, vertical(cv, kPaper, kButton, m, m + h));
    // The track the time sits in, a little below the face.
    Plane track = cv.fill([=](cairo_t* cr) { roundRect(cr, m + 6, m + 6, w - 12, h - 12, h / 2 - 6); });
    paint(cv.img, track, hex(0xF3E6D4), 0.7);
    return art("counter_pill", cv);
}

// The small "+" on the counter: a coral button over a darker lip, a white cross.
Art btnPlus() {
    constexpr double size = 56, r = 20, c = size / 2, lip = 4;
    Canvas cv(size, size, 2.5);
    Plane face = cv.fill([=](cairo_t* cr) { circle(cr, c, c - lip / 2, r); });
    Plane under = cv.fill([=](cairo_t* cr) { circle(cr, c, c + lip / 2, r); });
    dropShadow(cv, maxOf(face, under), {0, 3}, 3, 0.22, {0, 1}, 1, 0.14);
    paint(cv.img, under, kCoralDark);
    paintWith(cv.img, face, vertical(cv, hex(0xF88A79), kCoral, c - r, c + r));
    Plane cross = cv.stroke(
        [=](cairo_t* cr) {
            cairo_move_to(cr, c - 8.5, c - lip / 2);
            cairo_line_to(cr, c + 8.5, c - lip / 2);
            cairo_move_to(cr, c, c - lip / 2 - 8.5);
            cairo_line_to(cr, c, c - lip / 2 + 8.5);
        },
        5.5);
    paint(cv.img, cross, kPaper);
    return art("btn_plus", cv);
}

// The house on the panel's home button, in ink, 6 px rounded strokes.
Art iconHome() {
    constexpr double size = 40;
    Canvas cv(size, size, 2.5);
    Plane house = cv.stroke(
        [](cairo_t* cr) {
            cairo_move_to(cr, 6, 19);
            cairo_line_to(cr, 20, 7);
            cairo_line_to(cr, 34, 19);
            cairo_move_to(cr, 10.5, 17);
            cairo_line_to(cr, 10.5, 33);
            cairo_line_to(cr, 29.5, 33);
            cairo_line_to(cr, 29.5, 17);
        },
        4.6);
    paint(cv.img, house, kInk);
    Plane door = cv.fill([](cairo_t* cr) { roundRect(cr, 16.8, 23, 6.4, 10, 2); });
    paint(cv.img, door, kCoral);
    return art("icon_home", cv);
}

}  // namespace

std::vector<Art> drawHeartSprites() {
    return {heart(), heartCracked(), counterPill(), btnPlus(), iconHome()};
}

}  // namespace velmora::uiart
