// Illustrations as data: a picture made of named parts, each a union of simple shapes with a
// paper colour, painted details and a layer. Read from content-src/illustrations/NAME.json
// (format in content-src/README.md).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <cairo.h>
#include <nlohmann/json.hpp>

#include "geometry.h"
#include "image.h"

namespace velmora::content {

struct Shape {
    enum class Kind { Circle, Ellipse, Rect, Poly, Smooth, Capsule, Arc, Line };
    Kind kind = Kind::Circle;
    Vec2 c;                    // circle, ellipse, rect, arc: centre
    double r = 0;              // circle, capsule, arc: radius
    Vec2 radii;                // ellipse
    Vec2 size;                 // rect
    double round = 0;          // rect, poly: corner radius
    double angle = 0;          // ellipse, rect: degrees counter-clockwise
    std::vector<Vec2> points;  // poly, smooth, line
    Vec2 a, b;                 // capsule ends
    double width = 0;          // arc, line: stroke width
    double from = 0, to = 0;   // arc: degrees counter-clockwise from +x
    bool smoothLine = false;   // line: a spline through the points rather than straight runs
    bool closed = false;       // line: joins the last point to the first

    // Painted with a stroke (arc, line) rather than filled.
    bool stroked() const { return kind == Kind::Arc || kind == Kind::Line; }
};

Shape parseShape(const nlohmann::json& j);
Box shapeBounds(const Shape& s);
// Adds the shape's path in the current user space (y up is the caller's matrix).
void shapePath(cairo_t* cr, const Shape& s);
// Fills (or strokes, for stroked kinds) the shape with the current source.
void paintShape(cairo_t* cr, const Shape& s);

struct Detail {
    enum class Kind { Fill, Stroke, Dots };
    Kind kind = Kind::Fill;
    Shape shape;
    Rgb color;
    double alpha = 1;
    double width = 0.05;       // stroke width, world units
    std::vector<double> dash;  // stroke dash pattern, world units
    double dotRadius = 0.05;   // dots: radius
    double spacing = 0.3;      // dots: distance between dots along the shape's points
};

struct Symmetry {
    bool any = false, s180 = false, s90 = false, s60 = false, s120 = false;
};

struct Part {
    std::string name;
    int z = 1;  // sorting order, 1..10
    Rgb color;
    std::vector<Shape> shapes;  // united
    std::vector<Shape> cuts;    // taken away
    std::vector<Detail> details;
    Symmetry symmetry;
    bool mayTurn = true;  // may start turned in the heap
};

struct Illustration {
    std::string name;
    std::string keyword;  // localization key is "kw_" + keyword
    std::vector<Part> parts;
};

Illustration parseIllustration(const nlohmann::json& j);
// Scales every coordinate and size about the origin (the "scale" member of a file).
void scaleIllustration(Illustration& il, double s);
Illustration loadIllustration(const std::string& path);

// "#RRGGBB" or a palette name ("coral", "teal", ...).
Rgb parseColor(const nlohmann::json& j);

}  // namespace velmora::content
