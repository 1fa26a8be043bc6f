// The bonus calendar's and the daily task bar's sprites, in final colours: a torn cream slot for
// a day and a butter one for the day the next claim grants, a teal stamp with a tick for a claimed
// day, the task bar's cream bezel and coral fill, its step marks, and the gift box closed and open.
#include <algorithm>
#include <array>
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

Plane rrect(const Canvas& cv, double x, double y, double w, double h, double r) {
    return cv.fill([=](cairo_t* cr) { roundRect(cr, x, y, w, h, r); });
}
Plane polyAt(const Canvas& cv, const std::vector<V2>& p) {
    return cv.fill([&](cairo_t* cr) { polygon(cr, p); });
}
Plane discAt(const Canvas& cv, double cx, double cy, double r) {
    return cv.fill([=](cairo_t* cr) { circle(cr, cx, cy, r); });
}

// A torn sheet over a rectangle whose corners wander a little.
std::vector<V2> slotOutline(double x, double y, double w, double h, std::uint64_t seed) {
    const double j = 2.2;
    return softPolygon({{x + j * hashSigned(seed, 1), y + j * hashSigned(seed, 2)},
                        {x + w + j * hashSigned(seed, 3), y + j * hashSigned(seed, 4)},
                        {x + w + j * hashSigned(seed, 5), y + h + j * hashSigned(seed, 6)},
                        {x + j * hashSigned(seed, 7), y + h + j * hashSigned(seed, 8)}},
                       10, 1);
}

constexpr double kSlotW = 136, kSlotH = 170, kSlotM = 14;

Art daySlot(const std::string& name, Rgba top, Rgba bottom, std::uint64_t seed, bool stitched) {
    Canvas cv(kSlotW + 2 * kSlotM, kSlotH + 2 * kSlotM, 1.5);
    PaperLook look;
    look.colour = top;
    look.gradient = true;
    look.bottom = bottom;
    look.top = kSlotM;
    look.height = kSlotH;
    look.amp = 0.8;
    look.shadowOffset = {0, 5};
    look.shadowSigma = 5;
    look.shadowAlpha = 0.22;
    Plane colour = drawPaper(cv, slotOutline(kSlotM, kSlotM, kSlotW, kSlotH, seed), seed, look);
    if (stitched) {
        Plane stitch = cv.stroke(
            [=](cairo_t* cr) { roundRect(cr, kSlotM + 9, kSlotM + 9, kSlotW - 18, kSlotH - 18, 8); }, 2.4,
            {7, 5});
        paint(cv.img, times(stitch, colour), kCoralDark, 0.8);
    } else {
        Plane line = cv.stroke(
            [=](cairo_t* cr) { roundRect(cr, kSlotM + 9, kSlotM + 9, kSlotW - 18, kSlotH - 18, 8); }, 1.4);
        paint(cv.img, times(line, colour), kCardBorder, 0.7);
    }
    return art(name, cv);
}

Art bonusSlot() {
    return daySlot("bonus_slot", kCard, hex(0xF6EBDD), 8101, false);
}
Art bonusSlotToday() {
    return daySlot("bonus_slot_today", hex(0xF8D57F), kButter, 8102, true);
}

// A round rubber stamp, a little turned, with a white tick: the claimed mark.
Art bonusStamp() {
    constexpr double s = 72, c = s / 2;
    Canvas cv(s, s, 2);
    Plane d = discAt(cv, c, c, 27);
    dropShadow(cv, d, {0, 2}, 2, 0.24);
    paint(cv.img, d, kTealDark);
    paint(cv.img, discAt(cv, c, c - 0.8, 24.5), kTeal);
    Plane ring = cv.stroke([=](cairo_t* cr) { circle(cr, c, c - 0.8, 20); }, 1.6, {4, 3});
    paint(cv.img, ring, kPaper, 0.7);
    Plane tick = cv.stroke(
        [=](cairo_t* cr) {
            cairo_move_to(cr, c - 11, c + 0.5);
            cairo_line_to(cr, c - 3, c + 8);
            cairo_line_to(cr, c + 12, c - 9);
        },
        6);
    paint(cv.img, tick, kPaper);
    Art a = art("bonus_stamp", cv);
    a.image = rotated(a.image, -0.21);
    return a;
}

constexpr double kBarW = 560, kBarH = 30, kBarM = 10;

Art taskBarBg() {
    Canvas cv(kBarW + 2 * kBarM, kBarH + 2 * kBarM, 1.5);
    Plane bezel = rrect(cv, kBarM, kBarM, kBarW, kBarH, kBarH / 2);
    dropShadow(cv, bezel, {0, 2}, 2.2, 0.2);
    paint(cv.img, bezel, kLip);
    paint(cv.img, rrect(cv, kBarM + 1.5, kBarM + 1.5, kBarW - 3, kBarH - 3, kBarH / 2 - 1.5), kButton);
    Plane track = rrect(cv, kBarM + 6, kBarM + 6, kBarW - 12, kBarH - 12, (kBarH - 12) / 2);
    paint(cv.img, track, hex(0xEBDAC4));
    Plane lower = shifted(track, 0, 2 * cv.scale());
    Plane inset = minus(track, lower);
    blur(inset, 1.2 * cv.scale());
    paint(cv.img, times(inset, track), shadowColour(0.3));
    return art("task_bar_bg", cv);
}

// The fill is drawn on the track's own box, so a horizontal fill cuts it where the count ends.
Art taskBarFill() {
    constexpr double w = kBarW - 12, h = kBarH - 12;
    Canvas cv(w, h, 1.5);
    Plane bar = rrect(cv, 0, 0, w, h, h / 2);
    const double sc = cv.scale();
    paintWith(cv.img, bar, [=](int, int y) {
        const double t = std::clamp((y + 0.5) / sc / h, 0.0, 1.0);
        return t < 0.5 ? mixRgba(hex(0xF9A18E), kCoral, t * 2) : mixRgba(kCoral, hex(0xDB5B44), t * 2 - 1);
    });
    Plane gloss = rrect(cv, 6, 2.4, w - 12, 4, 2);
    paint(cv.img, times(gloss, bar), kWhite, 0.32);
    return art("task_bar_fill", cv);
}

// A step mark on the bar: a butter button with a white core.
Art taskStep() {
    constexpr double s = 48, c = s / 2;
    Canvas cv(s, s, 2);
    Plane d = discAt(cv, c, c, 17);
    dropShadow(cv, d, {0, 2}, 2, 0.24);
    paint(cv.img, d, kButterDark);
    paint(cv.img, discAt(cv, c, c - 1, 14.5), kButter);
    paint(cv.img, discAt(cv, c, c - 1, 6), kPaper);
    return art("task_step", cv);
}

// The gift box: a coral box with a butter ribbon and bow; `open` lifts and tilts the lid and lets
// a few sparks out.
Art giftBox(const std::string& name, bool open) {
    constexpr double s = 128;
    Canvas cv(s, s, 2);
    const double bx = 24, by = 60, bw = 80, bh = 54;
    Plane box = rrect(cv, bx, by, bw, bh, 6);
    dropShadow(cv, box, {0, 4}, 4, 0.24);
    paint(cv.img, box, kCoral);
    paint(cv.img, times(rrect(cv, bx, by, bw, 10, 3), box), kCoralDark, 0.5);
    paint(cv.img, times(rrect(cv, s / 2 - 8, by, 16, bh, 0), box), kButter);
    // The lid, shut on the box or lifted off to the side.
    const double lx = bx - 6, lw = bw + 12, lh = 18;
    const double lift = open ? 26 : 0, turn = open ? -0.42 : 0;
    const V2 pivot{lx + lw / 2, by - lh / 2 - lift};
    auto turned = [&](V2 p) {
        const double dx = p.x - lx - lw / 2, dy = p.y - (by - lh / 2);
        return V2{pivot.x + dx * std::cos(turn) - dy * std::sin(turn) - (open ? 8 : 0),
                  pivot.y + dx * std::sin(turn) + dy * std::cos(turn)};
    };
    auto quad = [&](double x, double y, double w, double h) {
        return std::vector<V2>{turned({x, y}), turned({x + w, y}), turned({x + w, y + h}),
                               turned({x, y + h})};
    };
    Plane lid = cv.fill([&](cairo_t* cr) { polygon(cr, softPolygon(quad(lx, by - lh, lw, lh), 4, 0.5)); });
    dropShadow(cv, lid, {0, 3}, 3, 0.22);
    paint(cv.img, lid, hex(0xF47B69));
    Plane band = cv.fill([&](cairo_t* cr) { polygon(cr, quad(s / 2 - 9, by - lh, 18, lh)); });
    paint(cv.img, times(band, lid), kButter);
    // The bow on the lid: two loops and a knot.
    const V2 knot = turned({s / 2, by - lh - 2});
    Plane bow = cv.fill([&](cairo_t* cr) {
        cairo_save(cr);
        cairo_translate(cr, knot.x, knot.y);
        cairo_rotate(cr, turn);
        cairo_save(cr);
        cairo_translate(cr, -12, -6);
        cairo_scale(cr, 1.3, 0.8);
        cairo_arc(cr, 0, 0, 10, 0, 2 * kPi);
        cairo_restore(cr);
        cairo_new_sub_path(cr);
        cairo_save(cr);
        cairo_translate(cr, 12, -6);
        cairo_scale(cr, 1.3, 0.8);
        cairo_arc(cr, 0, 0, 10, 0, 2 * kPi);
        cairo_restore(cr);
        cairo_restore(cr);
    });
    paint(cv.img, bow, kButterDark);
    paint(cv.img, discAt(cv, knot.x, knot.y - 3, 6), kButter);
    if (open) {
        for (auto [x, y, r] : {std::array<double, 3>{64, 44, 9}, {40, 34, 6}, {90, 30, 7}}) {
            Plane spark = polyAt(cv, starOutline(x, y, r, r * 0.42, 0));
            paint(cv.img, spark, kStar);
        }
    }
    return art(name, cv);
}

}  // namespace

std::vector<Art> drawBonusSprites() {
    std::vector<Art> out;
    out.push_back(bonusSlot());
    out.push_back(bonusSlotToday());
    out.push_back(bonusStamp());
    out.push_back(taskBarBg());
    out.push_back(taskBarFill());
    out.push_back(taskStep());
    out.push_back(giftBox("gift_closed", false));
    out.push_back(giftBox("gift_open", true));
    return out;
}

}  // namespace velmora::uiart
