/*
 * Checks level templates, which are JSON trees of objects with components and children, and
 * returns the problems as lines of text. Both checkTemplates() overloads feed file texts to
 * checkText(), which parses them, skips roots without a LevelScript and passes the others to
 * checkTemplate(). That one gathers pieces and markers from the tree, compares their names both
 * ways, measures each piece and counts collision shapes. An empty result means no problem was
 * found, and a problem does not stop the later checks.
 */
#include "template_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "geometry.h"

namespace velmora::content {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Gives an empty array when the key is missing, is not an array or obj is no object, so callers
// can loop without a test. The array is static because a reference to it is returned.
const json& list(const json& obj, const char* key) {
    static const json none = json::array();
    auto it = obj.find(key);
    return it != obj.end() && it->is_array() ? *it : none;
}

// Returns the first component of exactly this type, or null. The pointer leads into obj, so it
// holds only while that document lives unchanged.
const json* component(const json& obj, const std::string& type) {
    for (auto& c : list(obj, "components"))
        if (c.is_object() && c.value("type", "") == type) return &c;
    return nullptr;
}

// An absent or non-text name comes back empty, which the matching code must treat as matching
// nothing.
std::string nameOf(const json& obj) {
    auto it = obj.find("name");
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Collision shapes on the object and every descendant.
int shapesIn(const json& obj) {
    int n = 0;
    // Goes by the type's text, so box, circle and polygon colliders all count, each as one however
    // many paths it has.
    for (auto& c : list(obj, "components"))
        if (c.is_object() && c.value("type", "").find("Collider2D") != std::string::npos) ++n;
    for (auto& ch : list(obj, "children")) n += shapesIn(ch);
    return n;
}

// Goes on below a piece or marker too, so nested ones are found. The lists hold pointers into the
// tree, which must outlive them.
void collect(const json& obj, std::vector<const json*>& pieces, std::vector<const json*>& markers) {
    if (!obj.is_object()) return;
    if (component(obj, "MoveableObj")) pieces.push_back(&obj);
    if (component(obj, "SolutionObj")) markers.push_back(&obj);
    for (auto& c : list(obj, "children")) collect(c, pieces, markers);
}

// Takes the first two numbers of an array and ignores the rest; whatever does not start with two
// numbers gives the fallback.
Vec2 vec(const json& v, Vec2 fallback = {}) {
    if (!v.is_array() || v.size() < 2 || !v[0].is_number() || !v[1].is_number()) return fallback;
    return {v[0].get<double>(), v[1].get<double>()};
}

// Smallest width of a point set: over the directions of its convex hull's edges (the narrowest
// strip holding a convex shape lies along one of its edges).
double minWidth(std::vector<Vec2> pts) {
    if (pts.size() < 3) return 0;
    std::sort(pts.begin(), pts.end(), [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto cross = [](Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<Vec2> hull(2 * pts.size());
    std::size_t k = 0;
    // Lower half of the hull, left to right over the sorted points. A point that makes a right
    // turn or lies on a straight line is popped, so duplicates and collinear points vanish.
    for (std::size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    // Upper half, right to left. The bound t keeps it from popping points of the finished lower
    // half.
    for (std::size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    // The walk ends on the point it began with, so the repeated last entry is dropped. Points all
    // on one line leave fewer than three corners and have no width.
    hull.resize(k - 1);
    if (hull.size() < 3) return 0;
    double best = INFINITY;
    for (std::size_t i = 0; i < hull.size(); ++i) {
        Vec2 a = hull[i], b = hull[(i + 1) % hull.size()];
        double len = std::hypot(b.x - a.x, b.y - a.y);
        if (len <= 0) continue;
        double far = 0;
        // The cross product over the edge length is a point's distance from that edge. For a 3 by
        // 0.5 rectangle the long edges give 0.5 and the short ones 3, so the result is 0.5.
        for (Vec2 p : hull) far = std::max(far, std::fabs(cross(a, b, p)) / len);
        best = std::min(best, far);
    }
    return std::isfinite(best) ? best : 0;
}

std::string units(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

}  // namespace

// Looks at the piece's own components, not its children's; the first kind found decides, in the
// order polygon, box, circle.
double pieceWidth(const json& piece) {
    if (const json* poly = component(piece, "PolygonCollider2D")) {
        // Points of all paths go into one hull, so a notch or a gap between paths does not lessen
        // the width.
        std::vector<Vec2> pts;
        for (auto& path : list(*poly, "paths"))
            if (path.is_array())
                for (auto& v : path) pts.push_back(vec(v));
        return minWidth(pts);
    }
    if (const json* box = component(piece, "BoxCollider2D")) {
        // A missing size counts as 1 by 1. The sign is dropped so that a negative side cannot pass
        // for a narrow one.
        Vec2 s = vec(box->value("size", json()), {1, 1});
        return std::min(std::fabs(s.x), std::fabs(s.y));
    }
    if (const json* circle = component(piece, "CircleCollider2D")) {
        auto r = circle->find("radius");
        return 2 * (r != circle->end() && r->is_number() ? r->get<double>() : 0.5);
    }
    // Zero is under the minimum, so checkTemplate() reports a piece without one of these shapes as
    // too narrow.
    return 0;
}

std::vector<std::string> checkTemplate(const json& root, const std::string& level) {
    std::vector<std::string> out;
    std::vector<const json*> pieces, markers;
    collect(root, pieces, markers);
    if (pieces.empty()) out.push_back(level + ": no pieces");
    for (const json* p : pieces) {
        const std::string name = nameOf(*p);
        // The piece's name must contain the marker's, case included: piece "Leaf 2" fits marker
        // "Leaf". This is no one-to-one pairing; several pieces may fit the same marker.
        bool matched = std::any_of(markers.begin(), markers.end(), [&](const json* m) {
            const std::string mark = nameOf(*m);
            // An empty string is found in every name, so a nameless marker has to be ruled out
            // first.
            return !mark.empty() && name.find(mark) != std::string::npos;
        });
        if (!matched) out.push_back(level + ": piece " + name + " has no marker of its name");
        const double w = pieceWidth(*p);
        if (w < kMinPieceWidth)
            out.push_back(level + ": piece " + name + " is " + units(w) +
                          " units across at its narrowest, under the " + units(kMinPieceWidth) +
                          " a finger needs");
    }
    // The limit holds for the level as a whole: 17 pieces of 3 shapes make 51 and are reported,
    // while exactly 50 pass.
    int shapes = 0;
    for (const json* p : pieces) shapes += shapesIn(*p);
    if (shapes > kMaxShapesInFrame)
        out.push_back(level + ": its " + std::to_string(pieces.size()) + " pieces have " + std::to_string(shapes) +
                      " collision shapes, but the placement check sees " + std::to_string(kMaxShapesInFrame) +
                      " at most: it could never be won");
    for (const json* m : markers) {
        const std::string mark = nameOf(*m);
        // The test runs the same way round as above, marker name inside piece name. A nameless
        // marker is always reported.
        bool matched = !mark.empty() && std::any_of(pieces.begin(), pieces.end(), [&](const json* p) {
            return nameOf(*p).find(mark) != std::string::npos;
        });
        if (!matched) out.push_back(level + ": marker " + mark + " has no piece");
    }
    return out;
}

namespace {

// "Prefabs/chapter1/lv3.json" or "Bundles/chapter2/lv3.json" -> "chapter2/lv3", the level's
// catalogue path.
std::string levelOf(const std::string& rel) {
    std::string level = rel;
    // rfind with position 0 matches only at the very start, and the break strips one folder at
    // most.
    for (const char* folder : {"Prefabs/", "Bundles/"})
        if (level.rfind(folder, 0) == 0) {
            level = level.substr(std::string(folder).size());
            break;
        }
    if (level.size() > 5 && level.substr(level.size() - 5) == ".json") level.resize(level.size() - 5);
    return level;
}

void checkText(const std::string& rel, const std::string& text, std::vector<std::string>& out) {
    // With exceptions off, a syntax error gives a discarded value that is not an object, so broken
    // text and valid JSON of another kind share one message.
    json j = json::parse(text, nullptr, false);
    if (!j.is_object()) {
        out.push_back(levelOf(rel) + ": not a JSON object");
        return;
    }
    if (!component(j, "LevelScript")) return;  // not a level
    auto problems = checkTemplate(j, levelOf(rel));
    out.insert(out.end(), problems.begin(), problems.end());
}

}  // namespace

std::vector<std::string> checkTemplates(const std::string& contentDir, const std::vector<std::string>& only) {
    std::vector<std::string> files = only;
    const fs::path root = fs::path(contentDir);
    // The disk is searched only when no files were named. The existence test is needed because
    // iterating over a missing folder throws. Paths are kept with forward slashes, as levelOf()
    // expects.
    if (files.empty())
        for (const char* folder : {"Prefabs", "Bundles"})
            if (fs::exists(root / folder))
                for (auto& e : fs::recursive_directory_iterator(root / folder))
                    if (e.is_regular_file() && e.path().extension() == ".json")
                        files.push_back(fs::relative(e.path(), root).generic_string());
    // Directory order is unspecified; sorting keeps the report the same from run to run.
    std::sort(files.begin(), files.end());
    std::vector<std::string> out;
    for (const std::string& rel : files) {
        // A file that cannot be opened reads as empty text, which checkText() reports as not a
        // JSON object.
        std::ifstream in(root / rel, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        checkText(rel, text, out);
    }
    return out;
}

std::vector<std::string> checkTemplates(const std::map<std::string, std::string>& files,
                                        const std::vector<std::string>& which) {
    std::vector<std::string> out;
    // A name absent from the map is skipped without a message, and problems come in the order of
    // the given list.
    for (const std::string& rel : which)
        if (auto it = files.find(rel); it != files.end()) checkText(rel, it->second, out);
    return out;
}

}  // namespace velmora::content
