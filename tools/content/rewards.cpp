/*
 * Turns the reward list into finished art: the JSON is parsed and checked into a set, each picture
 * is drawn and torn into pieces, and the images go out as PNGs, atlases and a manifest, or onto
 * one sheet. Labelling comes first in each build, and the later steps rely on every pixel then
 * having exactly one piece. Labels, seam coverage and the empty frame's seam lines share one grid
 * and one seed taken from the picture's name; with different seeds the cuts would no longer match.
 * Pixel rows run down while picture units run up, so y changes sign wherever the two meet.
 * Pictures are built in parallel and share nothing but the read-only set and a counter.
 */
#include "rewards.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include <cairo.h>

#include "json_out.h"
#include "noise.h"
#include "torn_paper.h"

namespace velmora::content {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The torn rim's colour in tearRegion, slightly darkened there by grain. The card behind a picture
// has its own tone.
const Rgb kPaper = parseHex("#FFFEFA");
const Rgb kShadow = parseHex("#5C381F");
const Rgb kBase = parseHex("#FFF3DC");    // shows where the scene's parts leave a gap
const Rgb kLocked = parseHex("#EEE0CC");  // the empty frame's paper
const Rgb kSeam = parseHex("#CDB28E");

// The white card under a finished picture reaches this far beyond the scene, world units.
constexpr double kCardMargin = 0.22;
// A piece holds at least this share of its picture, so it shows a recognisable part of it.
constexpr double kSmallestShare = 0.05;

// Eases from 0 at a to 1 at b, flat at both ends and held outside them; a and b must differ. With
// 0 and 0.3, an x of 0.15 gives 0.5.
double smoothstep(double a, double b, double x) {
    double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

std::string fmt(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

// The torn seams: every point of the picture is moved by smooth noise over five octaves (long
// swings down to small jags), less and less towards the picture's edge, which stays straight.
Vec2 warp(Vec2 q, Vec2 half, std::uint64_t seed) {
    // Both tables are in picture units, so the seams keep their shape when the resolution changes.
    // The two must stay the same length as the octave loop.
    static constexpr double wavelengths[] = {1.1, 0.45, 0.16, 0.06, 0.025};
    static constexpr double amplitudes[] = {0.15, 0.05, 0.018, 0.007, 0.0025};
    double dx = 0, dy = 0;
    for (int o = 0; o < 5; ++o) {
        // Each octave gets its own seed, and dy a further changed one. With the same noise for dx
        // and dy, points would move only along one diagonal.
        const std::uint64_t s = mix64(seed + 17 * static_cast<std::uint64_t>(o));
        dx += amplitudes[o] * valueNoise2(s, q.x / wavelengths[o], q.y / wavelengths[o]);
        dy += amplitudes[o] * valueNoise2(s ^ 0x9e37ULL, q.x / wavelengths[o], q.y / wavelengths[o]);
    }
    // Distance to the nearest edge. The shift is zero on the edge, half at 0.15 units inside and
    // full from 0.3 units on.
    const double edge = std::min(half.x - std::fabs(q.x), half.y - std::fabs(q.y));
    const double t = smoothstep(0.0, 0.3, edge);
    // The moved point stays within the picture, so polygons that cover the rectangle are enough to
    // catch it.
    return {std::clamp(q.x + t * dx, -half.x, half.x), std::clamp(q.y + t * dy, -half.y, half.y)};
}

// The pixel raster of a picture, with its origin at the top left, tied to picture units with their
// origin at the centre.
struct Grid {
    int w = 0, h = 0;
    double ppu = 0;
    Vec2 half;
    // At 720 x 540 pixels and 90 per unit, half is (4, 3): pixel corner (0, 0) maps to (-4, 3) and
    // (360, 270) to (0, 0).
    Vec2 point(double px, double py) const { return {-half.x + px / ppu, half.y - py / ppu}; }
};

// Width and height are rounded to even pixel counts, so that w / 2 and h / 2 are exact in the
// integer placement sums further down. half is taken from the rounded counts, not from set.size:
// 8.01 units at 90 give 720 pixels and a half of 4.
Grid gridOf(const RewardSet& set) {
    Grid g;
    g.ppu = set.pixelsPerUnit;
    g.w = static_cast<int>(std::lround(set.size.x * g.ppu / 2)) * 2;
    g.h = static_cast<int>(std::lround(set.size.y * g.ppu / 2)) * 2;
    g.half = {g.w / (2 * g.ppu), g.h / (2 * g.ppu)};
    return g;
}

// The pieces holding a point (after the warp); -1 for none, -2 for more than one.
int pieceAt(const RewardPicture& pic, Vec2 p, int* second = nullptr) {
    int found = -1;
    for (std::size_t i = 0; i < pic.pieces.size(); ++i)
        if (pointInPolygon(p, pic.pieces[i].outline)) {
            // An overlap returns -2 minus the first piece's index, so the caller can recover it:
            // pieces 1 and 3 give -3 with *second = 3, and -2 - (-3) is 1 again. The search stops
            // at the second hit; *second is left alone when there is no overlap.
            if (found >= 0) {
                if (second) *second = static_cast<int>(i);
                return -2 - found;
            }
            found = static_cast<int>(i);
        }
    return found;
}

// Depends on the name alone: moving a picture in the list keeps its tears, renaming it changes
// them all.
std::uint64_t pictureSeed(const RewardPicture& pic) {
    return hashString("reward/" + pic.name);
}

// The scene: every part of the illustration as a torn paper scrap, in layer order, on a cream
// sheet, clipped to the picture.
Image drawScene(const Illustration& il, const Grid& g, std::uint64_t seed) {
    Image scene(g.w, g.h);
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            float* p = scene.at(x, y);
            p[0] = static_cast<float>(kBase.r), p[1] = static_cast<float>(kBase.g);
            p[2] = static_cast<float>(kBase.b), p[3] = 1;
        }
    std::vector<const Part*> order;
    for (const Part& p : il.parts) order.push_back(&p);
    // Stable, so parts with the same z keep their order in the illustration and the overlap does
    // not vary between builds.
    std::stable_sort(order.begin(), order.end(), [](const Part* a, const Part* b) { return a->z < b->z; });
    TearStyle style;
    style.pixelsPerUnit = g.ppu;
    for (const Part* part : order) {
        // The part's name is hashed on top of the picture's seed, so adding or moving one part
        // leaves the others' seeds as they were.
        PieceArt art = renderPiece(*part, hashString(part->name, seed), style);
        // The part's origin is turned into a scene pixel, y flipped, and the art is then shifted
        // so its own origin pixel lands there. In a 720 x 540 scene at 90 per unit, origin (1,
        // 0.5) goes to (450, 225).
        const long ox = std::lround(art.origin.x * g.ppu) + g.w / 2;
        const long oy = g.h / 2 - std::lround(art.origin.y * g.ppu);
        over(scene, art.image, static_cast<int>(ox - art.originX), static_cast<int>(oy - art.originY));
    }
    return scene;
}

// A region of a picture torn out as one scrap: the scene inside, a white paper rim of varying
// width along the region's edge (inside it, so neighbouring pieces still fit together), a faint
// darkening just inside the colour and a soft warm shadow. `cover` and `dist` (pixels to the
// region's edge) are per picture pixel; `box` is the region's pixel box; the result is the box
// grown by `pad` on every side.
Image tearRegion(const Image& scene, const std::vector<float>& cover, const std::vector<float>& dist,
                 Rect box, int pad, double k, std::uint64_t seed) {
    // The extra pad pixels on each side give the shadow room to spread; callers subtract pad again
    // when they place the result.
    const int W = box.w + 2 * pad, H = box.h + 2 * pad;
    Image layer(W, H);
    std::vector<float> alpha(static_cast<std::size_t>(W) * H, 0.f);
    for (int y = 0; y < box.h; ++y)
        for (int x = 0; x < box.w; ++x) {
            const int px = box.x + x, py = box.y + y;
            // cover and dist are indexed with the scene's width, so both must be scene-sized and
            // box must lie within the scene.
            const std::size_t at = static_cast<std::size_t>(py) * scene.w + px;
            const float c = cover[at];
            if (c <= 0) continue;
            // The noise is sampled at picture pixels, not box pixels, so a change of pad or box
            // does not alter the rim's pattern. n1 swings slowly along the edge, n2 adds fine
            // roughness.
            const double n1 = valueNoise2(seed + 1, px / (55 * k), py / (55 * k));
            const double n2 = valueNoise2(seed + 2, px / (2.5 * k), py / (2.5 * k));
            // Rim width in pixels: from 0.35 k where n1 is low to 3.75 k where it is high, give or
            // take n2, and at least 0.3 k. At k = 1.25 the slow part runs from about 0.44 to 4.7
            // pixels.
            const double band = std::max(
                0.3 * k, k * (0.35 + 3.4 * std::pow(smoothstep(-0.45, 0.85, n1), 1.1)) + 0.5 * k * n2);
            const double d = dist[at];
            // 0 is bare paper and 1 is full scene, with a blend 1.2 k pixels wide centred on the
            // rim's inner border, which keeps that border from looking stepped.
            const double t = smoothstep(band - 0.6 * k, band + 0.6 * k, d);
            // Two shades, one reaching 4 k and one 1.6 k pixels into the colour. The factor t
            // keeps them off the paper: right at the border, where t is 0.5, dark is 1 - 0.035 -
            // 0.03 = 0.935.
            const double dark = 1 - 0.07 * std::max(0.0, 1 - (d - band) / (4 * k)) * t -
                                0.06 * std::max(0.0, 1 - (d - band) / (1.6 * k)) * t;
            const double grain = 1 - 0.012 * (0.5 + 0.5 * valueNoise2(seed + 3, px / (5 * k), py / (5 * k)));
            const float* s = scene.at(px, py);
            // Divides the alpha back out of the scene's colour before mixing; the small floor
            // avoids a division by zero on a clear pixel.
            const double sa = std::max(1e-6f, s[3]);
            const double paper[3] = {kPaper.r * grain, kPaper.g * grain, kPaper.b * grain};
            float* o = layer.at(pad + x, pad + y);
            for (int ch = 0; ch < 3; ++ch) {
                const double colour = (1 - t) * paper[ch] + t * std::min(1.0, s[ch] / sa * dark);
                // Colours are stored multiplied by coverage, the form in which the layer is then
                // laid over the shadows.
                o[ch] = static_cast<float>(colour * c);
            }
            o[3] = c;
            alpha[static_cast<std::size_t>(pad + y) * W + pad + x] = c;
        }
    // Two copies because the blur works in place: a wide one for the soft shadow and a tight one
    // for the contact line under the scrap.
    std::vector<float> soft = alpha, near = alpha;
    blurPlane(soft, W, H, 4.5 * k);
    blurPlane(near, W, H, 1.3 * k);
    Image out(W, H);
    overMask(out, soft, kShadow, 0.22f, static_cast<int>(std::lround(0.8 * k)),
             static_cast<int>(std::lround(3.0 * k)));
    overMask(out, near, kShadow, 0.14f, 0, static_cast<int>(std::lround(1.1 * k)));
    // The scrap goes on last, otherwise the shadows would tint its face.
    over(out, layer, 0, 0);
    return out;
}

// Distance (pixels) from each pixel to the nearest one outside `inside`, the picture's edge
// counting as outside.
std::vector<float> distanceInside(const std::vector<uint8_t>& inside, int w, int h) {
    // A ring of zeros around the mask stands for the outside. Without it the all-ones mask of a
    // whole picture would have no outside pixel to measure to.
    std::vector<uint8_t> padded(static_cast<std::size_t>(w + 2) * (h + 2), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            padded[static_cast<std::size_t>(y + 1) * (w + 2) + x + 1] =
                inside[static_cast<std::size_t>(y) * w + x];
    std::vector<float> d = distanceToOutside(padded, w + 2, h + 2), out(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[static_cast<std::size_t>(y) * w + x] = d[static_cast<std::size_t>(y + 1) * (w + 2) + x + 1];
    return out;
}

// A file that cannot be opened throws runtime_error here; malformed text throws a json exception,
// which loadRewards turns into a message with the file's name.
json readJson(const fs::path& p) {
    std::ifstream in(p);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    json j;
    in >> j;
    return j;
}

// Index in the collection of a picture's first piece, from zero: picture 0 starts at 0 and picture
// 3 at 14. Ending at 20, picture 3 holds six pieces.
int firstPiece(std::size_t picture) {
    return picture == 0 ? 0 : kPiecesInPictures[picture - 1];
}

}  // namespace

RewardSet parseRewards(const json& j, const std::string& what) {
    RewardSet set;
    // Missing resolution or size falls back to the defaults of RewardSet.
    set.pixelsPerUnit = j.value("pixelsPerUnit", set.pixelsPerUnit);
    if (j.contains("size")) set.size = {j["size"].at(0).get<double>(), j["size"].at(1).get<double>()};
    if (!(set.pixelsPerUnit > 0) || !(set.size.x > 1) || !(set.size.y > 1))
        throw std::runtime_error(what + ": pixelsPerUnit must be above 0 and size above 1 x 1");
    // The set's text and each picture's text are kept apart, and rewardSourcesKey joins them
    // again. Both are dumped from parsed JSON, so spacing or member order in the file does not
    // affect them.
    json shared = j;
    shared.erase("pictures");
    set.source = shared.dump();
    const json& list = j.at("pictures");
    // The position in the list decides which piece numbers a picture owns, so both the count and
    // the order must follow the table.
    if (list.size() != kPiecesInPictures.size())
        throw std::runtime_error(what + ": " + std::to_string(list.size()) +
                                 " pictures, the collection has " + std::to_string(kPiecesInPictures.size()));
    std::set<std::string> names;
    for (std::size_t p = 0; p < list.size(); ++p) {
        const json& pj = list[p];
        RewardPicture pic;
        pic.source = pj.dump();
        pic.name = pj.at("name").get<std::string>();
        pic.illustration = pj.value("illustration", pic.name);
        // The name also seeds the tears, so two pictures must not share one.
        if (!names.insert(pic.name).second)
            throw std::runtime_error(what + ": picture " + pic.name + " is given twice");
        for (const json& qj : pj.at("pieces")) {
            RewardPiece piece;
            piece.name = qj.at("name").get<std::string>();
            // A point with fewer than two numbers throws a json exception from at().
            for (const json& v : qj.at("points"))
                piece.outline.push_back({v.at(0).get<double>(), v.at(1).get<double>()});
            if (piece.outline.size() < 3)
                throw std::runtime_error(what + ": " + pic.name + "/" + piece.name +
                                         ": a piece needs three points");
            pic.pieces.push_back(std::move(piece));
        }
        // For the third picture, p = 2, this is 14 - 10 = 4 pieces.
        const int want = kPiecesInPictures[p] - firstPiece(p);
        if (static_cast<int>(pic.pieces.size()) != want)
            throw std::runtime_error(what + ": picture " + std::to_string(p + 1) + " (" + pic.name +
                                     ") has " + std::to_string(pic.pieces.size()) +
                                     " pieces, the collection gives it " + std::to_string(want));
        set.pictures.push_back(std::move(pic));
    }
    return set;
}

RewardSet loadRewards(const std::string& srcDir) {
    const fs::path p = fs::path(srcDir) / "rewards.json";
    // The empty set passes through the later steps too: buildRewards returns no pictures and
    // emitRewards writes empty lists.
    if (!fs::exists(p)) return RewardSet{};
    try {
        return parseRewards(readJson(p), "rewards.json");
    } catch (const json::exception& e) {
        // Only json errors get the file name added here; the messages of parseRewards already
        // begin with it.
        throw std::runtime_error("rewards.json: " + std::string(e.what()));
    }
}

void checkRewardIllustrations(const RewardSet& set, const std::vector<ChapterConfig>& chapters) {
    std::map<std::string, std::string> levels;
    // emplace keeps the first level for an illustration, so that is the one the message names.
    // Levels sharing an illustration among themselves are not refused here.
    for (const ChapterConfig& c : chapters)
        for (const LevelConfig& l : c.levels) levels.emplace(l.illustration, l.path);
    std::set<std::string> seen;
    for (const RewardPicture& pic : set.pictures) {
        if (auto it = levels.find(pic.illustration); it != levels.end())
            throw std::runtime_error("rewards.json: " + pic.name + ": illustration " + pic.illustration +
                                     " is also used by " + it->second);
        if (!seen.insert(pic.illustration).second)
            throw std::runtime_error("rewards.json: illustration " + pic.illustration + " is used twice");
    }
}

// On return every label is a valid piece index: a gap or an overlap throws, so no -1 is left.
// buildReward indexes its coverage by label without a test and depends on this.
PieceLabels labelPieces(const RewardSet& set, const RewardPicture& pic, std::uint64_t seed) {
    const Grid g = gridOf(set);
    PieceLabels out;
    out.w = g.w, out.h = g.h;
    out.label.assign(static_cast<std::size_t>(g.w) * g.h, -1);
    out.pixels.assign(pic.pieces.size(), 0);
    long gaps = 0, overlaps = 0;
    Vec2 gapAt, overlapAt;
    std::string overlapNames;
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            const Vec2 q = g.point(x + 0.5, y + 0.5);
            int second = -1;
            const int i = pieceAt(pic, warp(q, g.half, seed), &second);
            if (i == -1) {
                // Faults are counted over the whole picture before throwing, so the message gives
                // their full extent; the place kept is the first from the top row down.
                if (gaps++ == 0) gapAt = q;
            } else if (i < -1) {
                if (overlaps++ == 0) {
                    overlapAt = q;
                    // Undoes the coding of pieceAt to name the first piece of the pair.
                    overlapNames = pic.pieces[static_cast<std::size_t>(-2 - i)].name + " and " +
                                   pic.pieces[static_cast<std::size_t>(second)].name;
                }
            } else {
                out.label[static_cast<std::size_t>(y) * g.w + x] = i;
                ++out.pixels[static_cast<std::size_t>(i)];
            }
        }
    const std::string where = "rewards.json: picture " + pic.name + ": ";
    // The place given is the pixel before the warp, so the gap in the polygons themselves can lie
    // a little away from it.
    if (gaps > 0)
        throw std::runtime_error(where + std::to_string(gaps) + " pixels lie in no piece (the first near " +
                                 fmt(gapAt.x) + ", " + fmt(gapAt.y) + "): the pieces must cover the picture");
    if (overlaps > 0)
        throw std::runtime_error(where + std::to_string(overlaps) + " pixels lie in two pieces (" +
                                 overlapNames + ", the first near " + fmt(overlapAt.x) + ", " +
                                 fmt(overlapAt.y) + ")");
    // At 720 x 540 there are 388800 pixels, so each piece needs at least 19440.
    const double total = static_cast<double>(g.w) * g.h;
    for (std::size_t i = 0; i < pic.pieces.size(); ++i)
        if (out.pixels[i] < kSmallestShare * total)
            throw std::runtime_error(where + "piece " + pic.pieces[i].name + " holds " +
                                     fmt(100 * out.pixels[i] / total) + " % of the picture, under the " +
                                     fmt(100 * kSmallestShare) + " % that shows a recognisable part");
    return out;
}

BuiltReward buildReward(const RewardSet& set, std::size_t index, const std::string& srcDir) {
    const RewardPicture& pic = set.pictures.at(index);
    const Grid g = gridOf(set);
    // Scales the pixel lengths of rim, blur and shadow with the resolution: 1 at 72 pixels per
    // unit, 1.25 at the default 90.
    const double k = g.ppu / 72;
    const std::uint64_t seed = pictureSeed(pic);
    // Done before the illustration is loaded, so faulty polygons are reported without drawing
    // anything.
    const PieceLabels labels = labelPieces(set, pic, seed);
    const Illustration il = loadIllustration(srcDir + "/illustrations/" + pic.illustration + ".json");
    const Image scene = drawScene(il, g, seed);
    const std::size_t N = static_cast<std::size_t>(g.w) * g.h, n = pic.pieces.size();

    BuiltReward r;
    r.index = static_cast<int>(index);
    r.name = pic.name;

    // Coverage per piece: whole inside, sampled 4 x 4 through the warp where a seam passes.
    std::vector<std::vector<float>> cover(n, std::vector<float>(N, 0.f));
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * g.w + x;
            const int l = labels.label[at];
            bool seam = false;
            // Looks at all eight neighbours, so the pixels on both sides of a seam are sampled,
            // corners included.
            for (int dy = -1; dy <= 1 && !seam; ++dy)
                for (int dx = -1; dx <= 1 && !seam; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < g.w && ny < g.h &&
                        labels.label[static_cast<std::size_t>(ny) * g.w + nx] != l)
                        seam = true;
                }
            if (!seam) {
                cover[static_cast<std::size_t>(l)][at] = 1;
                continue;
            }
            std::vector<int> hits(n, 0);
            int counted = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    // The sixteen samples sit at 1/8, 3/8, 5/8 and 7/8 of the pixel each way and
                    // use the same seed as the labels.
                    const int i =
                        pieceAt(pic, warp(g.point(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4), g.half, seed));
                    // A sample in a gap or an overlap is left out, and the shares are taken from
                    // those counted. With 10 samples in one piece, 5 in another and 1 in none,
                    // they are 10/15 and 5/15 and still add up to 1.
                    if (i >= 0) ++hits[static_cast<std::size_t>(i)], ++counted;
                }
            for (std::size_t i = 0; i < n; ++i)
                cover[i][at] = counted > 0 ? static_cast<float>(hits[i]) / static_cast<float>(counted) : 0.f;
        }

    // The card: a torn white sheet a little larger than the picture.
    Part card;
    card.name = pic.name + "Card";
    card.color = parseHex("#FFFBF4");
    Shape rect;
    rect.kind = Shape::Kind::Rect;
    // With a scene of 8 x 6 units the card measures 8.44 x 6.44.
    rect.size = {2 * g.half.x + 2 * kCardMargin, 2 * g.half.y + 2 * kCardMargin};
    rect.round = 0.08;
    card.shapes.push_back(rect);
    TearStyle style;
    style.pixelsPerUnit = g.ppu;
    const PieceArt cardArt = renderPiece(card, mix64(seed + 7), style);
    // Finds the card's pixel for the world's centre, then steps back half a scene. If the card's
    // origin is (0, 0) at pixel (400, 310), a 720 x 540 scene starts at (40, 40).
    r.contentX = cardArt.originX - static_cast<int>(std::lround(cardArt.origin.x * g.ppu)) - g.w / 2;
    r.contentY = cardArt.originY + static_cast<int>(std::lround(cardArt.origin.y * g.ppu)) - g.h / 2;

    // 12 pixels at the default resolution, where 9 k is 11.25.
    const int pad = static_cast<int>(std::ceil(9 * k));
    const Rect whole{0, 0, g.w, g.h};
    // Full coverage and distances to the outer edge only, so the paper rim runs round the picture
    // and not along the seams. The finished and the empty look share both.
    const std::vector<float> full(N, 1.f);
    const std::vector<float> edge = distanceInside(std::vector<uint8_t>(N, 1), g.w, g.h);
    r.picture = cardArt.image;
    over(r.picture, tearRegion(scene, full, edge, whole, pad, k, mix64(seed + 8)), r.contentX - pad,
         r.contentY - pad);

    // The empty frame: the scene faded almost to the card's paper, with the seams drawn in.
    Image ghost(g.w, g.h);
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            const float* s = scene.at(x, y);
            const double lum = 0.3 * s[0] + 0.55 * s[1] + 0.15 * s[2];
            const Rgb base = kLocked;
            // Four fifths locked paper and one fifth scene brightness. The brightness weights add
            // up to 1, so the ghost keeps light and dark but loses its colours.
            double c[3] = {base.r * 0.8 + lum * 0.2, base.g * 0.8 + lum * 0.2, base.b * 0.8 + lum * 0.2};
            const int l = labels.label[static_cast<std::size_t>(y) * g.w + x];
            bool seam = false;
            // Only the four direct neighbours count here. Both sides of a seam find each other, so
            // the line comes out about two pixels wide.
            for (auto [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{-1, 0}, std::pair{0, -1}}) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < g.w && ny < g.h &&
                    labels.label[static_cast<std::size_t>(ny) * g.w + nx] != l)
                    seam = true;
            }
            if (seam) c[0] = kSeam.r, c[1] = kSeam.g, c[2] = kSeam.b;
            float* o = ghost.at(x, y);
            for (int ch = 0; ch < 3; ++ch) o[ch] = static_cast<float>(c[ch]);
            o[3] = 1;
        }
    // Starts from the same card as the finished picture, so both images have one size, and
    // contentX, contentY and the pieces' atX, atY fit either.
    r.empty = cardArt.image;
    over(r.empty, tearRegion(ghost, full, edge, whole, pad, k, mix64(seed + 9)), r.contentX - pad,
         r.contentY - pad);

    for (std::size_t i = 0; i < n; ++i) {
        std::vector<uint8_t> inside(N);
        // The box starts inside out and is widened by each covered pixel; the size check in
        // labelPieces is what keeps a piece from having none.
        int x0 = g.w, y0 = g.h, x1 = -1, y1 = -1;
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * g.w + x;
                inside[at] = labels.label[at] == static_cast<int>(i);
                // Goes by coverage, not by label: partly covered pixels just past the label's
                // border belong to the soft edge and would otherwise be cut off.
                if (cover[i][at] > 0)
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        const Rect box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
        BuiltRewardPiece piece;
        // The third piece of picture 3 gets 14 + 2 = 16 and is written as piece_17.
        piece.index = firstPiece(index) + static_cast<int>(i);
        piece.name = pic.pieces[i].name;
        piece.image = tearRegion(scene, cover[i], distanceInside(inside, g.w, g.h), box, pad, k,
                                 hashString(piece.name, seed));
        // The image begins pad pixels before the box. With contentX 40, box.x 100 and pad 12, atX
        // is 128, which puts the box itself at 140, exactly over its place in the finished scene.
        piece.atX = r.contentX + box.x - pad;
        piece.atY = r.contentY + box.y - pad;
        r.pieces.push_back(std::move(piece));
    }
    return r;
}

std::vector<BuiltReward> buildRewards(const RewardSet& set, const std::string& srcDir, int jobs) {
    std::vector<BuiltReward> out(set.pictures.size());
    // One slot per picture, written only by the thread that took that index, so no lock is needed.
    // Neither vector may change size while the threads run.
    std::vector<std::exception_ptr> errors(out.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // The atomic counter hands out each index once. The try sits inside the loop, so a failed
        // picture is noted and the thread goes on; an exception leaving the thread would end the
        // program.
        for (std::size_t i = next++; i < out.size(); i = next++) try {
                out[i] = buildReward(set, i, srcDir);
            } catch (...) {
                errors[i] = std::current_exception();
            }
    };
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of one.
    int threads = jobs > 0 ? jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // No more threads than pictures, but one even for an empty set, which then finds nothing to
    // do.
    threads = std::max(1, std::min(threads, static_cast<int>(out.size())));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(work);
    for (auto& t : pool) t.join();
    // Read only after every join. The failure rethrown is the first in picture order, not in time,
    // so it does not depend on how the threads ran.
    for (auto& e : errors)
        if (e) std::rethrow_exception(e);
    return out;
}

void emitRewards(const RewardSet& set, const std::vector<BuiltReward>& built, Outputs& out) {
    const double ppu = set.pixelsPerUnit;
    ojson pieces = ojson::array(), pictures = ojson::array(), manifest = ojson::array();
    auto sprite = [](const std::string& name, const std::string& image, const Image& img) {
        // Each sprite is a whole PNG with its pivot in the middle, which is why the manifest
        // places pieces by their centres.
        return ojson{{"name", name}, {"image", image}, {"rect", {0, 0, img.w, img.h}}, {"pivot", {0.5, 0.5}}};
    };
    for (const BuiltReward& r : built) {
        // File names count from 1 while indices count from 0: index 0 becomes picture_1.
        const std::string picture = "picture_" + std::to_string(r.index + 1);
        for (const auto& [name, img] :
             {std::pair{picture, &r.picture}, std::pair{picture + "_empty", &r.empty}}) {
            out["art/rewardpictures/" + name + ".png"] = encodePng(*img);
            pictures.push_back(sprite(name, "../art/rewardpictures/" + name + ".png", *img));
        }
        ojson placed = ojson::array();
        for (const BuiltRewardPiece& p : r.pieces) {
            const std::string name = "piece_" + std::to_string(p.index + 1);
            out["art/pieces/" + name + ".png"] = encodePng(p.image);
            pieces.push_back(sprite(name, "../art/pieces/" + name + ".png", p.image));
            // Where the piece's centre lies from the picture's centre, world units, y up.
            const double cx = p.atX + p.image.w / 2.0 - r.picture.w / 2.0;
            // Flipped, because pixel rows run down. In a picture 580 high, a piece 100 high at atY
            // 28 has its centre at row 78, so cy is 290 - 78 = 212, or 2.3556 units at 90 per
            // unit.
            const double cy = r.picture.h / 2.0 - (p.atY + p.image.h / 2.0);
            // "at" is the top-left corner in pixels of the finished image, "place" the centre in
            // world units; both describe the same spot.
            placed.push_back({{"sprite", "pieces/" + name},
                              {"name", p.name},
                              {"at", {p.atX, p.atY}},
                              {"place", {roundTo(cx / ppu, 4), roundTo(cy / ppu, 4)}}});
        }
        manifest.push_back({{"name", r.name},
                            {"picture", "rewardpictures/" + picture},
                            {"empty", "rewardpictures/" + picture + "_empty"},
                            {"frame", {r.picture.w, r.picture.h}},
                            {"content",
                             {r.contentX, r.contentY, static_cast<int>(std::lround(set.size.x * ppu)),
                              static_cast<int>(std::lround(set.size.y * ppu))}},
                            {"pieces", placed}});
    }
    out["atlases/pieces.json"] = prettyJson({{"pixelsPerUnit", ppu}, {"sprites", pieces}});
    out["atlases/rewardpictures.json"] = prettyJson({{"pixelsPerUnit", ppu}, {"sprites", pictures}});
    out["Rewards/pictures.json"] = prettyJson({{"pixelsPerUnit", ppu}, {"pictures", manifest}});
}

namespace {

void sheetText(cairo_t* cr, const std::string& s, double cx, double cy, double size, const char* hex,
               bool heading) {
    cairo_select_font_face(cr, heading ? "Comfortaa" : "Quicksand", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    const Rgb c = parseHex(hex);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    // Centres the inked box rather than the text's advance. The bearings are the offset from the
    // pen position to that box, so they are taken off too.
    cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
    cairo_show_text(cr, s.c_str());
}

void paintImage(cairo_t* cr, const Image& img, double x, double y, double scale) {
    cairo_surface_t* s = toSurface(img);
    cairo_save(cr);
    // Moved before scaling, so x and y stay in sheet pixels and name the scaled image's top-left
    // corner.
    cairo_translate(cr, x, y);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, s, 0, 0);
    // The filter belongs to the current source pattern, so it has to follow the call that sets the
    // source.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    // Brings back the old transform and source, so one image's scale does not carry over to the
    // next drawing.
    cairo_restore(cr);
    cairo_surface_destroy(s);
}

}  // namespace

Image rewardsSheet(const std::vector<BuiltReward>& built) {
    const int panelW = 300, panelH = 230, pad = 14, caption = 30, head = 70, cols = 2;
    // Three panels with four gaps make a cell 956 wide and 288 high; twelve pictures give a sheet
    // of 1912 x 1798.
    const int cellW = 3 * panelW + 4 * pad, cellH = panelH + caption + 2 * pad;
    // Rounds up, so five pictures take three rows. An empty list still gets one row and a valid
    // sheet.
    const int rows = std::max(1, static_cast<int>((built.size() + cols - 1) / cols));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cols * cellW, head + rows * cellH);
    cairo_t* cr = cairo_create(s);
    const Rgb desk = parseHex("#F6E7D2");
    cairo_set_source_rgb(cr, desk.r, desk.g, desk.b);
    cairo_paint(cr);
    int total = 0;
    for (const BuiltReward& r : built) total += static_cast<int>(r.pieces.size());
    sheetText(cr,
              "Reward pictures (" + std::to_string(built.size()) + " pictures, " + std::to_string(total) +
                  " pieces)",
              cols * cellW / 2.0, head / 2.0, 30, "#5E3F2D", true);
    for (std::size_t i = 0; i < built.size(); ++i) {
        const BuiltReward& r = built[i];
        const double x = static_cast<double>(i % cols) * cellW,
                     y = head + static_cast<double>(i / cols) * cellH;
        const Rgb card = parseHex("#FFFBF4");
        cairo_set_source_rgb(cr, card.r, card.g, card.b);
        cairo_rectangle(cr, x + pad / 2.0, y + pad / 2.0, cellW - pad, cellH - pad);
        cairo_fill(cr);
        // The pieces drawn apart, 1.25 times as far from the middle as they belong.
        const double spread = 1.25;
        // The spread is part of the fit, so the moved pieces stay in the panel: for a 760 x 580
        // picture this is about 0.316, against 0.395 for the whole pictures beside it.
        const double scale = std::min(panelW / (spread * r.picture.w), panelH / (spread * r.picture.h));
        const double fs =
            std::min(panelW / static_cast<double>(r.picture.w), panelH / static_cast<double>(r.picture.h));
        paintImage(cr, r.picture, x + pad + (panelW - r.picture.w * fs) / 2,
                   y + pad + (panelH - r.picture.h * fs) / 2, fs);
        const double mx = x + 2 * pad + panelW + panelW / 2.0, my = y + pad + panelH / 2.0;
        for (const BuiltRewardPiece& p : r.pieces) {
            // Offsets from the picture's middle, here with y down as the sheet has it, unlike the
            // manifest.
            const double cx = p.atX + p.image.w / 2.0 - r.picture.w / 2.0;
            const double cy = p.atY + p.image.h / 2.0 - r.picture.h / 2.0;
            const double px = mx + cx * spread * scale, py = my + cy * spread * scale;
            paintImage(cr, p.image, px - p.image.w * scale / 2, py - p.image.h * scale / 2, scale);
        }
        // A second pass, so that no piece drawn later covers another's number.
        for (const BuiltRewardPiece& p : r.pieces) {
            const double cx = p.atX + p.image.w / 2.0 - r.picture.w / 2.0;
            const double cy = p.atY + p.image.h / 2.0 - r.picture.h / 2.0;
            const double px = mx + cx * spread * scale, py = my + cy * spread * scale;
            // Showing text leaves a current point behind, and the arc would be joined to it by a
            // line; a new path drops it.
            cairo_new_path(cr);
            cairo_arc(cr, px, py, 12, 0, 2 * M_PI);
            cairo_set_source_rgba(cr, 1, 0.996, 0.98, 0.9);
            cairo_fill(cr);
            sheetText(cr, std::to_string(p.index + 1), px, py, 13, "#5E3F2D", false);
        }
        // The room's look with every other piece owned.
        const double ex = x + 3 * pad + 2 * panelW + (panelW - r.empty.w * fs) / 2,
                     ey = y + pad + (panelH - r.empty.h * fs) / 2;
        paintImage(cr, r.empty, ex, ey, fs);
        // atX and atY are pixels of the empty image as well, so the frame's own scale puts each
        // piece in its hole.
        for (std::size_t k = 0; k < r.pieces.size(); k += 2)
            paintImage(cr, r.pieces[k].image, ex + r.pieces[k].atX * fs, ey + r.pieces[k].atY * fs, fs);
        // front and back need at least one piece, which the piece table ensures for parsed sets.
        // The second picture reads "pieces 7-10".
        sheetText(cr,
                  "picture_" + std::to_string(r.index + 1) + "   " + r.name + "   pieces " +
                      std::to_string(r.pieces.front().index + 1) + "-" +
                      std::to_string(r.pieces.back().index + 1),
                  x + cellW / 2.0, y + pad + panelH + caption / 2.0 + 2, 16, "#9A7B62", false);
    }
    cairo_destroy(cr);
    // Copied out before the surface is destroyed.
    Image out = fromSurface(s);
    cairo_surface_destroy(s);
    return out;
}

// Covers the sources only. Constants in the code, such as kCardMargin or the seam noise, do not
// enter the key.
std::string rewardSourcesKey(const RewardSet& set, const std::string& srcDir) {
    std::uint64_t h = hashString(set.source);
    for (const RewardPicture& pic : set.pictures) {
        std::ifstream in(fs::path(srcDir) / "illustrations" / (pic.illustration + ".json"), std::ios::binary);
        // The raw bytes count, so even a change of spacing in an illustration gives a new key. A
        // file that cannot be opened reads as empty text and does not throw here.
        const std::string il((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Each hash seeds the next, so the order of the pictures counts as well as their content.
        h = hashString(pic.source, mix64(h + pic.source.size()));
        h = hashString(il, mix64(h + il.size()));
    }
    // Sixteen hex digits and the closing zero; padding with zeros keeps the key's length fixed.
    char b[17];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(h));
    return b;
}

}  // namespace velmora::content
