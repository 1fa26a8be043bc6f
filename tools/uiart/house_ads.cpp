#include "house_ads.h"

#include <cmath>

#include "paper.h"

namespace velmora::uiart {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kW = 640, kH = 360;  // every creative: a 16:9 picture

const Rgba kPaper = hex(0xFFFEFA);
const Rgba kInk = hex(0x5E3F2D);

struct Look {
    const char* id;
    const char* link;
    double seconds;
    Rgba sky, ground, accent, accentDark;
    std::uint64_t seed;
};

std::vector<V2> rectPts(double x, double y, double w, double h) {
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

std::vector<V2> turned(std::vector<V2> pts, V2 c, double turn) {
    const double co = std::cos(turn), si = std::sin(turn);
    for (V2& p : pts) {
        const V2 d = p - c;
        p = {c.x + d.x * co - d.y * si, c.y + d.x * si + d.y * co};
    }
    return pts;
}

// A house ad: a torn-paper scene (sky, a hill of scraps, a framed picture being rebuilt from
// pieces) and a round play badge, the way the game's own pictures are made.
std::string drawCreative(const Look& l) {
    Canvas cv(kW, kH, 1);
    paint(cv.img, cv.blank(1), l.sky);
    PaperLook sheet;
    sheet.grain = 0.03;
    sheet.shadowSigma = 5;
    // The hill.
    sheet.colour = l.ground;
    drawPaper(cv, {{-30, 250}, {120, 215}, {300, 238}, {470, 205}, {680, 232}, {680, 400}, {-30, 400}},
              l.seed, sheet);
    // The frame of the picture, a little askew.
    sheet.colour = kPaper;
    const V2 centre{235, 165};
    drawPaper(cv, turned(rectPts(110, 60, 250, 200), centre, -0.05), l.seed + 1, sheet);
    // Its pieces, three in place and one on its way.
    const Rgba pieces[] = {l.accent, l.accentDark, mixRgba(l.accent, kPaper, 0.35), l.accent};
    const V2 at[] = {{135, 85}, {240, 85}, {135, 165}, {330, 190}};
    const double turns[] = {-0.05, -0.05, -0.05, 0.5};
    for (int i = 0; i < 4; ++i) {
        sheet.colour = pieces[i];
        sheet.amp = 0.7;
        const V2 c = at[i] + V2{47, 40};
        drawPaper(cv, turned(rectPts(at[i].x, at[i].y, 94, 80), c, turns[i]), l.seed + 2 + i, sheet);
    }
    // The play badge.
    sheet = PaperLook{};
    sheet.colour = l.accentDark;
    std::vector<V2> round;
    for (int i = 0; i < 64; ++i)
        round.push_back({500 + 62 * std::cos(2 * kPi * i / 64), 150 + 62 * std::sin(2 * kPi * i / 64)});
    drawPaper(cv, round, l.seed + 9, sheet);
    const Plane play = cv.fill([](cairo_t* cr) { polygon(cr, {{480, 118}, {480, 182}, {536, 150}}); });
    paint(cv.img, play, kPaper);
    // Stars over it.
    for (int i = 0; i < 3; ++i) {
        const Plane star = cv.fill([&](cairo_t* cr) {
            polygon(cr, starOutline(440 + 58.0 * i, 258 - 14.0 * (i % 2), 17, 7, 0.1 * i));
        });
        paint(cv.img, star, hex(0xFFC940));
        dropShadow(cv, star, {1, 2}, 1.5, 0.2);
    }
    // An ink underline, the hand-drawn look of the game's labels.
    paint(cv.img,
          cv.stroke(
              [](cairo_t* cr) {
                  cairo_move_to(cr, 430, 300);
                  cairo_curve_to(cr, 480, 292, 530, 306, 580, 296);
              },
              4),
          kInk, 0.7);
    return encodePng(cv.img);
}

}  // namespace

void addHouseAds(Files& files) {
    const Look looks[] = {
        {"velmora_christmas", "velmora://pack/christmas", 5, hex(0xA9CBEA), hex(0xFFFEFA), hex(0xF2705F),
         hex(0xD9573F), 0xAD01},
        {"velmora_animals", "velmora://pack/animals", 5, hex(0xF6E3C4), hex(0x8CC084), hex(0xF4C563),
         hex(0xE3A948), 0xAD02},
        {"velmora_daily", "velmora://daily", 5, hex(0xF9D6C8), hex(0xC9A27E), hex(0x4DB3A6), hex(0x3A9A8E),
         0xAD03},
    };
    std::string list = "[\n";
    bool first = true;
    for (const Look& l : looks) {
        const std::string image = std::string(l.id) + ".png";
        files["house_ads/" + image] = drawCreative(l);
        list += std::string(first ? "" : ",\n") + "  {\"id\": \"" + l.id + "\", \"image\": \"" + image +
                "\", \"link\": \"" + l.link +
                "\", \"seconds\": " + std::to_string(static_cast<int>(l.seconds)) + "}";
        first = false;
    }
    files["house_ads/ads.json"] = list + "\n]\n";
}

}  // namespace velmora::uiart
