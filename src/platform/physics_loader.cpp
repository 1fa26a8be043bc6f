// Loading the collider components from content.
#include "platform/physics.h"

#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "platform/resources.h"

namespace velmora {

// ---------------------------------------------------------------- content

namespace {

// Reads the fields every collider shape shares, called first by each loader below. Without an
// "offset" key setOffset is not called at all, so the shape keeps the offset it has.
void loadColliderCommon(Collider2D& c, const nlohmann::json& j) {
    if (!j.is_object()) return;
    c.setTrigger(jsonValue(j, "isTrigger", c.isTrigger()));
    if (auto it = j.find("offset"); it != j.end()) c.setOffset(jsonVec2(*it, c.offset()));
}

// A path of [x, y] points.
PolygonCollider2D::Path jsonPath(const nlohmann::json& j) {
    PolygonCollider2D::Path path;
    jsonExpect(j, JsonKind::Array);
    for (auto& p : j) {
        jsonExpect(p, JsonKind::Array);
        // Checks only for too few entries: [1] fails here, while [1, 2, 3] passes on to jsonVec2.
        if (p.size() < 2) jsonFail(p, "expected a point [x, y]");
        path.push_back(jsonVec2(p));
    }
    return path;
}

}  // namespace

void registerPhysicsComponents(ComponentRegistry& reg) {
    // The cast is unchecked, so each loader must be registered under the same type it casts to.
    reg.add<BoxCollider2D>([](Component& c, const nlohmann::json& j, LoadContext&) {
        auto& box = static_cast<BoxCollider2D&>(c);
        loadColliderCommon(box, j);
        if (j.is_object())
            if (auto it = j.find("size"); it != j.end()) box.setSize(jsonVec2(*it, box.size()));
    });
    reg.add<CircleCollider2D>([](Component& c, const nlohmann::json& j, LoadContext&) {
        auto& circle = static_cast<CircleCollider2D&>(c);
        loadColliderCommon(circle, j);
        if (j.is_object())
            if (auto it = j.find("radius"); it != j.end() && !it->is_null())
                circle.setRadius(jsonNumber<float>(*it));
    });
    reg.add<PolygonCollider2D>([](Component& c, const nlohmann::json& j, LoadContext& ctx) {
        auto& poly = static_cast<PolygonCollider2D&>(c);
        loadColliderCommon(poly, j);
        if (!j.is_object()) return;
        // Outlines from "paths" come first and the single "points" outline is appended, so two
        // paths plus "points" give three. With neither key, setPaths still runs, with an empty
        // list.
        std::vector<PolygonCollider2D::Path> paths;
        if (auto& list = jsonMember(j, "paths"); !list.is_null()) {
            jsonExpect(list, JsonKind::Array);
            for (auto& p : list) paths.push_back(jsonPath(p));
        }
        if (auto& points = jsonMember(j, "points"); !points.is_null()) paths.push_back(jsonPath(points));
        // Counted before the move, which leaves the vector's contents unspecified. The warning
        // needs outlines given but no convex part at all; one usable outline among several bad
        // ones keeps it silent.
        std::size_t given = paths.size();
        poly.setPaths(std::move(paths));
        if (given > 0 && poly.convexParts().empty())
            log::warn("content: PolygonCollider2D on '" + ctx.self()->path() + "' has no usable outline");
    });
}

}  // namespace velmora
