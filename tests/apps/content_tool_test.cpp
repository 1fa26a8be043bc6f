// The generated chapter 1 content (tools/content, from content-src/): every catalogue level of
// chapter 1 has a template whose pieces, markers, heap and teaching objects fit the rules of
// play, and the finished pictures and sounds exist. That the game can win every level is the
// solver's test; that the built content folder matches its sources is the CTest "content_up_to_date".
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "support/game_fixture.h"

#include "platform/physics.h"
#include "state/catalogue.h"

namespace velmora::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Root of the built content; the template, atlas, picture and sound paths in these tests are
// joined to it.
const fs::path kContent = VELMORA_CONTENT_DIR;

// A missing file gives null and malformed text gives a discarded value, because parse is told not
// to throw. Neither is an object, so a caller can tell both from a real template with is_object().
json readJson(const fs::path& rel) {
    std::ifstream in(kContent / rel);
    if (!in) return json();
    return json::parse(in, nullptr, false);
}

// Members of a parsed tree, by reference (the pointers stay valid while the tree lives).
const json& members(const json& obj, const char* key) {
    // Static, so the reference returned for a missing or non-array member outlives the call;
    // callers then simply loop zero times.
    static const json none = json::array();
    auto it = obj.find(key);
    return it != obj.end() && it->is_array() ? *it : none;
}

// Returns the first component of that type, or null. The pointer leads into obj's own tree, so obj
// must outlive it and stay unchanged.
const json* component(const json& obj, const std::string& type) {
    for (auto& c : members(obj, "components"))
        if (c.value("type", "") == type) return &c;
    return nullptr;
}

// Looks at direct children only; resolve() calls it once per path step to go deeper.
const json* child(const json& obj, const std::string& name) {
    for (auto& c : members(obj, "children"))
        if (c.value("name", "") == name) return &c;
    return nullptr;
}

// An object reference of a template: names joined by '/', relative to the root.
const json* resolve(const json& root, const std::string& path) {
    // For "a/b" the first pass looks up "a" and moves from to 2; the second finds no further
    // slash, looks up "b" and stops. A name that is not found makes at null, which ends the loop
    // and is the result.
    const json* at = &root;
    std::size_t from = 0;
    while (at && from <= path.size()) {
        std::size_t to = path.find('/', from);
        at = child(*at, path.substr(from, to == std::string::npos ? std::string::npos : to - from));
        if (to == std::string::npos) break;
        from = to + 1;
    }
    return at;
}

struct P {
    double x, y;
};
P at(const json& v) {
    return {v.at(0).get<double>(), v.at(1).get<double>()};
}
// Rotates about the origin, counter-clockwise for positive degrees: (1, 0) turned by 90 becomes
// (0, 1), up to rounding.
P turned(P p, double deg) {
    double r = deg * M_PI / 180, c = std::cos(r), s = std::sin(r);
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}

struct Box {
    double x0, y0, x1, y1;
    // The margin shrinks the box on every side and the edges count as inside: with x from 0 to 10
    // and a margin of 0.2, x passes from 0.2 to 9.8.
    bool contains(P p, double margin = 0) const {
        return p.x >= x0 + margin && p.x <= x1 - margin && p.y >= y0 + margin && p.y <= y1 - margin;
    }
};

// The play frame of the main scene as the game loads it, in world units.
Box frameBox() {
    // Starts a whole game just to read the collider; the numbers are copied into the Box, so
    // nothing refers to the game after it is destroyed on return.
    Game g;
    auto* box = dynamic_cast<BoxCollider2D*>(g.pm().frameCollider.get());
    // A function that returns a value cannot use ASSERT, so the failure is recorded and an
    // all-zero box goes back to the caller.
    if (!box) {
        ADD_FAILURE() << "the frame has no box";
        return {};
    }
    Vec2 c = box->gameObject()->position().xy(), s = box->size();
    return {c.x - s.x / 2, c.y - s.y / 2, c.x + s.x / 2, c.y + s.y / 2};
}

// The cross product at each corner must not show a right turn; the small tolerance lets nearly
// straight corners through. The shoelace sum, twice the signed area, must be positive, which
// rejects empty and flat outlines. The unit square listed counter-clockwise sums to 2; listed
// clockwise, it fails at its first corner.
bool convexCcw(const std::vector<P>& p) {
    double area = 0;
    for (std::size_t i = 0, n = p.size(); i < n; ++i) {
        P a = p[i], b = p[(i + 1) % n], c = p[(i + 2) % n];
        if ((b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x) < -1e-5) return false;
        area += a.x * b.y - a.y * b.x;
    }
    return area > 0;
}

// Holds only for counter-clockwise corners, which convexCcw checks: the point must not lie to the
// right of any edge. A point on an edge counts as inside.
bool insideConvex(P q, const std::vector<P>& p) {
    for (std::size_t i = 0, n = p.size(); i < n; ++i) {
        P a = p[i], b = p[(i + 1) % n];
        if ((b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x) < 0) return false;
    }
    return true;
}

// One corner list per collider path, in the object's own coordinates. An object without a polygon
// collider gives an empty list, which the callers read as having no shape.
std::vector<std::vector<P>> paths(const json& obj) {
    std::vector<std::vector<P>> out;
    if (const json* poly = component(obj, "PolygonCollider2D"))
        for (auto& path : poly->at("paths")) {
            std::vector<P> pts;
            for (auto& v : path) pts.push_back(at(v));
            out.push_back(pts);
        }
    return out;
}

// path locates the template under Prefabs, without its extension; picture is the sprite name
// looked up in the result atlas.
struct Entry {
    std::string path, picture;
};

// Chapter 1 is the first 22 rows of the default level table.
std::vector<Entry> chapterOne() {
    json table = json::parse(ChapterScript::JSON_LEVEL_DEFAULT);
    std::vector<Entry> out;
    for (std::size_t i = 0; i < 22; ++i) out.push_back({table[i]["id"], table[i]["r"]});
    return out;
}

// A sprite "atlas/name": its atlas entry, with the image file checked.
const json* sprite(const std::string& ref, std::map<std::string, json>& atlases, double& ppu) {
    // Splits at the first slash. Each atlas is parsed once and kept in the caller's map; the
    // returned pointer leads into that map, whose elements do not move when more atlases are
    // added.
    auto slash = ref.find('/');
    std::string atlas = ref.substr(0, slash), name = ref.substr(slash + 1);
    if (!atlases.count(atlas)) atlases[atlas] = readJson("atlases/" + atlas + ".json");
    const json& a = atlases[atlas];
    // Set even when the sprite is not found. It turns pixels into world units: 200 pixels at 100
    // per unit are 2 units.
    ppu = a.value("pixelsPerUnit", 100.0);
    for (auto& s : members(a, "sprites"))
        if (s.value("name", "") == name) {
            EXPECT_TRUE(fs::exists(kContent / "atlases" / s.value("image", std::string()))) << ref;
            return &s;
        }
    return nullptr;
}

TEST(ContentChapterOne, TemplatesFollowTheRulesOfPlay) {
    // Read once before the loop, since each call starts a game.
    const Box frame = frameBox();
    const json results = readJson("atlases/resultatlas.json");
    std::map<std::string, json> atlases;
    // Gets one entry per level, in table order, for the checks after the loop. A failed ASSERT
    // leaves the whole test, so later levels are not looked at then.
    std::vector<std::size_t> counts;
    const auto levels = chapterOne();
    for (std::size_t li = 0; li < levels.size(); ++li) {
        const Entry& e = levels[li];
        SCOPED_TRACE(e.path);
        json root = readJson("Prefabs/" + e.path + ".json");
        ASSERT_TRUE(root.is_object());
        const json* script = component(root, "LevelScript");
        ASSERT_NE(script, nullptr);
        // rfind with start position 0 can only match at the beginning, so this is a prefix test.
        EXPECT_EQ(script->value("keyWord", "").rfind("kw_", 0), 0u);
        EXPECT_GE(script->value("dragAmount", 0), 1);
        const json* solution = child(root, "Solution");
        ASSERT_NE(solution, nullptr);
        // The default is true, so a template that leaves the flag out fails; it has to state that
        // Solution starts inactive.
        EXPECT_FALSE(solution->value("active", true));

        std::vector<const json*> pieces, markers;
        for (auto& c : members(root, "children"))
            if (component(c, "MoveableObj")) pieces.push_back(&c);
        for (auto& ref : script->at("goSolution")) {
            const json* m = resolve(root, ref.get<std::string>());
            ASSERT_NE(m, nullptr) << ref;
            EXPECT_NE(component(*m, "SolutionObj"), nullptr);
            markers.push_back(m);
        }
        // Together these two counts demand as many markers as pieces and as many children under
        // Solution as markers listed in goSolution.
        EXPECT_EQ(markers.size(), pieces.size());
        EXPECT_EQ(markers.size(), solution->at("children").size());
        counts.push_back(pieces.size());

        bool anyTurned = false;
        for (const json* p : pieces) {
            const std::string name = p->at("name");
            SCOPED_TRACE(name);
            const json* sr = component(*p, "SpriteRenderer");
            ASSERT_NE(sr, nullptr);
            const int layer = sr->at("sortingOrder");
            EXPECT_GE(layer, 1);
            EXPECT_LE(layer, 10);
            auto parts = paths(*p);
            ASSERT_FALSE(parts.empty());
            for (auto& c : parts) {
                EXPECT_GE(c.size(), 3u);
                EXPECT_LE(c.size(), 8u);
                EXPECT_TRUE(convexCcw(c));
            }
            // A piece also needs a child with a polygon of its own; children whose name contains
            // "roratec" do not count.
            bool picks = false;
            for (auto& c : members(*p, "children"))
                if (c.value("name", "").find("roratec") == std::string::npos && !paths(c).empty())
                    picks = true;
            EXPECT_TRUE(picks) << "no picking shape";

            // Exactly one marker belongs to the piece; it carries the piece's layer and its
            // circle lies inside the piece laid at the marker.
            std::vector<const json*> mine;
            // A marker belongs to a piece when its name occurs anywhere in the piece's name. Names
            // must therefore not contain one another by accident: markers "pill1" and "pill10"
            // would both claim a piece named "pill10".
            for (const json* m : markers)
                if (name.find(m->at("name").get<std::string>()) != std::string::npos) mine.push_back(m);
            ASSERT_EQ(mine.size(), 1u);
            const json& m = *mine[0];
            EXPECT_EQ(component(m, "SpriteRenderer")->value("sortingOrder", 0), layer);
            const double radius = component(m, "CircleCollider2D")->value("radius", 0.0);
            EXPECT_GE(radius, 0.2);
            EXPECT_LE(radius, 0.35);
            // Laid at its marker, the piece has its origin on the marker's position, so that
            // origin must fall within at least one of the convex parts.
            bool originInside = false;
            for (auto& c : parts) originInside = originInside || insideConvex({0, 0}, c);
            EXPECT_TRUE(originInside);
            // Both positions are used as they stand, with no parent offset added, although the
            // frame they are compared with is in world units.
            const P place = at(m.at("position"));
            const P start = at(p->at("position"));
            const double angle = p->value("angle", 0.0);
            anyTurned = anyTurned || std::fabs(angle) > 1e-9;
            for (auto& c : parts)
                for (P v : c) {
                    // Here the piece is laid unturned at its marker. The frame is a rectangle, so
                    // if all corners of a convex part keep the margin, the whole part does.
                    EXPECT_TRUE(frame.contains({place.x + v.x, place.y + v.y}, 0.2))
                        << "picture leaves the frame";
                    // Turn first, then shift, so the piece spins about its own origin: corner (1,
                    // 0) at 90 degrees with start (5, 0) lands on (5, 1).
                    P s = turned(v, angle);
                    s = {start.x + s.x, start.y + s.y};
                    EXPECT_GT(s.x, 1.5);
                    EXPECT_LT(s.x, 8.6);
                    EXPECT_GT(s.y, -4.4);
                    EXPECT_LT(s.y, 3.5) << "under the top bar";
                    EXPECT_FALSE(frame.contains(s)) << "starts in the frame";
                }

            // The art covers the collision shape: same world units, pivot at the origin.
            double ppu = 100;
            const json* s = sprite(sr->at("sprite"), atlases, ppu);
            ASSERT_NE(s, nullptr);
            // Elements 2 and 3 of rect are the width and height in pixels.
            const double w = s->at("rect")[2].get<double>() / ppu, h = s->at("rect")[3].get<double>() / ppu;
            const P pivot = at(s->at("pivot"));
            // The pivot is a fraction of the size, so a 2 by 1 unit sprite with pivot (0.5, 0.5)
            // spans -1 to 1 across and -0.5 to 0.5 up.
            const Box art{-pivot.x * w, -pivot.y * h, (1 - pivot.x) * w, (1 - pivot.y) * h};
            for (auto& c : parts)
                for (P v : c) EXPECT_TRUE(art.contains(v)) << "collider outside the sprite";
        }
        // li counts from zero, so levels 1 and 2 are exempt and the rule starts at level 3.
        if (li >= 2) {
            EXPECT_TRUE(anyTurned) << "no piece starts turned";
        }

        bool pictured = false;
        for (auto& s : members(results, "sprites"))
            if (s.value("name", "") == e.picture)
                pictured = fs::exists(kContent / "atlases" / s.value("image", std::string()));
        EXPECT_TRUE(pictured) << "finished picture " << e.picture;
    }
    ASSERT_EQ(counts.size(), 22u);
    EXPECT_EQ(counts[0], 3u);
    EXPECT_EQ(counts[1], 3u);
    EXPECT_EQ(counts[2], 3u);
    EXPECT_GE(counts.back(), 8u);
    // Equal neighbours pass; a level may repeat the piece count of the one before but not go below
    // it.
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
}

TEST(ContentChapterOne, TeachingLevelsCarryTheirObjects) {
    for (int lv : {1, 2}) {
        SCOPED_TRACE(lv);
        json root = readJson("Prefabs/chapter1/lv" + std::to_string(lv) + ".json");
        const json& script = *component(root, "LevelScript");
        const auto& tutorial = script.at("TutorialObj");
        // At least two, because the level 2 checks below read the second entry.
        ASSERT_GE(tutorial.size(), 2u);
        for (auto& t : tutorial) EXPECT_NE(resolve(root, t), nullptr) << t;
        for (const char* step : {"step1", "step1_2", "step2", "step2_2", "step3", "step3_2"}) {
            const json* o = resolve(root, script.at(step));
            ASSERT_NE(o, nullptr) << step;
            // Only step1 and step1_2 begin with "step1" and must start active; the other four must
            // state that they are inactive.
            EXPECT_EQ(o->value("active", true), std::string(step).rfind("step1", 0) == 0) << step;
        }
        const json* frame = resolve(root, script.at("Frame"));
        ASSERT_NE(frame, nullptr);
        // Below the layers 1 to 10 that the pieces use.
        EXPECT_EQ(component(*frame, "SpriteRenderer")->value("sortingOrder", 0), -9);
        const json* canvas = resolve(root, script.at("canvas"));
        ASSERT_NE(canvas, nullptr);
        // The "/" is part of the prefix, so a sibling whose name merely starts with the canvas
        // name does not pass.
        EXPECT_NE(component(*canvas, "Canvas"), nullptr);
        // Step texts are UI children of the level canvas.
        EXPECT_EQ(
            script.at("step1_2").get<std::string>().rfind(script.at("canvas").get<std::string>() + "/", 0),
            0u);
    }
    json lv1 = readJson("Prefabs/chapter1/lv1.json");
    EXPECT_NE(child(lv1, "cupBody"), nullptr);
    for (auto& c : members(lv1, "children")) {
        if (component(c, "MoveableObj")) {
            EXPECT_EQ(c.value("angle", 0.0), 0.0) << "level 1 cannot rotate";
        }
    }

    // Level 2: the second tutorial piece is held back until the first pill lands, and then
    // glides to the first marker, which must be its own.
    json lv2 = readJson("Prefabs/chapter1/lv2.json");
    ASSERT_NE(child(lv2, "pill1"), nullptr);
    ASSERT_NE(child(lv2, "pill2"), nullptr);
    const json& s2 = *component(lv2, "LevelScript");
    const json* held = resolve(lv2, s2.at("TutorialObj")[1]);
    ASSERT_NE(held, nullptr);
    // A missing tag reads as empty and passes too; only "Moveable" itself is refused.
    EXPECT_NE(held->value("tag", ""), "Moveable");
    const json* first = resolve(lv2, s2.at("goSolution")[0]);
    ASSERT_NE(first, nullptr);
    // The same name rule that ties pieces to markers in the test above.
    EXPECT_NE(held->at("name").get<std::string>().find(first->at("name").get<std::string>()),
              std::string::npos);
}

TEST(ContentSounds, ShortSoftMonoClips) {
    struct Clip {
        const char* name;
        double minSeconds, maxSeconds;
    };
    for (Clip c : {Clip{"drop", 0.05, 1}, Clip{"level_complete", 0.5, 3}, Clip{"new_level", 0.2, 2},
                   Clip{"hint", 0.2, 2}, Clip{"reward", 0.2, 2}, Clip{"spin_tick", 0.02, 0.3},
                   Clip{"prize", 0.5, 3}, Clip{"music_menu", 4, 30}, Clip{"music_play", 4, 30}}) {
        SCOPED_TRACE(c.name);
        std::ifstream in(kContent / "Sounds" / (std::string(c.name) + ".wav"), std::ios::binary);
        ASSERT_TRUE(in);
        std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Must come before the fixed-offset reads below, which all lie within the first 44 bytes.
        ASSERT_GT(b.size(), 44u);
        // WAV numbers are little-endian. The casts through unsigned char stop bytes of 0x80 and
        // above from being sign-extended: 0x22 followed by 0x56 gives 0x5622, or 22050.
        auto u16 = [&](std::size_t o) {
            return static_cast<unsigned>(static_cast<unsigned char>(b[o])) |
                   static_cast<unsigned>(static_cast<unsigned char>(b[o + 1])) << 8;
        };
        auto u32 = [&](std::size_t o) { return u16(o) | u16(o + 2) << 16; };
        EXPECT_EQ(b.substr(0, 4), "RIFF");
        // Pins the format chunk directly after the RIFF header, which the fixed offsets below rely
        // on.
        EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(u16(20), 1u);  // PCM
        EXPECT_EQ(u16(22), 1u);  // mono
        EXPECT_EQ(u32(24), 22050u);
        EXPECT_EQ(u16(34), 16u);
        // Offset 40 holds the data size in the plain 44-byte layout. At two bytes per mono sample,
        // 44100 bytes last one second.
        const double seconds = u32(40) / 2.0 / 22050;
        EXPECT_GE(seconds, c.minSeconds);
        EXPECT_LE(seconds, c.maxSeconds);
        int peak = 0;
        // The bound skips an odd last byte. The int16_t cast restores the sign, and abs works on
        // int, so -32768 becomes 32768 without overflow.
        for (std::size_t o = 44; o + 1 < b.size(); o += 2)
            peak = std::max(peak, std::abs(static_cast<int16_t>(u16(o))));
        EXPECT_GT(peak, 3000);   // audible
        EXPECT_LT(peak, 32000);  // not clipped
    }
}

}  // namespace
}  // namespace velmora::test
