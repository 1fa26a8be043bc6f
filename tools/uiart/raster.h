// Pixels for the UI art: float coverage planes and premultiplied RGBA images, shapes filled
// and stroked by Cairo into coverage, and everything else (blurs, shadows, compositing, the PNG
// bytes) done here in plain loops so the output is the same byte for byte on every machine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <cairo.h>

namespace velmora::uiart {

struct V2 {
    double x = 0, y = 0;
};
inline V2 operator+(V2 a, V2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline V2 operator-(V2 a, V2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline V2 operator*(V2 a, double k) {
    return {a.x * k, a.y * k};
}

// A colour with straight alpha, components in [0, 1].
struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;
};
Rgba hex(std::uint32_t rgb, double alpha = 1);
Rgba grey(double v, double alpha = 1);
Rgba mixRgba(Rgba a, Rgba b, double t);

// One float per pixel: coverage or alpha.
struct Plane {
    int w = 0, h = 0;
    std::vector<float> v;
    Plane() = default;
    Plane(int width, int height, float fill = 0)
        : w(width), h(height), v(static_cast<std::size_t>(width) * height, fill) {}
    float& at(int x, int y) { return v[static_cast<std::size_t>(y) * w + x]; }
    float at(int x, int y) const { return v[static_cast<std::size_t>(y) * w + x]; }
    float sample(double x, double y) const;  // bilinear, zero outside
};

// Premultiplied RGBA, row-major, top row first.
struct Image {
    int w = 0, h = 0;
    std::vector<float> px;
    Image() = default;
    Image(int width, int height)
        : w(width), h(height), px(static_cast<std::size_t>(width) * height * 4, 0.f) {}
    float* at(int x, int y) { return &px[(static_cast<std::size_t>(y) * w + x) * 4]; }
    const float* at(int x, int y) const { return &px[(static_cast<std::size_t>(y) * w + x) * 4]; }
};

// A drawing surface measured in design pixels (pixels of the 1280 x 720 screen); `scale`
// output pixels per design pixel.
class Canvas {
public:
    Canvas(double designW, double designH, double scale);
    double scale() const { return scale_; }

    // Coverage of a path built in design pixels by `path` (filled with the winding rule).
    Plane fill(const std::function<void(cairo_t*)>& path) const;
    // Coverage of the path stroked with round caps and joins, `width` and `dashes` (on, off,
    // ...) in design pixels.
    Plane stroke(const std::function<void(cairo_t*)>& path, double width,
                 const std::vector<double>& dashes = {}) const;
    Plane blank(float value = 0) const { return Plane(img.w, img.h, value); }

    Image img;

private:
    double scale_;
};

// ------------------------------------------------------------ path helpers (design pixels)
void roundRect(cairo_t* cr, double x, double y, double w, double h, double r);
void circle(cairo_t* cr, double cx, double cy, double r);
void polygon(cairo_t* cr, const std::vector<V2>& pts);
// A five-pointed star, first point straight up, rotated by `turn` radians (clockwise on screen).
std::vector<V2> starOutline(double cx, double cy, double outer, double inner, double turn = 0);
// Corners softened: each corner cut by a quadratic arc of `r`, then sampled every `step`.
std::vector<V2> softPolygon(const std::vector<V2>& corners, double r, double step);

// ------------------------------------------------------------ planes
void blur(Plane& p, double sigma);                    // sigma in output pixels
Plane shifted(const Plane& p, double dx, double dy);  // output pixels
Plane blurredShadow(const Plane& shape, double dx, double dy, double sigma);
// Coverage multiplied pointwise.
Plane times(const Plane& a, const Plane& b);
Plane minus(const Plane& a, const Plane& b);  // a * (1 - b)
Plane maxOf(const Plane& a, const Plane& b);
// Fades a plane to zero over `margin` output pixels at the borders, so a blurred shadow that
// reaches the sprite's edge does not end in a visible line.
void fadeBorders(Plane& p, double margin);

// ------------------------------------------------------------ compositing
// Source over: a flat colour through the coverage.
void paint(Image& dst, const Plane& cov, Rgba c, double opacity = 1);
// Source over with a colour per pixel (x, y in output pixels).
void paintWith(Image& dst, const Plane& cov, const std::function<Rgba(int, int)>& colour, double opacity = 1);
// Removes what lies under the coverage (cut-outs).
void erase(Image& dst, const Plane& cov);
// Multiplies the colour (not the alpha) under the coverage by `factor(x, y)`.
void shade(Image& dst, const Plane& cov, const std::function<double(int, int)>& factor);
// Rotates the whole image about its centre, `turn` radians clockwise on screen (bilinear).
Image rotated(const Image& src, double turn);

// ------------------------------------------------------------ files
// 8-bit straight-alpha RGBA PNG; fully transparent pixels are written as zero so they pack well.
std::string encodePng(const Image& img);

}  // namespace velmora::uiart
