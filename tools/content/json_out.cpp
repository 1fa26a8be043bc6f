/*
 * Renders a JSON tree as text by recursion, with the nesting depth as the number of indent spaces
 * and pure number lists kept on one line.
 */
#include "json_out.h"

#include <cmath>

namespace velmora::content {

namespace {

// An empty array would pass too, but write deals with that case before asking.
bool numbersOnly(const ojson& j) {
    if (!j.is_array()) return false;
    for (auto& v : j)
        if (!v.is_number()) return false;
    return true;
}

void write(const ojson& j, int depth, std::string& out) {
    const std::string pad(static_cast<std::size_t>(depth) + 1, ' ');
    const std::string closePad(static_cast<std::size_t>(depth), ' ');
    if (j.is_object()) {
        if (j.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (!first) out += ",\n";
            first = false;
            // The key goes through dump so that it gets quotes and escapes.
            out += pad + ojson(it.key()).dump() + ": ";
            write(it.value(), depth + 1, out);
        }
        out += "\n" + closePad + "}";
    } else if (j.is_array()) {
        if (j.empty()) {
            out += "[]";
            return;
        }
        if (numbersOnly(j)) {
            out += "[";
            for (std::size_t i = 0; i < j.size(); ++i) out += (i ? ", " : "") + j[i].dump();
            out += "]";
            return;
        }
        // A list holding something other than numbers is broken up, yet number pairs inside it
        // come back through write and stay on one line.
        out += "[\n";
        for (std::size_t i = 0; i < j.size(); ++i) {
            if (i) out += ",\n";
            out += pad;
            write(j[i], depth + 1, out);
        }
        out += "\n" + closePad + "]";
    } else {
        out += j.dump();
    }
}

}  // namespace

std::string prettyJson(const ojson& j) {
    std::string out;
    write(j, 0, out);
    out += "\n";
    return out;
}

// 1.23456 with 3 digits becomes 1.235, and -0.0004 rounds to -0, which the last line turns into 0.
double roundTo(double v, int digits) {
    double s = std::pow(10.0, digits);
    double r = std::round(v * s) / s;
    return r == 0 ? 0.0 : r;  // no "-0.0"
}

}  // namespace velmora::content
