/*
 * Turns vector paths into float coverage planes and composites them into a premultiplied image. A
 * path callback draws in design units, Cairo renders it to 8-bit alpha, and the result becomes a
 * plane the size of the canvas. Planes are then blurred, shifted or combined, and colours with
 * straight alpha are laid through them onto the image. The compositing loops index both buffers by
 * the same pixel, so planes and image must have equal dimensions. PNG encoding comes last and
 * converts back to straight alpha.
 */
#include "raster.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmora::uiart {

namespace {
constexpr double kPi = 3.14159265358979323846;
}  // namespace

// Takes 0xRRGGBB: 0xFF8000 becomes 1, about 0.502, 0.
Rgba hex(std::uint32_t rgb, double alpha) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
}

Rgba grey(double v, double alpha) {
    return {v, v, v, alpha};
}

// Alpha is mixed too, and t is not clamped, so callers keep it within 0 to 1.
Rgba mixRgba(Rgba a, Rgba b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

float Plane::sample(double x, double y) const {
    // Whole coordinates hit a pixel exactly, with no half-pixel offset. Neighbours outside count
    // as zero: x = -0.5 gives half of column 0.
    double fx = std::floor(x), fy = std::floor(y);
    int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    double tx = x - fx, ty = y - fy;
    auto get = [&](int i, int j) -> double { return i < 0 || j < 0 || i >= w || j >= h ? 0.0 : at(i, j); };
    double top = get(x0, y0) * (1 - tx) + get(x0 + 1, y0) * tx;
    double bottom = get(x0, y0 + 1) * (1 - tx) + get(x0 + 1, y0 + 1) * tx;
    return static_cast<float>(top * (1 - ty) + bottom * ty);
}

// ------------------------------------------------------------ canvas

Canvas::Canvas(double designW, double designH, double scale)
    : img(static_cast<int>(std::lround(designW * scale)), static_cast<int>(std::lround(designH * scale))),
      scale_(scale) {}

namespace {

Plane rasterize(int w, int h, double scale, const std::function<void(cairo_t*)>& path, double strokeWidth,
                const std::vector<double>& dashes) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(s);
    // Set before the path is built, so the path, line width and dashes are all in design pixels.
    cairo_scale(cr, scale, scale);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
    cairo_new_path(cr);
    path(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    // A width of zero is how fill asks for a filled shape; stroke called with zero would fill as
    // well.
    if (strokeWidth > 0) {
        cairo_set_line_width(cr, strokeWidth);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        if (!dashes.empty()) cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
        cairo_stroke(cr);
    } else {
        // With the winding rule, overlapping parts that run the same way merge instead of cutting
        // holes.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    // Cairo requires pending drawing to be flushed before the pixels are read directly.
    cairo_surface_flush(s);
    Plane p(w, h);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // Cairo may pad its rows, so each row is found through the stride, not the width.
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.at(x, y) = static_cast<float>(data[y * stride + x] / 255.0);
    // The pixel data belongs to the surface, so it is released only after the copy.
    cairo_surface_destroy(s);
    return p;
}

}  // namespace

Plane Canvas::fill(const std::function<void(cairo_t*)>& path) const {
    return rasterize(img.w, img.h, scale_, path, 0, {});
}

Plane Canvas::stroke(const std::function<void(cairo_t*)>& path, double width,
                     const std::vector<double>& dashes) const {
    return rasterize(img.w, img.h, scale_, path, width, dashes);
}

// ------------------------------------------------------------ paths

void roundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Limits the radius so that opposite corners cannot overlap: a 20 by 10 box asked for 8 gets
    // 5.
    r = std::min({r, w / 2, h / 2});
    // Without a new sub-path, Cairo would draw a line from the current point to the start of the
    // arc. The four arcs then join up through the straight sides that cairo_arc adds.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void circle(cairo_t* cr, double cx, double cy, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_close_path(cr);
}

void polygon(cairo_t* cr, const std::vector<V2>& pts) {
    // An empty list adds nothing to the path, which avoids reading a first point that is not
    // there.
    if (pts.empty()) return;
    cairo_new_sub_path(cr);
    cairo_move_to(cr, pts[0].x, pts[0].y);
    for (std::size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
    cairo_close_path(cr);
}

std::vector<V2> starOutline(double cx, double cy, double outer, double inner, double turn) {
    std::vector<V2> out;
    for (int i = 0; i < 10; ++i) {
        // Points are 36 degrees apart, alternating outer and inner. Since y grows downwards, -90
        // degrees is straight up and growing angles run clockwise.
        double a = -kPi / 2 + turn + kPi * i / 5;
        double r = i % 2 == 0 ? outer : inner;
        out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return out;
}

std::vector<V2> softPolygon(const std::vector<V2>& corners, double r, double step) {
    std::vector<V2> out;
    std::size_t n = corners.size();
    for (std::size_t i = 0; i < n; ++i) {
        V2 prev = corners[(i + n - 1) % n], c = corners[i], next = corners[(i + 1) % n];
        auto towards = [&](V2 from, V2 to, double d) {
            double len = std::hypot(to.x - from.x, to.y - from.y);
            // A cut takes at most half of an edge, so the arcs at its two ends cannot cross: on an
            // edge of 10, r = 8 is cut to 5. Coinciding corners give no offset.
            double k = len > 0 ? std::min(d, len / 2) / len : 0;
            return from + (to - from) * k;
        };
        V2 a = towards(c, prev, r), b = towards(c, next, r);
        // Quadratic arc a -> c -> b, then the straight run to the next corner's arc.
        int arcSteps = std::max(3, static_cast<int>(std::ceil(2 * r / step)));
        // t stops before 1, because the straight run that follows begins at b.
        for (int k = 0; k < arcSteps; ++k) {
            double t = static_cast<double>(k) / arcSteps;
            V2 p = a * ((1 - t) * (1 - t)) + c * (2 * t * (1 - t)) + b * (t * t);
            out.push_back(p);
        }
        // This is the same point the next corner computes as its a, so the pieces meet.
        V2 nextStart = towards(next, c, r);
        double len = std::hypot(nextStart.x - b.x, nextStart.y - b.y);
        // At least one step ensures b is emitted. If the arcs use up the whole edge, b and the
        // next arc's first point coincide, so the output can hold repeated points.
        int lineSteps = std::max(1, static_cast<int>(std::ceil(len / step)));
        for (int k = 0; k < lineSteps; ++k)
            out.push_back(b + (nextStart - b) * (static_cast<double>(k) / lineSteps));
    }
    return out;
}

// ------------------------------------------------------------ planes

void blur(Plane& p, double sigma) {
    // Very small sigmas leave the plane as it is, which also keeps zero out of the division below.
    if (sigma <= 0.05 || p.w == 0 || p.h == 0) return;
    // Three sigmas hold nearly all of the bell curve: sigma 2 gives radius 6 and 13 weights.
    int radius = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
    std::vector<double> k(static_cast<std::size_t>(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        double v = std::exp(-(i * i) / (2 * sigma * sigma));
        k[static_cast<std::size_t>(i + radius)] = v;
        sum += v;
    }
    // Weights that add up to 1 keep flat areas at their value.
    for (double& v : k) v /= sum;
    std::vector<float> tmp(p.v.size());
    // A Gaussian splits into a row pass and a column pass, which costs two short sums per pixel
    // instead of a full square. The row pass writes to tmp because p is still being read.
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            double acc = 0;
            for (int i = -radius; i <= radius; ++i) {
                int xx = x + i;
                // Pixels outside are skipped without rescaling the weights, so they count as zero
                // and coverage touching the border darkens towards it.
                if (xx >= 0 && xx < p.w) acc += k[static_cast<std::size_t>(i + radius)] * p.at(xx, y);
            }
            tmp[static_cast<std::size_t>(y) * p.w + x] = static_cast<float>(acc);
        }
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            double acc = 0;
            for (int i = -radius; i <= radius; ++i) {
                int yy = y + i;
                if (yy >= 0 && yy < p.h)
                    acc +=
                        k[static_cast<std::size_t>(i + radius)] * tmp[static_cast<std::size_t>(yy) * p.w + x];
            }
            // Writing into p is fine here, as the column pass reads only tmp.
            p.at(x, y) = static_cast<float>(acc);
        }
}

Plane shifted(const Plane& p, double dx, double dy) {
    Plane out(p.w, p.h);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) out.at(x, y) = p.sample(x - dx, y - dy);
    return out;
}

Plane blurredShadow(const Plane& shape, double dx, double dy, double sigma) {
    // Works on a copy, so the caller can still paint the unblurred shape afterwards.
    Plane s = shifted(shape, dx, dy);
    blur(s, sigma);
    return s;
}

Plane times(const Plane& a, const Plane& b) {
    Plane out(a.w, a.h);
    // b is read at a's indices, so both planes need the same width and height; minus and maxOf
    // rely on this too.
    for (std::size_t i = 0; i < a.v.size(); ++i) out.v[i] = a.v[i] * b.v[i];
    return out;
}

Plane minus(const Plane& a, const Plane& b) {
    Plane out(a.w, a.h);
    for (std::size_t i = 0; i < a.v.size(); ++i) out.v[i] = a.v[i] * (1 - b.v[i]);
    return out;
}

Plane maxOf(const Plane& a, const Plane& b) {
    Plane out(a.w, a.h);
    for (std::size_t i = 0; i < a.v.size(); ++i) out.v[i] = std::max(a.v[i], b.v[i]);
    return out;
}

void fadeBorders(Plane& p, double margin) {
    if (margin <= 0) return;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            // Distance from the pixel's centre to the nearest border. With a margin of 4, the
            // outermost pixel has d = 0.5 and t = 0.125, and keeps about 4% of its value.
            double d = std::min({x + 0.5, y + 0.5, p.w - x - 0.5, p.h - y - 0.5});
            if (d < margin) {
                double t = d / margin;
                p.at(x, y) *= static_cast<float>(t * t * (3 - 2 * t));
            }
        }
}

// ------------------------------------------------------------ compositing

void paintWith(Image& dst, const Plane& cov, const std::function<Rgba(int, int)>& colour, double opacity) {
    for (int y = 0; y < dst.h; ++y)
        for (int x = 0; x < dst.w; ++x) {
            double m = cov.at(x, y) * opacity;
            // Skipping empty pixels also means the colour callback runs only where something is
            // painted.
            if (m <= 0) continue;
            Rgba c = colour(x, y);
            double a = std::clamp(c.a * m, 0.0, 1.0);
            float* d = dst.at(x, y);
            // The colour is multiplied by its alpha here, while the destination already is. Red 1
            // at alpha 0.5 over a stored 0.2 gives 0.6.
            d[0] = static_cast<float>(c.r * a + d[0] * (1 - a));
            d[1] = static_cast<float>(c.g * a + d[1] * (1 - a));
            d[2] = static_cast<float>(c.b * a + d[2] * (1 - a));
            d[3] = static_cast<float>(a + d[3] * (1 - a));
        }
}

void paint(Image& dst, const Plane& cov, Rgba c, double opacity) {
    paintWith(
        dst, cov, [&](int, int) { return c; }, opacity);
}

void erase(Image& dst, const Plane& cov) {
    for (int y = 0; y < dst.h; ++y)
        for (int x = 0; x < dst.w; ++x) {
            float k = 1 - std::clamp(cov.at(x, y), 0.f, 1.f);
            float* d = dst.at(x, y);
            // All four channels shrink together, since scaling alpha alone would break the
            // premultiplied form.
            for (int i = 0; i < 4; ++i) d[i] *= k;
        }
}

void shade(Image& dst, const Plane& cov, const std::function<double(int, int)>& factor) {
    for (int y = 0; y < dst.h; ++y)
        for (int x = 0; x < dst.w; ++x) {
            double m = cov.at(x, y);
            if (m <= 0) continue;
            // Coverage weakens the factor towards 1: a factor of 0.84 at half coverage becomes
            // 0.92.
            double f = 1 + (factor(x, y) - 1) * m;
            float* d = dst.at(x, y);
            // A premultiplied channel may not exceed its alpha, so brightening stops there.
            for (int i = 0; i < 3; ++i) d[i] = static_cast<float>(std::clamp(d[i] * f, 0.0, double(d[3])));
        }
}

Image rotated(const Image& src, double turn) {
    // The size stays the same, so corners that turn past the frame are cut off.
    Image out(src.w, src.h);
    double cx = src.w / 2.0, cy = src.h / 2.0, c = std::cos(turn), s = std::sin(turn);
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) {
            // Inverse rotation of the pixel centre back into the source.
            double px = x + 0.5 - cx, py = y + 0.5 - cy;
            // Going from output to source leaves no holes. The half pixel is added to turn about
            // the true centre, then removed to return to index coordinates.
            double sx = c * px + s * py + cx - 0.5, sy = -s * px + c * py + cy - 0.5;
            double fx = std::floor(sx), fy = std::floor(sy);
            int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
            double tx = sx - fx, ty = sy - fy;
            float* d = out.at(x, y);
            // Blending premultiplied channels keeps colour from transparent neighbours from
            // tinting the edges.
            for (int k = 0; k < 4; ++k) {
                auto get = [&](int i, int j) -> double {
                    return i < 0 || j < 0 || i >= src.w || j >= src.h ? 0.0 : src.at(i, j)[k];
                };
                double top = get(x0, y0) * (1 - tx) + get(x0 + 1, y0) * tx;
                double bottom = get(x0, y0 + 1) * (1 - tx) + get(x0 + 1, y0 + 1) * tx;
                d[k] = static_cast<float>(top * (1 - ty) + bottom * ty);
            }
        }
    return out;
}

// ------------------------------------------------------------ PNG

namespace {
void appendBytes(png_structp png, png_bytep data, png_size_t len) {
    // The pointer is the string handed to png_set_write_fn, which must outlive the writing.
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), len);
}
void flushNothing(png_structp) {}
}  // namespace

std::string encodePng(const Image& img) {
    std::string bytes;
    // With no error handler given, libpng reports failure by jumping to the setjmp point below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) throw std::runtime_error("png: out of memory");
    std::vector<png_byte> row(static_cast<std::size_t>(img.w) * 4);
    // setjmp returns 0 at first and non-zero after a libpng error. bytes and row are created
    // before it, so a jump back skips no destructors and the throw then releases them normally.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png: encoding failed");
    }
    // The output function must be in place before the header is written.
    png_set_write_fn(png, &bytes, appendBytes, flushNothing);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(img.w), static_cast<png_uint_32>(img.h), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < img.h; ++y) {
        for (int x = 0; x < img.w; ++x) {
            const float* p = img.at(x, y);
            double a = std::clamp(static_cast<double>(p[3]), 0.0, 1.0);
            auto byte = [](double v) {
                return static_cast<png_byte>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
            };
            png_byte ab = byte(a);
            png_byte* o = &row[static_cast<std::size_t>(x) * 4];
            // Alpha below about 0.002 rounds to 0. Leaving here also prevents a division by zero
            // below.
            if (ab == 0) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            // PNG stores straight alpha, so the premultiplication is undone: 0.3 at alpha 0.5
            // becomes 0.6, stored as 153. byte clamps channels that come out above 1.
            o[0] = byte(p[0] / a);
            o[1] = byte(p[1] / a);
            o[2] = byte(p[2] / a);
            o[3] = ab;
        }
        png_write_row(png, row.data());
    }
    // Writes the closing chunk, without which the PNG is incomplete, so it has to precede the
    // destroy call.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

}  // namespace velmora::uiart
