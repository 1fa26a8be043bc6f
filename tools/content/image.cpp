/*
 * Moves pixels between Cairo surfaces, float images and PNG files, and blends, blurs, halves and
 * crops them in between. Float images hold premultiplied colour, so blending adds source colour
 * without multiplying it by alpha again, and averages need no weighting. Straight alpha appears at
 * the PNG boundary, where encodePng divides and readPng multiplies. Masks and blur planes are
 * packed rows of floats without padding, unlike surfaces, whose rows are stepped by their stride.
 */
#include "image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <png.h>

namespace velmora::content {

// Expects an ARGB32 surface: a pixel is read as one 32-bit word with alpha in the top byte, which
// works in either byte order. The flush makes pending drawing reach memory first.
Image fromSurface(cairo_surface_t* s) {
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    Image img(w, h);
    for (int y = 0; y < h; ++y) {
        // The stride counts bytes, so it is applied to the byte pointer before the cast.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = row[x];
            float* o = img.at(x, y);
            o[0] = ((p >> 16) & 255) / 255.f;
            o[1] = ((p >> 8) & 255) / 255.f;
            o[2] = (p & 255) / 255.f;
            o[3] = (p >> 24) / 255.f;
        }
    }
    return img;
}

cairo_surface_t* toSurface(const Image& img) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.w, img.h);
    cairo_surface_flush(s);
    const int stride = cairo_image_surface_get_stride(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < img.h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < img.w; ++x) {
            const float* p = img.at(x, y);
            auto q = [](float v) {
                // Clamping keeps a value over 1 from spilling into the next channel's bits; 0.5
                // becomes 127.5 and rounds to 128.
                return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255));
            };
            row[x] = (q(p[3]) << 24) | (q(p[0]) << 16) | (q(p[1]) << 8) | q(p[2]);
        }
    }
    // Cairo has to be told that pixels were written behind its back, or it may use stale contents.
    cairo_surface_mark_dirty(s);
    return s;
}

std::vector<float> alphaOf(cairo_surface_t* s) {
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const bool a8 = cairo_image_surface_get_format(s) == CAIRO_FORMAT_A8;
    std::vector<float> out(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* row = data + static_cast<std::size_t>(y) * stride;
            // An A8 row has one byte per pixel and an ARGB32 row four, so the row stays a byte
            // pointer until the format is known.
            unsigned a = a8 ? row[x] : (reinterpret_cast<const std::uint32_t*>(row)[x] >> 24);
            out[static_cast<std::size_t>(y) * w + x] = a / 255.f;
        }
    return out;
}

// Source pixels that land outside dst are skipped, so negative or large offsets are allowed.
void over(Image& dst, const Image& src, int dx, int dy, float opacity) {
    for (int y = 0; y < src.h; ++y) {
        int ty = y + dy;
        if (ty < 0 || ty >= dst.h) continue;
        for (int x = 0; x < src.w; ++x) {
            int tx = x + dx;
            if (tx < 0 || tx >= dst.w) continue;
            const float* s = src.at(x, y);
            float a = s[3] * opacity;
            if (a <= 0) continue;
            float* d = dst.at(tx, ty);
            float k = 1 - a;
            // The source colour already contains its alpha, so it is multiplied by opacity alone.
            // Half-transparent white (0.5 in all four channels) over opaque black gives colour 0.5
            // and alpha 0.5 + 1 * 0.5 = 1.
            for (int c = 0; c < 3; ++c) d[c] = s[c] * opacity + d[c] * k;
            d[3] = a + d[3] * k;
        }
    }
}

// The mask is indexed with dst's width, so it must have dst's size. Positive dx and dy move it
// right and down, and pixels it no longer covers are left as they were.
void overMask(Image& dst, const std::vector<float>& mask, Rgb color, float opacity, int dx, int dy) {
    for (int y = 0; y < dst.h; ++y) {
        int sy = y - dy;
        for (int x = 0; x < dst.w; ++x) {
            int sx = x - dx;
            if (sx < 0 || sy < 0 || sx >= dst.w || sy >= dst.h) continue;
            float a = mask[static_cast<std::size_t>(sy) * dst.w + sx] * opacity;
            if (a <= 0) continue;
            float* d = dst.at(x, y);
            float k = 1 - a;
            // Unlike in `over`, the colour is straight here and has to be multiplied by the alpha.
            d[0] = static_cast<float>(color.r) * a + d[0] * k;
            d[1] = static_cast<float>(color.g) * a + d[1] * k;
            d[2] = static_cast<float>(color.b) * a + d[2] * k;
            d[3] = a + d[3] * k;
        }
    }
}

// An odd last row or column is dropped: 5 by 4 becomes 2 by 2. Callers that need the full picture
// must pass even sizes.
Image downscale2(const Image& src) {
    Image out(src.w / 2, src.h / 2);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            float* o = out.at(x, y);
            for (int c = 0; c < 4; ++c)
                o[c] = (src.at(2 * x, 2 * y)[c] + src.at(2 * x + 1, 2 * y)[c] + src.at(2 * x, 2 * y + 1)[c] +
                        src.at(2 * x + 1, 2 * y + 1)[c]) /
                       4.f;
        }
    return out;
}

void blurPlane(std::vector<float>& plane, int w, int h, double sigma) {
    if (sigma <= 0.05) return;
    // Beyond three sigma the weights are negligible. Sigma 1.5 gives radius 5 and 11 weights, so
    // the two passes read 22 values per pixel instead of 121.
    const int r = static_cast<int>(std::ceil(sigma * 3));
    std::vector<float> k(2 * r + 1);
    double sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += k[i + r] = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
    // Weights that sum to 1 leave a flat plane unchanged.
    for (auto& v : k) v = static_cast<float>(v / sum);
    // The horizontal pass writes here because later pixels in the row still need the unblurred
    // values; the vertical pass then writes back to `plane`.
    std::vector<float> tmp(plane.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int i = -r; i <= r; ++i) {
                // Past the edge the border pixel is repeated, so the blur doesn't fade towards the
                // sides.
                int sx = std::clamp(x + i, 0, w - 1);
                acc += k[i + r] * plane[static_cast<std::size_t>(y) * w + sx];
            }
            tmp[static_cast<std::size_t>(y) * w + x] = acc;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int i = -r; i <= r; ++i) {
                int sy = std::clamp(y + i, 0, h - 1);
                acc += k[i + r] * tmp[static_cast<std::size_t>(sy) * w + x];
            }
            plane[static_cast<std::size_t>(y) * w + x] = acc;
        }
}

Rect opaqueBounds(const Image& img, float threshold) {
    int x0 = img.w, y0 = img.h, x1 = -1, y1 = -1;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x)
            if (img.at(x, y)[3] > threshold) {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    // x1 is still -1 when no pixel passed the threshold, and the result is an empty rectangle.
    // Otherwise the ends are inclusive, hence the + 1: columns 2 to 5 have width 4.
    if (x1 < 0) return {};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The rectangle may reach past the image; those pixels keep the transparent zeros of the new
// image, so this can also add a border.
Image crop(const Image& img, Rect r) {
    Image out(r.w, r.h);
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            int sx = x + r.x, sy = y + r.y;
            if (sx < 0 || sy < 0 || sx >= img.w || sy >= img.h) continue;
            std::memcpy(out.at(x, y), img.at(sx, sy), 4 * sizeof(float));
        }
    return out;
}

namespace {

// Closes the file on the way out of writePng, also when it throws.
struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};

unsigned char to8(float v) {
    return static_cast<unsigned char>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
}

}  // namespace

namespace {

// libpng hands back the pointer given to png_set_write_fn, here the string being filled.
void appendBytes(png_structp png, png_bytep data, png_size_t len) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), len);
}

void flushNothing(png_structp) {}

}  // namespace

std::string encodePng(const Image& img) {
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point. The structures are freed before the
    // C++ exception is thrown, since nothing else owns them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png encoding failed");
    }
    png_set_write_fn(png, &bytes, appendBytes, flushNothing);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, img.w, img.h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<unsigned char> row(static_cast<std::size_t>(img.w) * 4);
    for (int y = 0; y < img.h; ++y) {
        for (int x = 0; x < img.w; ++x) {
            const float* p = img.at(x, y);
            unsigned char* o = &row[static_cast<std::size_t>(x) * 4];
            unsigned char a = to8(p[3]);
            // An alpha that rounds to 0 becomes four zero bytes. That avoids dividing by zero and
            // gives invisible pixels the same bytes whatever colour they held.
            if (a == 0) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            // Back to straight colour: 0.25 at alpha 0.5 becomes 0.5 and is stored as 128.
            float inv = 1.f / p[3];
            o[0] = to8(p[0] * inv), o[1] = to8(p[1] * inv), o[2] = to8(p[2] * inv), o[3] = a;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

void writePng(const std::string& path, const Image& img) {
    // Encoding comes before the file is opened, because "wb" empties an existing file and a failed
    // encoding should leave it alone.
    std::string bytes = encodePng(img);
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
        throw std::runtime_error("cannot write " + path);
}

Image readPng(const std::string& path) {
    png_image pi;
    // The simplified libpng API needs a zeroed structure with its version set before the first
    // call.
    std::memset(&pi, 0, sizeof pi);
    pi.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&pi, path.c_str())) throw std::runtime_error("cannot read " + path);
    // Set between the two read calls, this makes libpng convert to four 8-bit channels;
    // PNG_IMAGE_SIZE depends on it too.
    pi.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> buf(PNG_IMAGE_SIZE(pi));
    if (!png_image_finish_read(&pi, nullptr, buf.data(), 0, nullptr))
        throw std::runtime_error("bad png " + path);
    Image img(static_cast<int>(pi.width), static_cast<int>(pi.height));
    for (std::size_t k = 0; k < buf.size() / 4; ++k) {
        float a = buf[k * 4 + 3] / 255.f;
        for (int c = 0; c < 3; ++c) img.px[k * 4 + c] = buf[k * 4 + c] / 255.f * a;
        img.px[k * 4 + 3] = a;
    }
    return img;
}

// Takes six digits with or without the #. In "#F4C563" the top byte F4 is 244, giving red 244 /
// 255 = 0.957.
Rgb parseHex(const std::string& hex) {
    std::string h = hex[0] == '#' ? hex.substr(1) : hex;
    if (h.size() != 6) throw std::runtime_error("bad colour " + hex);
    unsigned v = static_cast<unsigned>(std::stoul(h, nullptr, 16));
    return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}

}  // namespace velmora::content
