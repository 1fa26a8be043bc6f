/*
 * Turns the JSON description of a picture into parts made of shapes, and lays those shapes down as
 * Cairo paths. Loading runs from loadIllustration through parseIllustration to the shape, detail
 * and colour parsers, and an optional scale is applied last, once the parts are complete. Drawing
 * is separate: shapePath adds one outline to the current path, paintShape fills or strokes it, and
 * shapeBounds gives a box that may be larger than the drawn shape. A missing required member or an
 * unknown name ends in an exception, to which loadIllustration adds the file path.
 */
#include "illustration.h"

#include <fstream>
#include <map>
#include <stdexcept>

namespace velmora::content {

using nlohmann::json;

namespace {

const std::map<std::string, std::string>& palette() {
    static const std::map<std::string, std::string> p = {
        {"coral", "#F2705F"},     {"coralDark", "#D9573F"},    {"teal", "#4DB3A6"},
        {"tealDark", "#3A9A8E"},  {"butter", "#F4C563"},       {"butterDark", "#E3A948"},
        {"sky", "#A9CBEA"},       {"skyDark", "#7FA9D6"},      {"peach", "#FBE3CC"},
        {"ink", "#5E3F2D"},       {"inkSoft", "#9A7B62"},      {"paper", "#FFFEFA"},
        {"star", "#FFC940"},      {"starDark", "#EFA126"},     {"done", "#6CC08A"},
        {"cream", "#FFF3DC"},     {"leaf", "#7CC47F"},         {"leafDark", "#58A464"},
        {"mint", "#BFE6C8"},      {"pink", "#F5A3B5"},         {"pinkDark", "#E27D95"},
        {"lavender", "#B8A6E3"},  {"lavenderDark", "#9583CC"}, {"brown", "#B5835A"},
        {"brownDark", "#8C5E3C"}, {"chocolate", "#7A4A32"},    {"grey", "#A7B2BE"},
        {"greyDark", "#7D8996"},  {"red", "#E5534B"},          {"white", "#FFFFFF"},
        {"snow", "#EEF5FB"},      {"navy", "#4A6A92"},         {"orange", "#F39A4B"},
        {"sand", "#EFD3A1"},      {"water", "#7CC3E3"},        {"shadow", "#5C381F"},
    };
    return p;
}

// The size test turns a stray third number or a plain scalar into an error that quotes the
// offending JSON.
Vec2 vec(const json& j) {
    if (!j.is_array() || j.size() != 2) throw std::runtime_error("expected [x, y], got " + j.dump());
    return {j[0].get<double>(), j[1].get<double>()};
}

std::vector<Vec2> points(const json& j) {
    std::vector<Vec2> out;
    for (auto& p : j) out.push_back(vec(p));
    return out;
}

// A new kind needs a name here as well as a case in parseShape, shapeBounds and shapePath, since
// all three switch on the kind.
const std::map<std::string, Shape::Kind>& kinds() {
    static const std::map<std::string, Shape::Kind> k = {
        {"circle", Shape::Kind::Circle}, {"ellipse", Shape::Kind::Ellipse}, {"rect", Shape::Kind::Rect},
        {"poly", Shape::Kind::Poly},     {"smooth", Shape::Kind::Smooth},   {"capsule", Shape::Kind::Capsule},
        {"arc", Shape::Kind::Arc},       {"line", Shape::Kind::Line}};
    return k;
}

// Closed (or open) Catmull-Rom spline through the points as cubic Beziers.
void splinePath(cairo_t* cr, const std::vector<Vec2>& p, bool closed) {
    const std::size_t n = p.size();
    if (n < 2) return;
    // Neighbours beyond the ends: a closed curve wraps, so with n = 4 index -1 gives point 3 and
    // index 5 gives point 1; the added n makes a negative remainder positive. An open curve
    // repeats its end point instead.
    auto at = [&](long i) {
        if (closed) return p[static_cast<std::size_t>(((i % long(n)) + long(n)) % long(n))];
        return p[static_cast<std::size_t>(std::clamp(i, 0L, long(n) - 1))];
    };
    cairo_move_to(cr, p[0].x, p[0].y);
    // A closed curve has one more run, from the last point back to the first.
    const long segs = closed ? long(n) : long(n) - 1;
    for (long i = 0; i < segs; ++i) {
        Vec2 p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
        // The tangent at p1 is (p2 - p0) / 2 and a Bezier control lies a third of the tangent
        // away, hence the 6. With points at x = 0, 3, 6, 9 the run from 3 to 6 gets its controls
        // at 4 and 5.
        Vec2 c1 = p1 + (p2 - p0) / 6.0, c2 = p2 - (p3 - p1) / 6.0;
        cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, p2.x, p2.y);
    }
    if (closed) cairo_close_path(cr);
}

// Trims both edges at a corner and bridges the gap with one Bezier, so `radius` is the length cut
// off along an edge. The line_to of the next corner draws the straight rest.
void roundedPolygon(cairo_t* cr, const std::vector<Vec2>& p, double radius) {
    const std::size_t n = p.size();
    if (radius <= 0) {
        for (std::size_t i = 0; i < n; ++i)
            i == 0 ? cairo_move_to(cr, p[i].x, p[i].y) : cairo_line_to(cr, p[i].x, p[i].y);
        cairo_close_path(cr);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        Vec2 prev = p[(i + n - 1) % n], cur = p[i], next = p[(i + 1) % n];
        // The cut as a fraction of the edge, at most half, so the cuts of two neighbouring corners
        // can meet but not cross. A radius of 0.2 takes 0.2 of an edge of length 1, but on an edge
        // of length 0.3 the 0.67 becomes 0.5. The 1e-9 avoids dividing by zero when two points
        // coincide.
        double ta = std::min(radius / std::max((prev - cur).length(), 1e-9), 0.5);
        double tb = std::min(radius / std::max((next - cur).length(), 1e-9), 0.5);
        Vec2 a = cur + (prev - cur) * ta, b = cur + (next - cur) * tb;
        i == 0 ? cairo_move_to(cr, a.x, a.y) : cairo_line_to(cr, a.x, a.y);
        // Controls 55% of the way to the corner come close to a quarter circle where the edges
        // meet at a right angle.
        Vec2 c1 = a + (cur - a) * 0.55, c2 = b + (cur - b) * 0.55;
        cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, b.x, b.y);
    }
    cairo_close_path(cr);
}

}  // namespace

// Palette names are matched exactly, case included; text that begins with # skips the palette.
Rgb parseColor(const json& j) {
    std::string s = j.get<std::string>();
    if (!s.empty() && s[0] == '#') return parseHex(s);
    auto it = palette().find(s);
    if (it == palette().end()) throw std::runtime_error("unknown colour " + s);
    return parseHex(it->second);
}

Shape parseShape(const json& j) {
    Shape s;
    auto it = kinds().find(j.at("type").get<std::string>());
    if (it == kinds().end()) throw std::runtime_error("unknown shape type in " + j.dump());
    s.kind = it->second;
    // Reading a missing key with [] from a const json is undefined, so contains comes first.
    // Without "c" the centre keeps its default.
    if (j.contains("c")) s.c = vec(j["c"]);
    s.angle = j.value("angle", 0.0);
    s.round = j.value("round", 0.0);
    switch (s.kind) {
        case Shape::Kind::Circle:
            s.r = j.at("r").get<double>();
            break;
        case Shape::Kind::Ellipse:
            // Here "r" is a pair of radii, while circle, capsule and arc read a single number from
            // the same member.
            s.radii = vec(j.at("r"));
            break;
        case Shape::Kind::Rect:
            s.size = vec(j.at("size"));
            break;
        case Shape::Kind::Poly:
        case Shape::Kind::Smooth:
            s.points = points(j.at("points"));
            break;
        case Shape::Kind::Capsule:
            s.a = vec(j.at("a"));
            s.b = vec(j.at("b"));
            s.r = j.at("r").get<double>();
            break;
        case Shape::Kind::Arc:
            s.r = j.at("r").get<double>();
            s.width = j.value("width", 0.1);
            s.from = j.at("from").get<double>();
            s.to = j.at("to").get<double>();
            break;
        case Shape::Kind::Line:
            s.points = points(j.at("points"));
            s.width = j.value("width", 0.1);
            s.smoothLine = j.value("smooth", false);
            s.closed = j.value("closed", false);
            break;
    }
    return s;
}

Box shapeBounds(const Shape& s) {
    Box b;
    auto circle = [&](Vec2 c, double r) {
        b.add(c - Vec2{r, r});
        b.add(c + Vec2{r, r});
    };
    switch (s.kind) {
        case Shape::Kind::Circle:
            circle(s.c, s.r);
            break;
        case Shape::Kind::Ellipse:
            // The larger radius on both axes covers the ellipse at whatever angle: radii 2 and 1
            // give a box of 4 by 4.
            circle(s.c, std::max(s.radii.x, s.radii.y));
            break;
        case Shape::Kind::Rect:
            // Half the diagonal reaches the corners at whatever angle. A 3 by 4 rectangle has
            // length 5, so the box extends 2.5 each way.
            circle(s.c, s.size.length() / 2);
            break;
        case Shape::Kind::Poly:
            // Rounding cuts corners inwards, so the plain points already bound the shape.
            for (Vec2 p : s.points) b.add(p);
            break;
        case Shape::Kind::Smooth: {
            // Catmull-Rom may swing a little past its points.
            Box inner;
            for (Vec2 p : s.points) inner.add(p);
            double m = 0.12 * std::max(inner.width(), inner.height());
            b.add(Vec2{inner.minX - m, inner.minY - m});
            b.add(Vec2{inner.maxX + m, inner.maxY + m});
            break;
        }
        case Shape::Kind::Capsule:
            circle(s.a, s.r);
            circle(s.b, s.r);
            break;
        case Shape::Kind::Arc:
            // Takes the whole ring whatever part of it the arc covers; the round line ends fit in
            // the same half width.
            circle(s.c, s.r + s.width / 2);
            break;
        case Shape::Kind::Line: {
            Box inner;
            for (Vec2 p : s.points) inner.add(p);
            // Half the stroke lies outside the points, and a spline needs the swing as well: width
            // 0.1 over points spanning 2 by 1 gives 0.05 + 0.24 = 0.29.
            double m = s.width / 2 + (s.smoothLine ? 0.12 * std::max(inner.width(), inner.height()) : 0);
            b.add(Vec2{inner.minX - m, inner.minY - m});
            b.add(Vec2{inner.maxX + m, inner.maxY + m});
            break;
        }
    }
    return b;
}

void shapePath(cairo_t* cr, const Shape& s) {
    // cairo_arc draws a line from the current point to its start. Beginning a new sub-path stops
    // such a line from joining this shape to one already in the path.
    cairo_new_sub_path(cr);
    switch (s.kind) {
        case Shape::Kind::Circle:
            cairo_arc(cr, s.c.x, s.c.y, s.r, 0, 2 * M_PI);
            break;
        case Shape::Kind::Ellipse: {
            // Path points are transformed as they are added, so the ellipse survives the restore
            // while the uneven scale does not; left in place, it would distort a later stroke. The
            // unit circle is scaled first, then turned, then moved, the reverse of the call order.
            cairo_save(cr);
            cairo_translate(cr, s.c.x, s.c.y);
            cairo_rotate(cr, s.angle * M_PI / 180);
            cairo_scale(cr, s.radii.x, s.radii.y);
            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            cairo_restore(cr);
            break;
        }
        case Shape::Kind::Rect: {
            double hw = s.size.x / 2, hh = s.size.y / 2;
            std::vector<Vec2> corners = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
            for (auto& p : corners) p = s.c + rotate(p, s.angle);
            // Rounding stops at half the shorter side, where the two cuts on that side meet.
            roundedPolygon(cr, corners, std::min(s.round, std::min(hw, hh)));
            break;
        }
        case Shape::Kind::Poly:
            roundedPolygon(cr, s.points, s.round);
            break;
        case Shape::Kind::Smooth:
            splinePath(cr, s.points, true);
            break;
        case Shape::Kind::Capsule: {
            Vec2 d = s.b - s.a;
            double ang = std::atan2(d.y, d.x);
            // Two half circles, with the sides drawn by the line cairo_arc adds and by closing the
            // path. For a = (0, 0), b = (2, 0), r = 0.5 the first arc runs from (2, -0.5) to (2,
            // 0.5), the second from (0, 0.5) to (0, -0.5). Equal ends give angle 0 and a full
            // circle.
            cairo_arc(cr, s.b.x, s.b.y, s.r, ang - M_PI / 2, ang + M_PI / 2);
            cairo_arc(cr, s.a.x, s.a.y, s.r, ang + M_PI / 2, ang + 3 * M_PI / 2);
            cairo_close_path(cr);
            break;
        }
        case Shape::Kind::Arc: {
            double a0 = s.from * M_PI / 180, a1 = s.to * M_PI / 180;
            // cairo_arc raises an end angle that is below the start by full turns, so 90 to 30
            // would draw 300 degrees. Swapping draws the 60 between them.
            if (a1 < a0) std::swap(a0, a1);
            cairo_arc(cr, s.c.x, s.c.y, s.r, a0, a1);
            break;
        }
        case Shape::Kind::Line:
            if (s.smoothLine) {
                splinePath(cr, s.points, s.closed);
            } else {
                for (std::size_t i = 0; i < s.points.size(); ++i)
                    i == 0 ? cairo_move_to(cr, s.points[i].x, s.points[i].y)
                           : cairo_line_to(cr, s.points[i].x, s.points[i].y);
                if (s.closed) cairo_close_path(cr);
            }
            break;
    }
}

void paintShape(cairo_t* cr, const Shape& s) {
    cairo_new_path(cr);
    shapePath(cr, s);
    if (s.stroked()) {
        // Width, caps and joins return to the caller's values afterwards; the fill rule set in the
        // other branch stays on the context.
        cairo_save(cr);
        cairo_set_line_width(cr, s.width);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
        cairo_restore(cr);
    } else {
        // With the winding rule, a path that overlaps itself in the same direction stays filled,
        // where even-odd would leave a hole.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    }
}

namespace {

Detail parseDetail(const json& j) {
    Detail d;
    d.alpha = j.value("alpha", 1.0);
    if (j.contains("dots")) {
        d.kind = Detail::Kind::Dots;
        d.color = parseColor(j["dots"]);
        d.dotRadius = j.value("r", d.dotRadius);
        d.spacing = j.value("spacing", d.spacing);
        // Dots have no outline of their own: the shape just carries the points to follow and
        // whether they close. An entry with "dots" returns here, so its "shape", "stroke" and
        // "fill" are not read.
        d.shape.kind = Shape::Kind::Line;
        d.shape.points = points(j.at("along"));
        d.shape.closed = j.value("closed", false);
        return d;
    }
    d.shape = parseShape(j.at("shape"));
    if (j.contains("stroke")) {
        d.kind = Detail::Kind::Stroke;
        d.color = parseColor(j["stroke"]);
        d.width = j.value("width", d.width);
        if (j.contains("dash"))
            for (auto& v : j["dash"]) d.dash.push_back(v.get<double>());
    } else {
        d.kind = Detail::Kind::Fill;
        // Without "stroke" the "fill" member is required, and a missing one throws.
        d.color = parseColor(j.at("fill"));
    }
    return d;
}

Symmetry parseSymmetry(const json& j) {
    Symmetry s;
    auto one = [&](const std::string& v) {
        if (v == "any")
            s.any = true;
        else if (v == "180")
            s.s180 = true;
        else if (v == "90")
            s.s90 = true;
        else if (v == "60")
            s.s60 = true;
        else if (v == "120")
            s.s120 = true;
        else
            throw std::runtime_error("unknown symmetry " + v);
    };
    // One name or a list whose flags add up. The null that parseIllustration passes for an absent
    // member matches neither branch and leaves the flags false.
    if (j.is_string())
        one(j.get<std::string>());
    else if (j.is_array())
        for (auto& v : j) one(v.get<std::string>());
    return s;
}

}  // namespace

Illustration parseIllustration(const json& j) {
    Illustration il;
    il.name = j.at("name").get<std::string>();
    il.keyword = j.at("keyword").get<std::string>();
    for (auto& pj : j.at("parts")) {
        Part p;
        p.name = pj.at("name").get<std::string>();
        p.z = pj.value("z", 1);
        p.color = parseColor(pj.at("color"));
        for (auto& s : pj.at("shapes")) p.shapes.push_back(parseShape(s));
        for (auto& s : pj.value("cut", json::array())) p.cuts.push_back(parseShape(s));
        for (auto& d : pj.value("details", json::array())) p.details.push_back(parseDetail(d));
        p.symmetry = parseSymmetry(pj.value("symmetry", json()));
        p.mayTurn = pj.value("mayTurn", true);
        if (p.z < 1 || p.z > 10) throw std::runtime_error(il.name + "/" + p.name + ": z must be 1..10");
        il.parts.push_back(std::move(p));
    }
    // Comes after the parts so that defaults grow too: with scale 2 a line without "width" ends up
    // 0.2 wide, not 0.1.
    if (double s = j.value("scale", 1.0); s != 1.0) scaleIllustration(il, s);
    return il;
}

namespace {

// Lengths and positions change; angle, from and to are degrees and stay. Members a kind doesn't
// use can be scaled along without effect. A new length in Shape must be added here.
void scaleShape(Shape& sh, double s) {
    sh.c = sh.c * s;
    sh.r *= s;
    sh.radii = sh.radii * s;
    sh.size = sh.size * s;
    sh.round *= s;
    for (Vec2& p : sh.points) p = p * s;
    sh.a = sh.a * s;
    sh.b = sh.b * s;
    sh.width *= s;
}

}  // namespace

void scaleIllustration(Illustration& il, double s) {
    for (Part& p : il.parts) {
        for (Shape& sh : p.shapes) scaleShape(sh, s);
        for (Shape& sh : p.cuts) scaleShape(sh, s);
        for (Detail& d : p.details) {
            scaleShape(d.shape, s);
            // This is the detail's own stroke width, separate from the width inside its shape that
            // scaleShape has handled.
            d.width *= s;
            for (double& v : d.dash) v *= s;
            d.dotRadius *= s;
            d.spacing *= s;
        }
    }
}

Illustration loadIllustration(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    json j;
    // Parsing sits inside the try as well, so a syntax error and a bad member both name the file.
    try {
        in >> j;
        return parseIllustration(j);
    } catch (const std::exception& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

}  // namespace velmora::content
