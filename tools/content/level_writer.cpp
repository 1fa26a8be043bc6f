/*
 * Builds a playable level from a chapter file and an illustration, and turns it into named output
 * bytes. loadChapter reads the settings; buildLevel renders the pieces, centres the picture in the
 * frame, chooses turns, lays out the heap and composes the finished picture; the emit functions
 * then fill a map from relative path to contents. Random choices are seeded from the level's path,
 * so the same input gives the same turns and sparkles. Positions are rounded before arrows and the
 * result image are made from them, so these agree with the numbers written to the template.
 */
#include "level_writer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include <cairo.h>

#include "heap.h"
#include "noise.h"

namespace velmora::content {

using nlohmann::json;

namespace {

Vec2 vec(const json& j) {
    return {j.at(0).get<double>(), j.at(1).get<double>()};
}

ojson pair(Vec2 v, int digits = 3) {
    return ojson::array({roundTo(v.x, digits), roundTo(v.y, digits)});
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is returned.
std::string baseName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// Rises from 0 at a to 1 at b with no slope at either end; a and b must differ.
double smoothstep(double a, double b, double x) {
    double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Start turns that really look turned for a piece with these symmetries (the placement check
// forgives 30 degrees either side of every symmetric angle).
std::vector<double> turnChoices(const Symmetry& s) {
    std::vector<double> out;
    // Candidates go in steps of 15 degrees. Each is reduced to its distance past the last angle at
    // which the piece looks the same.
    for (int a = 30; a <= 330; a += 15) {
        double m = a;
        if (s.s90)
            m = std::fmod(a, 90.0);
        else if (s.s120)
            m = std::fmod(a, 120.0);
        else if (s.s180)
            m = std::fmod(a, 180.0);
        // Tests the flags in the same order as above, so m and period belong together. `any` and
        // s60 aren't considered: buildLevel keeps such pieces out of the random turns.
        double period = s.s90 ? 90 : s.s120 ? 120 : s.s180 ? 180 : 360;
        // 40 degrees leaves 10 beyond the forgiven 30, measured from the symmetric angle on either
        // side. With s90 that leaves 45, 135, 225 and 315; with no symmetry 45 to 315.
        if (m >= 40 && period - m >= 40) out.push_back(a);
    }
    return out;
}

ojson pathsJson(const std::vector<Polygon>& parts) {
    ojson paths = ojson::array();
    for (auto& c : parts) {
        ojson path = ojson::array();
        for (Vec2 v : c) path.push_back(pair(v));
        paths.push_back(path);
    }
    return paths;
}

ojson color(const char* hex, double a = 1) {
    Rgb c = parseHex(hex);
    return ojson::array({roundTo(c.r), roundTo(c.g), roundTo(c.b), a});
}

// Finished picture: every piece at its designed place over a soft warm glow, at half the
// piece resolution.
Image composeResult(const std::vector<BuiltPiece>& pieces, double ppu, uint64_t seed) {
    // `box` collects the full painted extent and decides the image size; `picture` collects the
    // bare outlines and decides the glow.
    Box box, picture;
    for (auto& p : pieces) {
        box.add(Vec2{p.marker.x + p.art.extent.minX, p.marker.y + p.art.extent.minY});
        box.add(Vec2{p.marker.x + p.art.extent.maxX, p.marker.y + p.art.extent.maxY});
        Box o = bounds(p.art.outline);
        // Outlines are still in the illustration's coordinates, while the extent is added to the
        // marker directly, so the outlines alone need this shift.
        Vec2 shift = p.marker - p.art.origin;
        picture.add(Vec2{o.minX + shift.x, o.minY + shift.y});
        picture.add(Vec2{o.maxX + shift.x, o.maxY + shift.y});
    }
    // The glow: an ellipse around the picture; the image holds it whole.
    const double gx = 0.5 * picture.width() * 0.95 + 0.3;
    // Neither half axis may be less than 0.8 of the other, so a long thin picture doesn't get a
    // flat glow. For 10 by 2 units, gx is 5.05 and gy rises from 1.25 to 4.04.
    const double gy = std::max(0.5 * picture.height() * 0.95 + 0.3, 0.8 * gx);
    const double gxx = std::max(gx, 0.8 * gy);
    const Vec2 gc = picture.center();
    box.add(Vec2{gc.x - gxx - 0.1, gc.y - gy - 0.1});
    box.add(Vec2{gc.x + gxx + 0.1, gc.y + gy + 0.1});
    const double margin = 0.05;
    // Rounds outwards to an even pixel: 8.3 goes up to 9 and then 10, 5.5 goes down to 5 and then
    // 4. Even sides let downscale2 halve the image without losing a row or column.
    auto even = [](double v, bool up) {
        long i = static_cast<long>(up ? std::ceil(v) : std::floor(v));
        if (i % 2 != 0) i += up ? 1 : -1;
        return i;
    };
    const long X0 = even((box.minX - margin) * ppu, false), X1 = even((box.maxX + margin) * ppu, true);
    const long Y0 = even((box.minY - margin) * ppu, false), Y1 = even((box.maxY + margin) * ppu, true);
    Image full(static_cast<int>(X1 - X0), static_cast<int>(Y1 - Y0));
    std::vector<const BuiltPiece*> order;
    // Sorting pointers leaves the pieces themselves in file order. The stable sort keeps that
    // order between pieces of the same z.
    for (auto& p : pieces) order.push_back(&p);
    std::stable_sort(order.begin(), order.end(),
                     [](const BuiltPiece* a, const BuiltPiece* b) { return a->part->z < b->part->z; });
    for (const BuiltPiece* p : order) {
        // From world to pixel: columns count from the left edge X0, rows from the top edge Y1
        // because world y points up. Rounding to whole pixels lets the sprite be copied without
        // resampling.
        long ox = std::lround(p->marker.x * ppu) - X0, oy = Y1 - std::lround(p->marker.y * ppu);
        over(full, p->art.image, static_cast<int>(ox - p->art.originX),
             static_cast<int>(oy - p->art.originY));
    }
    Image small = downscale2(full);
    const double sp = ppu / 2;
    const int w = small.w, h = small.h;
    Image out(w, h);
    // The glow: an ellipse around the picture, fading out before the image edge.
    const Rgb peach = parseHex("#FBE3CC");
    // The glow's centre in pixels of the halved image, hence the division by 2.
    Vec2 c{(gc.x * ppu - X0) / 2, (Y1 - gc.y * ppu) / 2};
    const double rx = gxx * sp, ry = gy * sp;
    std::vector<float> glow(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // e is 0 in the centre and 1 on the rim of the ellipse; the 0.5 samples at the middle
            // of a pixel. Strength is 0.85 up to e = 0.45, half of that at 0.725 and nothing from
            // 1 on.
            double e = std::hypot((x + 0.5 - c.x) / rx, (y + 0.5 - c.y) / ry);
            glow[static_cast<std::size_t>(y) * w + x] =
                static_cast<float>(0.85 * (1 - smoothstep(0.45, 1.0, e)));
        }
    // Layers go on from back to front: glow, sparkles, then the pieces.
    overMask(out, glow, peach, 1.f);
    // A few sparkles around it.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    Rng rng(seed);
    const Rgb star = parseHex("#F4C563");
    cairo_set_source_rgba(cr, star.r, star.g, star.b, 0.95);
    for (int i = 0; i < 5; ++i) {
        // One sparkle per 72 degrees, moved by at most 20 either way, so neighbours keep at least
        // 32 degrees between them.
        double a = (i * 72 + rng.uniform(-20, 20)) * M_PI / 180;
        double px = c.x + std::cos(a) * rx * 0.8, py = c.y + std::sin(a) * ry * 0.8;
        double r = rng.uniform(0.09, 0.16) * sp;
        // A sparkle that would cross the image edge is left out. Its random numbers have been
        // drawn by then, so the later ones don't change.
        if (px < r || py < r || px > w - r || py > h - r) continue;
        cairo_new_path(cr);
        for (int k = 0; k < 8; ++k) {
            // Long and short radii alternate, which makes a star with four points.
            double ang = k * M_PI / 4, rr = (k % 2 == 0) ? r : r * 0.28;
            double qx = px + std::cos(ang) * rr, qy = py + std::sin(ang) * rr;
            k == 0 ? cairo_move_to(cr, qx, qy) : cairo_line_to(cr, qx, qy);
        }
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    over(out, fromSurface(s), 0, 0);
    cairo_surface_destroy(s);
    over(out, small, 0, 0);
    return out;
}

}  // namespace

ChapterConfig loadChapter(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    json j;
    in >> j;
    ChapterConfig c;
    // The struct's own value is passed as the fallback, so defaults live in ChapterConfig and not
    // here.
    c.chapter = j.value("chapter", c.chapter);
    c.atlasPrefix = j.value("atlasPrefix", c.atlasPrefix);
    c.pixelsPerUnit = j.value("pixelsPerUnit", c.pixelsPerUnit);
    c.resultPixelsPerUnit = j.value("resultPixelsPerUnit", c.resultPixelsPerUnit);
    if (j.contains("frame")) {
        c.frameCenter = vec(j["frame"].at("center"));
        c.frameSize = vec(j["frame"].at("size"));
        c.frameMargin = j["frame"].value("margin", c.frameMargin);
    }
    c.heap.add(vec(j.at("heap").at("min")));
    c.heap.add(vec(j.at("heap").at("max")));
    c.theme = j.value("theme", std::string());
    // The chapter's source text covers what the levels share, and each level keeps its own text
    // below. Editing one level therefore leaves the source of the others unchanged.
    json shared = j;
    shared.erase("levels");
    shared.erase("theme");  // names the chapter only; the drawing does not depend on it
    c.source = shared.dump();
    for (auto& lj : j.at("levels")) {
        LevelConfig l;
        l.source = lj.dump();
        l.path = lj.at("path").get<std::string>();
        l.picture = lj.at("picture").get<std::string>();
        l.illustration = lj.at("illustration").get<std::string>();
        l.turns = lj.value("turns", l.turns);
        l.dragAmount = lj.value("dragAmount", l.dragAmount);
        // Named copies are needed because items() refers to the json it is called on; a temporary
        // would be gone before the loops below read it.
        const json turn = lj.value("turn", json::object()), place = lj.value("place", json::object()),
                   tag = lj.value("tag", json::object());
        for (auto& [k, v] : turn.items()) l.turn[k] = v.get<double>();
        for (auto& [k, v] : place.items()) l.place[k] = vec(v);
        for (auto& [k, v] : tag.items()) l.tag[k] = v.get<std::string>();
        if (lj.contains("tutorial")) {
            const json& t = lj["tutorial"];
            l.hasTutorial = true;
            for (auto& o : t.at("objects")) l.tutorial.objects.push_back(o.get<std::string>());
            for (auto& sj : t.at("steps")) {
                TutorialStep s;
                s.fromPiece = sj.value("from", std::string());
                // "at" marks a step that points at a place. buildLevel then ignores "from", which
                // otherwise names the piece the arrow starts at.
                if (sj.contains("at")) s.pointAt = true, s.at = vec(sj["at"]);
                s.text = sj.at("text").get<std::string>();
                s.key = sj.value("key", std::string());
                l.tutorial.steps.push_back(s);
            }
            // levelTemplate writes step1 to step3 and reads exactly three built steps, so another
            // count has to stop here.
            if (l.tutorial.steps.size() != 3)
                throw std::runtime_error(l.path + ": a tutorial has three steps");
            l.tutorial.doneText = t.value("done", std::string());
            l.tutorial.doneKey = t.value("doneKey", std::string());
        }
        c.levels.push_back(std::move(l));
    }
    // composeResult halves the piece resolution, so a different ratio would give the result
    // pictures a wrong size in the game.
    if (std::fabs(c.pixelsPerUnit - 2 * c.resultPixelsPerUnit) > 1e-9)
        throw std::runtime_error("resultPixelsPerUnit must be half of pixelsPerUnit");
    return c;
}

// Drops the first folder and flattens the rest: "chapter2/farm/cow" becomes the prefix followed by
// "farm_cow".
std::string atlasName(const ChapterConfig& chapter, const std::string& path) {
    std::string rest = path.substr(path.find('/') + 1);
    std::replace(rest.begin(), rest.end(), '/', '_');
    return chapter.atlasPrefix + rest;
}

// Accepts "bundle1" and "chapter2" to "chapter9". The size test rejects "chapter10", and the digit
// test rejects "chapter1".
bool isBundleFolder(const std::string& folder) {
    if (folder == "bundle1") return true;
    return folder.size() == 8 && folder.rfind("chapter", 0) == 0 && folder[7] >= '2' && folder[7] <= '9';
}

// The first folder picks the root: "chapter2/cow" becomes "Bundles/chapter2/cow.json", while an
// unlisted folder goes under "Prefabs/".
std::string templateFile(const std::string& path) {
    const std::string folder = path.substr(0, path.find('/'));
    return (isBundleFolder(folder) ? "Bundles/" : "Prefabs/") + path + ".json";
}

bool isTemplateFile(const std::string& rel) {
    // Either prefix is longer than ".json", so the size needs no check of its own.
    return (rel.rfind("Prefabs/", 0) == 0 || rel.rfind("Bundles/", 0) == 0) &&
           rel.compare(rel.size() - 5, 5, ".json") == 0;
}

BuiltLevel buildLevel(const ChapterConfig& chapter, const LevelConfig& cfg, const std::string& srcDir) {
    BuiltLevel lv;
    lv.cfg = cfg;
    lv.name = baseName(cfg.path);
    lv.atlas = atlasName(chapter, cfg.path);
    lv.illustration = loadIllustration(srcDir + "/illustrations/" + cfg.illustration + ".json");
    // The path is the root of the level's randomness, so moving or renaming a level changes its
    // look. Turns, heap and sparkles mix in different constants and draw from separate seeds, so a
    // change in one doesn't disturb the others.
    const std::uint64_t seed = hashString(cfg.path);
    const double ppu = chapter.pixelsPerUnit;
    TearStyle style;
    style.pixelsPerUnit = ppu;

    for (const Part& part : lv.illustration.parts) {
        BuiltPiece p;
        // Points into lv.illustration.parts, so that vector must not grow or shrink from here on.
        // Moving the level keeps the pointers valid; in a copy they would still refer to the
        // original's parts.
        p.part = &part;
        // The piece's seed comes from its name and the level, not from its position in the list,
        // so reordering parts doesn't reseed them.
        p.art = renderPiece(part, hashString(part.name, seed), style);
        for (auto& w : p.art.warnings) lv.warnings.push_back(cfg.path + ": " + w);
        lv.pieces.push_back(std::move(p));
    }
    // Rejects a name found inside another, such as "arm" in "armchair", and with it two equal
    // names.
    for (std::size_t i = 0; i < lv.pieces.size(); ++i)
        for (std::size_t j = 0; j < lv.pieces.size(); ++j)
            if (i != j && lv.pieces[i].part->name.find(lv.pieces[j].part->name) != std::string::npos)
                throw std::runtime_error(cfg.path + ": piece name " + lv.pieces[i].part->name + " contains " +
                                         lv.pieces[j].part->name);

    // The designed picture stands in the middle of the frame.
    Box picture;
    for (auto& p : lv.pieces) picture.add(bounds(p.art.outline));
    Vec2 shift = chapter.frameCenter - picture.center();
    // The shift is a whole number of pixels, so moving the picture into the frame keeps the
    // pieces' pixel grids in step.
    shift = {std::round(shift.x * ppu) / ppu, std::round(shift.y * ppu) / ppu};
    // The margin is kept on both sides of the frame.
    const double roomX = chapter.frameSize.x - 2 * chapter.frameMargin;
    const double roomY = chapter.frameSize.y - 2 * chapter.frameMargin;
    if (picture.width() > roomX || picture.height() > roomY)
        throw std::runtime_error(cfg.path + ": picture is " + std::to_string(picture.width()) + " x " +
                                 std::to_string(picture.height()) + ", the frame holds " +
                                 std::to_string(roomX) + " x " + std::to_string(roomY));
    for (auto& p : lv.pieces) {
        p.marker = p.art.origin + shift;
        // markerJson writes two decimals. Rounding now makes the arrows and the finished picture
        // use that same position.
        p.marker = {roundTo(p.marker.x, 2), roundTo(p.marker.y, 2)};
    }

    // Start turns.
    Rng rng(mix64(seed ^ 0x7417ULL));
    std::vector<std::size_t> turnable;
    for (std::size_t i = 0; i < lv.pieces.size(); ++i) {
        const Part& part = *lv.pieces[i].part;
        // A turn given in the chapter file wins, even for a piece that may not turn by chance.
        // With s60 a random turn would be pointless: 30 forgiven degrees on either side cover the
        // full circle.
        if (auto it = cfg.turn.find(part.name); it != cfg.turn.end())
            lv.pieces[i].angle = it->second;
        else if (part.mayTurn && !part.symmetry.any && !part.symmetry.s60)
            turnable.push_back(i);
    }
    // Shuffles from the back, swapping an entry with one at or before it, so that the first
    // `turned` entries are a random pick.
    for (std::size_t i = turnable.size(); i > 1; --i)
        std::swap(turnable[i - 1], turnable[static_cast<std::size_t>(rng.range(0, static_cast<int>(i) - 1))]);
    // `turns` is a share of the turnable pieces, not a count: 0.5 of 5 is 2.5 and rounds to 3.
    const auto turned = static_cast<std::size_t>(std::lround(cfg.turns * turnable.size()));
    std::vector<bool> turnedPiece(lv.pieces.size(), false);
    // The second test stops a share above 1 from reading past the list.
    for (std::size_t k = 0; k < turned && k < turnable.size(); ++k) turnedPiece[turnable[k]] = true;

    // The heap beside the frame.
    std::vector<HeapItem> items;
    for (auto& p : lv.pieces) {
        HeapItem it;
        it.convex = p.art.convex;
        // Items are pushed in piece order, so the size before the push is this piece's index.
        // Later loops rely on items and pieces running in parallel.
        std::size_t i = items.size();
        // A turned piece offers a choice of angles to the layout; the others offer just one, the
        // given turn or the default.
        it.angles = turnedPiece[i] ? turnChoices(p.part->symmetry) : std::vector<double>{p.angle};
        if (auto f = cfg.place.find(p.part->name); f != cfg.place.end())
            it.fixed = true, it.position = f->second;
        items.push_back(std::move(it));
    }
    // The summed area of the convex parts measures how full the heap will be. The warning comes
    // above 64% of it: a heap of 5 by 4 units warns beyond 12.8.
    double paper = 0;
    for (auto& p : lv.pieces)
        for (auto& c : p.art.convex) paper += signedArea(c);
    lv.pieceArea = paper;
    if (paper > 0.64 * chapter.heap.width() * chapter.heap.height())
        lv.warnings.push_back(cfg.path + ": " + std::to_string(paper) +
                              " square units of pieces crowd the heap");
    // Fills in the position and angle of the items, which are copied back to the pieces further
    // down.
    HeapResult heap = layoutHeap(items, chapter.heap, 0.1, mix64(seed ^ 0x4eafULL));
    lv.heapOverlap = heap.overlap;
    // Testing corners is enough because the heap is a rectangle. It uses the full rectangle
    // without the 0.1 margin, and pieces with a fixed place are tested too.
    auto insideHeap = [&](const HeapItem& it) {
        for (auto& c : placed(it))
            for (Vec2 v : c)
                if (v.x < chapter.heap.minX || v.x > chapter.heap.maxX || v.y < chapter.heap.minY ||
                    v.y > chapter.heap.maxY)
                    return false;
        return true;
    };
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!insideHeap(items[i]))
            lv.warnings.push_back(cfg.path + ": the heap does not hold " + lv.pieces[i].part->name);
    // More than 5% overlap is reported but doesn't stop the build.
    if (heap.overlap > 0.05)
        lv.warnings.push_back(cfg.path + ": heap pieces overlap by " + std::to_string(heap.overlap * 100) +
                              " %");
    for (std::size_t i = 0; i < lv.pieces.size(); ++i) {
        // The start position is rounded to the two decimals that pieceJson writes, before the
        // tutorial arrows are drawn from it.
        lv.pieces[i].start = {roundTo(items[i].position.x, 2), roundTo(items[i].position.y, 2)};
        lv.pieces[i].angle = items[i].angle;
        if (auto t = cfg.tag.find(lv.pieces[i].part->name); t != cfg.tag.end()) lv.pieces[i].tag = t->second;
    }

    for (auto& p : lv.pieces) {
        SpriteImage s;
        s.name = p.part->name;
        // Copied rather than moved, since composeResult still needs the piece's image at the end.
        s.image = p.art.image;
        s.pixelsPerUnit = ppu;
        // The pivot is a fraction of the image measured from the bottom left, while originY counts
        // down from the top. Origin (30, 20) in a 120 by 80 image gives (0.25, 0.75).
        s.pivotX = static_cast<double>(p.art.originX) / p.art.image.w;
        s.pivotY = 1.0 - static_cast<double>(p.art.originY) / p.art.image.h;
        lv.sprites.push_back(std::move(s));
    }

    // Has to follow the heap layout and the markers, because an arrow runs from a piece's start to
    // its marker.
    if (cfg.hasTutorial) {
        for (std::size_t i = 0; i < cfg.tutorial.steps.size(); ++i) {
            const TutorialStep& st = cfg.tutorial.steps[i];
            BuiltStep b;
            // levelTemplate builds the sprite path from this name, and the image is added to
            // lv.sprites under the same one.
            b.sprite = "step" + std::to_string(i + 1) + "Arrow";
            b.text = st.text;
            b.key = st.key;
            if (st.pointAt) {
                lv.sprites.push_back(pointerSprite(b.sprite, st.at, ppu, b.position));
            } else {
                auto it = std::find_if(lv.pieces.begin(), lv.pieces.end(),
                                       [&](const BuiltPiece& p) { return p.part->name == st.fromPiece; });
                if (it == lv.pieces.end()) throw std::runtime_error(cfg.path + ": no piece " + st.fromPiece);
                lv.sprites.push_back(arrowSprite(b.sprite, it->start, it->marker, ppu, b.position));
            }
            b.position = {roundTo(b.position.x, 2), roundTo(b.position.y, 2)};
            lv.steps.push_back(b);
        }
    }
    // Runs last because it needs the final markers; start positions and turns play no part in it.
    lv.result = composeResult(lv.pieces, ppu, mix64(seed ^ 0x5e5eULL));
    return lv;
}

namespace {

ojson pieceJson(const BuiltLevel& lv, const BuiltPiece& p) {
    ojson o;
    o["name"] = p.part->name;
    o["tag"] = p.tag;
    o["position"] = pair(p.start, 2);
    o["angle"] = roundTo(p.angle, 2);
    // A brace list of pairs that begin with a string becomes a JSON object. Where a list is meant,
    // ojson::array says so explicitly.
    ojson mov = {{"type", "MoveableObj"}};
    const Symmetry& s = p.part->symmetry;
    // Symmetry flags are written just when set, so a piece without symmetry carries none of these
    // members.
    if (s.any) mov["isSymmetry"] = true;
    if (s.s180) mov["is180Symmetry"] = true;
    if (s.s90) mov["is90Symmetry"] = true;
    if (s.s60) mov["is60Symmetry"] = true;
    if (s.s120) mov["is120Symmetry"] = true;
    o["components"] = ojson::array({
        {{"type", "SpriteRenderer"}, {"sprite", lv.atlas + "/" + p.part->name}, {"sortingOrder", p.part->z}},
        mov,
        {{"type", "PolygonCollider2D"}, {"paths", pathsJson(p.art.convex)}},
    });
    // The child repeats the piece's own collision paths, so both colliders have to be changed
    // together.
    o["children"] = ojson::array({{{"name", "pick"},
                                   {"components", ojson::array({{{"type", "PolygonCollider2D"},
                                                                 {"paths", pathsJson(p.art.convex)}}})}}});
    return o;
}

// The marker shares its piece's name and sprite but stands at the designed place, unturned.
// levelTemplate refers to it as "Solution/" plus that name.
ojson markerJson(const BuiltLevel& lv, const BuiltPiece& p) {
    ojson o;
    o["name"] = p.part->name;
    o["position"] = pair(p.marker, 2);
    o["angle"] = 0;
    o["components"] = ojson::array({
        {{"type", "SolutionObj"}},
        {{"type", "CircleCollider2D"}, {"radius", 0.25}},
        {{"type", "SpriteRenderer"}, {"sprite", lv.atlas + "/" + p.part->name}, {"sortingOrder", p.part->z}},
    });
    return o;
}

// Shared by textBubble and emitTutorialArt so that the rectangle and the drawn bubble keep the
// same proportions. With padding on both sides the rectangle is 628 by 90.
constexpr int kBubbleW = 600, kBubbleH = 62, kBubblePad = 14;

ojson textBubble(const std::string& name, const std::string& text, const std::string& key, Vec2 world,
                 bool active) {
    // Anchors from 0 to 1 with a zero sizeDelta stretch the text over the whole bubble.
    ojson textComponents = ojson::array({
        {{"type", "RectTransform"},
         {"anchorMin", {0, 0}},
         {"anchorMax", {1, 1}},
         {"anchoredPosition", {0, 0}},
         {"sizeDelta", {0, 0}},
         {"pivot", {0.5, 0.5}}},
        {{"type", "Text"},
         {"text", text},
         {"font", "Quicksand-Bold"},
         {"fontSize", 28},
         {"color", color("#5E3F2D")},
         {"alignment", "middleCenter"},
         {"raycastTarget", false}},
    });
    // The bubble speaks the player's language; Quicksand is the game's second English face.
    if (!key.empty())
        textComponents.push_back({{"type", "LocalizationStaticText"}, {"key", key}, {"isUseFont2", true}});
    ojson o;
    o["name"] = name;
    o["active"] = active;
    // One world unit is 72 canvas units, which makes canvasJson's reference height of 720 equal to
    // 10 world units. World (2, -3) lands at (144, -216) from the centre.
    o["components"] = ojson::array({
        {{"type", "RectTransform"},
         {"anchorMin", {0.5, 0.5}},
         {"anchorMax", {0.5, 0.5}},
         {"anchoredPosition", pair(world * 72.0, 1)},
         {"sizeDelta", {kBubbleW + 2 * kBubblePad, kBubbleH + 2 * kBubblePad}},
         {"pivot", {0.5, 0.5}}},
        {{"type", "Image"}, {"sprite", "c1_tutorial/bubble"}, {"raycastTarget", false}},
    });
    o["children"] = ojson::array({{{"name", "Text"}, {"components", std::move(textComponents)}}});
    return o;
}

ojson canvasJson(const std::string& name, bool active, int order, ojson children) {
    ojson o;
    o["name"] = name;
    o["active"] = active;
    // matchWidthOrHeight 1 scales the canvas by screen height alone, which keeps the 72 units per
    // world unit true on wider screens.
    o["components"] = ojson::array({
        {{"type", "Canvas"}, {"renderMode", "camera"}, {"sortingOrder", order}},
        {{"type", "CanvasScaler"}, {"referenceResolution", {1280, 720}}, {"matchWidthOrHeight", 1}},
    });
    o["children"] = std::move(children);
    return o;
}

ojson levelTemplate(const ChapterConfig& chapter, const BuiltLevel& lv) {
    ojson script = {{"type", "LevelScript"},
                    {"keyWord", "kw_" + lv.illustration.keyword},
                    {"dragAmount", lv.cfg.dragAmount}};
    // Markers are listed in the order of the pieces, the same order in which the children are
    // written.
    ojson sol = ojson::array();
    for (auto& p : lv.pieces) sol.push_back("Solution/" + p.part->name);
    script["goSolution"] = sol;

    ojson children = ojson::array();
    for (auto& p : lv.pieces) children.push_back(pieceJson(lv, p));
    ojson markers = ojson::array();
    for (auto& p : lv.pieces) markers.push_back(markerJson(lv, p));
    children.push_back({{"name", "Solution"}, {"active", false}, {"children", markers}});

    if (lv.cfg.hasTutorial) {
        script["TutorialObj"] = lv.cfg.tutorial.objects;
        const char* names[] = {"step1", "step2", "step3"};
        for (int i = 0; i < 3; ++i) {
            // These values are paths from the level's root and must match the names given to the
            // children below: "step1" is the arrow, "Canvas/step1_2" its text.
            script[names[i]] = names[i];
            script[std::string(names[i]) + "_2"] = std::string("Canvas/") + names[i] + "_2";
        }
        script["Frame"] = "Frame";
        script["canvas"] = "Canvas";
        // Canvas2 is referred to under the same condition that creates it below, so the script
        // doesn't name a missing child.
        if (!lv.cfg.tutorial.doneText.empty()) script["canvas2"] = "Canvas2";

        children.push_back({{"name", "Frame"},
                            {"position", pair(chapter.frameCenter, 2)},
                            {"components", ojson::array({{{"type", "SpriteRenderer"},
                                                          {"sprite", "c1_tutorial/frame"},
                                                          {"sortingOrder", -9}}})}});
        ojson texts = ojson::array();
        // The first step starts active, both arrow and text; the other two start hidden.
        for (int i = 0; i < 3; ++i) {
            const BuiltStep& st = lv.steps[static_cast<std::size_t>(i)];
            children.push_back({{"name", names[i]},
                                {"active", i == 0},
                                {"position", pair(st.position, 2)},
                                {"components", ojson::array({{{"type", "SpriteRenderer"},
                                                              {"sprite", lv.atlas + "/" + st.sprite},
                                                              {"sortingOrder", 15}}})}});
            texts.push_back(textBubble(std::string(names[i]) + "_2", st.text, st.key,
                                       {chapter.frameCenter.x, kStepTextY}, i == 0));
        }
        children.push_back(canvasJson("Canvas", true, 20, texts));
        // The closing text has its own canvas, hidden at first and sorted one above the steps. The
        // bubble in it is active, so showing the canvas is enough.
        if (!lv.cfg.tutorial.doneText.empty())
            children.push_back(
                canvasJson("Canvas2", false, 21,
                           ojson::array({textBubble("done", lv.cfg.tutorial.doneText, lv.cfg.tutorial.doneKey,
                                                    {chapter.frameCenter.x, kStepTextY}, true)})));
    }

    // `script` and `children` are copied into the root, so they have to be complete by now.
    ojson root;
    root["name"] = lv.name;
    root["components"] = ojson::array({script});
    root["children"] = children;
    return root;
}

// The pivot gets six decimals because it is a fraction of the image: three could be off by half a
// pixel in an image 1000 pixels wide.
ojson spriteEntry(const SpriteImage& s, const std::string& image) {
    return {{"name", s.name},
            {"image", image},
            {"rect", {0, 0, s.image.w, s.image.h}},
            {"pivot", {roundTo(s.pivotX, 6), roundTo(s.pivotY, 6)}}};
}

}  // namespace

// Nothing is written to disk here. The keys are relative paths, and an existing entry with the
// same path is replaced.
void emitLevel(const ChapterConfig& chapter, const BuiltLevel& lv, Outputs& out) {
    ojson sprites = ojson::array();
    for (const SpriteImage& s : lv.sprites) {
        std::string rel = "art/" + lv.atlas + "/" + s.name + ".png";
        out[rel] = encodePng(s.image);
        // Image paths are relative to the atlas file, which lies in "atlases/", hence the "../".
        sprites.push_back(spriteEntry(s, "../" + rel));
    }
    out["atlases/" + lv.atlas + ".json"] =
        prettyJson({{"pixelsPerUnit", chapter.pixelsPerUnit}, {"sprites", sprites}});
    out[templateFile(lv.cfg.path)] = prettyJson(levelTemplate(chapter, lv));
    out["art/results/" + lv.cfg.picture + ".png"] = encodePng(lv.result);
}

// Lists pictures that emitLevel stored under "art/results/", so the two must keep the same path.
// Sizes come from the entries, and no image is opened.
void emitResultAtlas(double pixelsPerUnit, const std::vector<ResultEntry>& results, Outputs& out) {
    ojson sprites = ojson::array();
    for (const ResultEntry& r : results)
        sprites.push_back({{"name", r.picture},
                           {"image", "../art/results/" + r.picture + ".png"},
                           {"rect", {0, 0, r.w, r.h}}});
    out["atlases/resultatlas.json"] = prettyJson({{"pixelsPerUnit", pixelsPerUnit}, {"sprites", sprites}});
}

void emitTutorialArt(const ChapterConfig& chapter, Outputs& out) {
    // The frame is drawn at half the piece resolution.
    const double decoPpu = chapter.pixelsPerUnit / 2;
    SpriteImage frame = frameDecoration("frame", chapter.frameSize, decoPpu);
    SpriteImage bubble = bubbleSprite("bubble", kBubbleW, kBubbleH);
    ojson sprites = ojson::array();
    for (const SpriteImage* s : {&frame, &bubble}) {
        std::string rel = "art/tutorial/" + s->name + ".png";
        out[rel] = encodePng(s->image);
        ojson e = spriteEntry(*s, "../" + rel);
        // The frame's own value overrides the atlas-wide one, which still applies to the bubble.
        // Without it the frame would appear at half its size.
        if (s == &frame) e["pixelsPerUnit"] = decoPpu;
        sprites.push_back(e);
    }
    // Level templates refer to "c1_tutorial/frame" and "c1_tutorial/bubble", so this file name and
    // the two sprite names must stay in step with them.
    out["atlases/c1_tutorial.json"] =
        prettyJson({{"pixelsPerUnit", chapter.pixelsPerUnit}, {"sprites", sprites}});
}

}  // namespace velmora::content
