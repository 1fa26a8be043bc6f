/*
 * Builds the sprite PNGs and the JSON text describing them in memory, keyed by relative path, and
 * leaves writing or comparing them to the caller.
 */
#include "atlas.h"

#include <cmath>
#include <cstdio>

namespace velmora::uiart {

namespace {

// Values within 1e-9 of a whole number are written without decimals, others with six significant
// digits: 72.0 gives 72, 1.0 / 3 gives 0.333333.
std::string number(double v) {
    if (std::fabs(v - std::round(v)) < 1e-9) return std::to_string(static_cast<long long>(std::llround(v)));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

std::string pair(double a, double b) {
    return "[" + number(a) + ", " + number(b) + "]";
}

}  // namespace

Files buildAtlas(const std::vector<Art>& sprites) {
    Files files;
    std::string json = "{\n \"pixelsPerUnit\": 72,\n \"sprites\": [\n";
    for (std::size_t i = 0; i < sprites.size(); ++i) {
        const Art& a = sprites[i];
        files["art/ui/" + a.name + ".png"] = encodePng(a.image);
        json += "  {\n   \"name\": \"" + a.name + "\",\n";
        json += "   \"image\": \"../art/ui/" + a.name + ".png\",\n";
        json += "   \"rect\": [0, 0, " + number(a.image.w) + ", " + number(a.image.h) + "],\n";
        json += "   \"pivot\": " + pair(a.pivot.x, a.pivot.y) + ",\n";
        json += "   \"pixelsPerUnit\": " + number(a.pixelsPerUnit);
        if (a.world) json += ",\n   \"size\": " + pair(a.size.x, a.size.y);
        json += "\n  }";
        // JSON allows no comma after the last element.
        json += i + 1 < sprites.size() ? ",\n" : "\n";
    }
    json += " ]\n}\n";
    files["atlases/ui.json"] = json;
    return files;
}

}  // namespace velmora::uiart
