// The app's icon ("icon_0"), which the desktop's notifications show: a cream card holding a
// little torn-paper picture, two coral and teal scraps and a sun, in the house paper look.
#include <cmath>

#include "palette.h"
#include "paper.h"
#include "sprites.h"

namespace velmora::uiart {

namespace {

constexpr double kSize = 128;  // design pixels; desktops show it at 48 to 128

// The two waves' weights add up to 1, so the radius stays within 1 - wobble and 1 + wobble of the
// ellipse; whole-number frequencies make the last point meet the first without a step.
std::vector<V2> blob(V2 c, double rx, double ry, double wobble, double phase) {
    std::vector<V2> out;
    for (int i = 0; i < 200; ++i) {
        const double a = 2 * kPi * i / 200;
        const double r = 1 + wobble * (std::sin(3 * a + phase) * 0.6 + std::cos(5 * a + phase * 2) * 0.4);
        out.push_back({c.x + rx * r * std::cos(a), c.y + ry * r * std::sin(a)});
    }
    return out;
}

std::vector<V2> roundedSquare(double x, double y, double s, double r) {
    std::vector<V2> out;
    const V2 corners[4] = {{x + s - r, y + r}, {x + s - r, y + s - r}, {x + r, y + s - r}, {x + r, y + r}};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i <= 20; ++i) {
            // Corner k starts a quarter turn after the one before, from straight up: k = 1 sweeps
            // 0 to 90 degrees, right to down since y grows downwards. The corners must keep this
            // clockwise order, as the straight sides are just the jumps between arcs.
            const double a = kPi * (-0.5 + 0.5 * k) + (kPi / 2) * i / 20;
            out.push_back({corners[k].x + r * std::cos(a), corners[k].y + r * std::sin(a)});
        }
    return out;
}

Art appIcon() {
    Canvas cv(kSize, kSize, 2);
    PaperLook card;
    card.colour = kCard;
    card.core = kPaper;
    card.amp = 0.5;
    card.shadowOffset = {1.5, 4};
    card.shadowSigma = 4;
    card.shadowAlpha = 0.24;
    // The card spans 12 to 116 across and 10 to 114 down, leaving more room below for the shadow's
    // drop.
    drawPaper(cv, roundedSquare(12, 10, 104, 22), 9101, card);

    PaperLook scrap;
    scrap.amp = 0.7;
    scrap.shadowOffset = {1, 2.5};
    scrap.shadowSigma = 2.5;
    scrap.shadowAlpha = 0.22;
    scrap.colour = kSky;
    drawPaper(cv, blob({64, 50}, 38, 26, 0.08, 0.3), 9102, scrap);
    scrap.colour = kStar;
    drawPaper(cv, blob({82, 42}, 11, 11, 0.06, 1.1), 9103, scrap);
    scrap.colour = kTeal;
    // Painted over the sky; its left reach is at most 30 * 1.14 = 34.2, so it ends near 13.8,
    // inside the card's edge at 12.
    drawPaper(cv, blob({48, 80}, 30, 18, 0.14, 2.0), 9104, scrap);
    scrap.colour = kCoral;
    drawPaper(cv, blob({80, 84}, 24, 15, 0.16, 0.7), 9105, scrap);

    Art a;
    a.name = "icon_0";
    a.image = std::move(cv.img);
    a.pixelsPerUnit = kUnit * cv.scale();
    return a;
}

}  // namespace

std::vector<Art> drawIconSprites() {
    return {appIcon()};
}

}  // namespace velmora::uiart
