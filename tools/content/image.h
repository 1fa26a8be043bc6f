// RGBA images in premultiplied float form, their exchange with Cairo surfaces and PNG files.
//
// Compositing, blurs and resampling are done here rather than by Cairo so the written bytes do
// not depend on which SIMD path the rasteriser picks on a given machine; Cairo only fills paths.
#pragma once

#include <string>
#include <vector>

#include <cairo.h>

namespace velmora::content {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

struct Image {
    int w = 0, h = 0;
    std::vector<float> px;  // premultiplied r, g, b, a per pixel, row-major, top row first

    Image() = default;
    Image(int width, int height)
        : w(width), h(height), px(static_cast<std::size_t>(width) * height * 4, 0.f) {}
    float* at(int x, int y) { return &px[(static_cast<std::size_t>(y) * w + x) * 4]; }
    const float* at(int x, int y) const { return &px[(static_cast<std::size_t>(y) * w + x) * 4]; }
};

// Cairo ARGB32 surface <-> image (both premultiplied).
Image fromSurface(cairo_surface_t* s);
// A new ARGB32 surface holding the image (caller destroys it).
cairo_surface_t* toSurface(const Image& img);
// Alpha of an A8 or ARGB32 surface as floats in [0, 1].
std::vector<float> alphaOf(cairo_surface_t* s);

// Source over destination; src's pixel (0, 0) lands on dst's (dx, dy).
void over(Image& dst, const Image& src, int dx, int dy, float opacity = 1.f);
// Fills with a colour through an alpha mask (same size as dst), source over.
void overMask(Image& dst, const std::vector<float>& mask, Rgb color, float opacity, int dx = 0, int dy = 0);
// Halves both dimensions by averaging 2x2 blocks.
Image downscale2(const Image& src);
// Separable Gaussian blur of a single-channel plane.
void blurPlane(std::vector<float>& plane, int w, int h, double sigma);
// Smallest rectangle holding every pixel whose alpha exceeds `threshold`: x, y, w, h.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};
Rect opaqueBounds(const Image& img, float threshold = 0.5f / 255.f);
Image crop(const Image& img, Rect r);

// 8-bit straight-alpha RGBA PNG, maximum compression, no time or text chunks.
std::string encodePng(const Image& img);
void writePng(const std::string& path, const Image& img);
// Reads an 8-bit RGBA PNG written by writePng (used for previews and checks).
Image readPng(const std::string& path);

Rgb parseHex(const std::string& hex);

}  // namespace velmora::content
