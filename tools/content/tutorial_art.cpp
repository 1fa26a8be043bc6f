/*
 * Turns world points and sizes into sprites by drawing shapes on a Cairo surface, copying them
 * into an Image and laying a blurred copy of their alpha underneath as shadow or glow. Both kinds
 * of arrow only choose a start, a control point and a tip; one shared routine does the rest,
 * including the flip from world y (up) to canvas y (down). Canvases are larger than the shapes,
 * because a stroke or blur that crosses the edge is cut off.
 */
#include "tutorial_art.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <cairo.h>

namespace velmora::content {

namespace {

const Rgb kCoral = parseHex("#F2705F");
const Rgb kCoralDark = parseHex("#D9573F");
const Rgb kPaper = parseHex("#FFFEFA");
const Rgb kShadow = parseHex("#5C381F");
const Rgb kButter = parseHex("#F4C563");

void source(cairo_t* cr, Rgb c, double a = 1) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, a);
}

// Draws with `draw` (device pixels, y down) on a w x h canvas and lays a soft warm shadow
// under the result.
Image withShadow(int w, int h, const std::function<void(cairo_t*)>& draw, double sigma, double dy,
                 float opacity) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    draw(cr);
    cairo_destroy(cr);
    Image art = fromSurface(s);
    cairo_surface_destroy(s);
    std::vector<float> a(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = art.px[i * 4 + 3];
    blurPlane(a, w, h, sigma);
    Image out(w, h);
    // The shadow goes down first, so it cannot tint the art. Its offset is rounded to whole
    // pixels: 0.04 units at 60 pixels per unit is 2.4 and becomes 2.
    overMask(out, a, kShadow, opacity, 0, static_cast<int>(std::lround(dy)));
    over(out, art, 0, 0);
    return out;
}

// Only leaves a closed triangle as the current path; the caller strokes or fills it. `dir` must
// have length 1, since it scales the head: the base lies `size` behind the tip and is 1.24 times
// `size` wide.
void arrowHead(cairo_t* cr, Vec2 tip, Vec2 dir, double size) {
    Vec2 back = tip - dir * size, side = dir.perp() * (size * 0.62);
    Vec2 a = back + side, b = back - side;
    cairo_new_path(cr);
    cairo_move_to(cr, tip.x, tip.y);
    cairo_line_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_close_path(cr);
}

SpriteImage drawArrow(const std::string& name, Vec2 a, Vec2 c, Vec2 b, double ppu, Vec2& position) {
    // A quadratic curve stays inside the triangle of its three points, so their box holds the
    // whole stem. The margin leaves room for line width, head and shadow.
    Box box;
    for (Vec2 p : {a, b, c}) box.add(p);
    const double margin = 0.5;
    const double x0 = std::floor((box.minX - margin) * ppu), y1 = std::ceil((box.maxY + margin) * ppu);
    const int w = static_cast<int>(std::ceil((box.maxX + margin) * ppu) - x0);
    const int h = static_cast<int>(y1 - std::floor((box.minY - margin) * ppu));
    auto px = [&](Vec2 p) { return Vec2{p.x * ppu - x0, y1 - p.y * ppu}; };
    Vec2 pa = px(a), pc = px(c), pb = px(b);
    // End direction of the quadratic curve, for the head.
    Vec2 dir = (pb - pc).normalized();
    const double head = 0.42 * ppu;
    // The stem ends inside the head, so its round cap does not stick out past the tip.
    Vec2 stem = pb - dir * (head * 0.7);
    auto curve = [&](cairo_t* cr) {
        cairo_new_path(cr);
        cairo_move_to(cr, pa.x, pa.y);
        // Cairo draws cubic curves; control points two thirds of the way from each end to `pc`
        // give the same quadratic curve.
        Vec2 c1 = pa + (pc - pa) * (2.0 / 3), c2 = stem + (pc - stem) * (2.0 / 3);
        cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, stem.x, stem.y);
    };
    SpriteImage out;
    out.name = name;
    out.pixelsPerUnit = ppu;
    out.image = withShadow(
        w, h,
        [&](cairo_t* cr) {
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            curve(cr);
            source(cr, kPaper);
            cairo_set_line_width(cr, 0.27 * ppu);
            cairo_stroke(cr);
            arrowHead(cr, pb, dir, head);
            cairo_set_line_width(cr, 0.12 * ppu);
            cairo_stroke_preserve(cr);
            cairo_fill(cr);
            curve(cr);
            source(cr, kCoral);
            cairo_set_line_width(cr, 0.13 * ppu);
            // Round caps lengthen each dash by the line width. At 100 pixels per unit the 16 pixel
            // gap loses 13 and shows as 3.
            double dash[] = {0.26 * ppu, 0.16 * ppu};
            cairo_set_dash(cr, dash, 2, 0);
            cairo_stroke(cr);
            // Back to solid lines, or the outline of the head below would be dashed too.
            cairo_set_dash(cr, nullptr, 0, 0);
            arrowHead(cr, pb - dir * (0.04 * ppu), dir, head * 0.8);
            source(cr, kCoral);
            cairo_fill_preserve(cr);
            source(cr, kCoralDark, 0.5);
            cairo_set_line_width(cr, 0.02 * ppu);
            cairo_stroke(cr);
        },
        0.06 * ppu, 0.04 * ppu, 0.25f);
    position = {(x0 + w / 2.0) / ppu, (y1 - h / 2.0) / ppu};
    return out;
}

}  // namespace

SpriteImage arrowSprite(const std::string& name, Vec2 from, Vec2 to, double ppu, Vec2& position) {
    Vec2 d = to - from;
    double len = d.length();
    Vec2 u = d / std::max(len, 1e-6);
    // The gaps at both ends shrink with the distance, so short arrows keep half their length: 10
    // units leave 1.1 and 0.7 free, 2 units leave 0.6 and 0.4.
    Vec2 a = from + u * std::min(1.1, 0.3 * len);
    Vec2 b = to - u * std::min(0.7, 0.2 * len);
    // Bow the arrow upwards, like a throw.
    Vec2 side = u.perp();
    if (side.y < 0) side = side * -1.0;
    // The curve reaches only half as far out as its control point, so the bow is 0.11 of the
    // chord.
    Vec2 c = (a + b) / 2 + side * (0.22 * (b - a).length());
    return drawArrow(name, a, c, b, ppu, position);
}

SpriteImage pointerSprite(const std::string& name, Vec2 at, double ppu, Vec2& position) {
    Vec2 b = at + Vec2{0, 0.75}, a = at + Vec2{-0.35, 2.1};
    // The control point lies almost straight above the tip, so the head points down although the
    // tail starts to the left.
    Vec2 c = (a + b) / 2 + Vec2{0.2, 0};
    return drawArrow(name, a, c, b, ppu, position);
}

SpriteImage frameDecoration(const std::string& name, Vec2 frameSize, double ppu) {
    const double glow = 0.45;
    const int w = static_cast<int>(std::lround((frameSize.x + 2 * glow) * ppu));
    const int h = static_cast<int>(std::lround((frameSize.y + 2 * glow) * ppu));
    // A warm glow around the frame, then a dashed stitch line inside its edge.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    auto rounded = [&](double x, double y, double rw, double rh, double r) {
        cairo_new_path(cr);
        cairo_arc(cr, x + rw - r, y + r, r, -M_PI / 2, 0);
        cairo_arc(cr, x + rw - r, y + rh - r, r, 0, M_PI / 2);
        cairo_arc(cr, x + r, y + rh - r, r, M_PI / 2, M_PI);
        cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    };
    const double g = glow * ppu;
    rounded(g, g, frameSize.x * ppu, frameSize.y * ppu, 0.25 * ppu);
    source(cr, kButter);
    cairo_set_line_width(cr, 0.16 * ppu);
    cairo_stroke(cr);
    cairo_destroy(cr);
    Image ring = fromSurface(s);
    cairo_surface_destroy(s);
    std::vector<float> a(static_cast<std::size_t>(w) * h);
    // Only the alpha of the ring is used: the sharp ring itself never reaches the result, just its
    // blur.
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = ring.px[i * 4 + 3];
    blurPlane(a, w, h, 0.14 * ppu);
    Image out(w, h);
    overMask(out, a, kButter, 0.9f);

    s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // `rounded` captures `cr` by reference, so from here on it draws on this second surface.
    cr = cairo_create(s);
    const double inset = 0.22 * ppu;
    rounded(g + inset, g + inset, frameSize.x * ppu - 2 * inset, frameSize.y * ppu - 2 * inset, 0.18 * ppu);
    source(cr, kCoral, 0.75);
    cairo_set_line_width(cr, 0.05 * ppu);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    double dash[] = {0.16 * ppu, 0.12 * ppu};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_stroke(cr);
    cairo_destroy(cr);
    over(out, fromSurface(s), 0, 0);
    cairo_surface_destroy(s);

    SpriteImage img;
    img.name = name;
    img.image = std::move(out);
    img.pixelsPerUnit = ppu;
    return img;
}

SpriteImage bubbleSprite(const std::string& name, int w, int h) {
    const int pad = 14;
    // The image is larger than the card asked for: 300 x 80 gives 328 x 108, with the padding
    // holding the shadow.
    const int W = w + 2 * pad, H = h + 2 * pad;
    SpriteImage img;
    img.name = name;
    img.image = withShadow(
        W, H,
        [&](cairo_t* cr) {
            const double r = h / 2.0, x = pad, y = pad;
            cairo_new_path(cr);
            cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, M_PI / 2);
            cairo_arc(cr, x + r, y + r, r, M_PI / 2, 3 * M_PI / 2);
            cairo_close_path(cr);
            source(cr, parseHex("#FFFBF4"));
            cairo_fill_preserve(cr);
            source(cr, parseHex("#DFC7A6"));
            cairo_set_line_width(cr, 2.5);
            cairo_stroke(cr);
        },
        5, 4, 0.22f);
    return img;
}

}  // namespace velmora::content
