/*
 * Paints built levels into images with cairo: one level on a mock game screen, a grid of finished
 * pictures, and a sheet for a chapter that embeds the single-level view. World positions pass
 * through one mapping to a 1280x720 canvas, and sprites are scaled from their own resolution to
 * it. Painting order is the layering, so backgrounds and shadows come before what lies on them.
 * The levels must still hold their images, since pieces, sprites and result pixels are read here.
 */
#include "preview.h"

#include <algorithm>
#include <cmath>

#include <cairo.h>

namespace velmora::content {

namespace {

constexpr double kPx = 72;  // screen pixels per world unit at 1280x720

// The world origin is the canvas centre and world y points up, while cairo's y points down: (1, 1)
// lands at (712, 288).
Vec2 screen(Vec2 w) {
    return {640 + w.x * kPx, 360 - w.y * kPx};
}

void rgb(cairo_t* cr, const char* hex, double a = 1) {
    Rgb c = parseHex(hex);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, a);
}

void roundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Clears any path left over, as the first arc would otherwise be joined to its end. The
    // straight edges need no calls of their own, because cairo_arc draws a line from the current
    // point to where the arc starts.
    cairo_new_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Draws a sprite image with its pivot at world point `at`, turned by `angle` degrees.
void drawSprite(cairo_t* cr, const SpriteImage& s, Vec2 at, double angle) {
    cairo_surface_t* surf = toSurface(s.image);
    Vec2 p = screen(at);
    // A sprite made at 144 pixels per unit is drawn at half size, so sprites of differing
    // resolution keep their world size.
    double scale = kPx / s.pixelsPerUnit;
    cairo_save(cr);
    cairo_translate(cr, p.x, p.y);
    // Negated because a positive cairo angle turns clockwise on a canvas with y down, while world
    // angles run counter-clockwise.
    cairo_rotate(cr, -angle * M_PI / 180);
    cairo_scale(cr, scale, scale);
    // The last transform applies first to the image: its pivot moves to the origin, and then
    // scaling and turning happen about it. pivotY counts from the bottom, so 0.25 of a 100 pixel
    // high image lies 75 pixels below its top.
    cairo_translate(cr, -s.pivotX * s.image.w, -(1 - s.pivotY) * s.image.h);
    cairo_set_source_surface(cr, surf, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(surf);
}

void text(cairo_t* cr, const std::string& s, double cx, double cy, double size, const char* hex,
          bool heading) {
    cairo_select_font_face(cr, heading ? "Comfortaa" : "Quicksand", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    rgb(cr, hex);
    // Centres the inked box, not the pen advance. With width 80 and x_bearing 2 around cx 640 the
    // pen starts at 598 and the ink covers 600 to 680.
    cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
    cairo_show_text(cr, s.c_str());
}

void button(cairo_t* cr, double x, double y, const char* label) {
    cairo_new_path(cr);
    // A darker disc 5 pixels lower shows as a rim under the button. The second arc needs no new
    // path, because cairo_fill clears the current one.
    cairo_arc(cr, x, y + 5, 48, 0, 2 * M_PI);
    rgb(cr, "#E7CFAF");
    cairo_fill(cr);
    cairo_arc(cr, x, y, 48, 0, 2 * M_PI);
    rgb(cr, "#FFF9F1");
    cairo_fill(cr);
    text(cr, label, x, y + 70, 17, "#9A7B62", false);
}

}  // namespace

Image previewLevel(const ChapterConfig& chapter, const BuiltLevel& lv, bool solved) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 720);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* desk = cairo_pattern_create_linear(0, 0, 0, 720);
    Rgb a = parseHex("#F6E7D2"), b = parseHex("#EACFAE");
    cairo_pattern_add_color_stop_rgb(desk, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(desk, 1, b.r, b.g, b.b);
    cairo_set_source(cr, desk);
    cairo_paint(cr);
    cairo_pattern_destroy(desk);

    // The frame card.
    Vec2 fc = screen(chapter.frameCenter);
    double fw = chapter.frameSize.x * kPx, fh = chapter.frameSize.y * kPx;
    // The card's shadow, the same shape 9 pixels lower, has to be painted before the card.
    roundRect(cr, fc.x - fw / 2, fc.y - fh / 2 + 9, fw, fh, 18);
    rgb(cr, "#5C381F", 0.12);
    cairo_fill(cr);
    roundRect(cr, fc.x - fw / 2, fc.y - fh / 2, fw, fh, 18);
    rgb(cr, "#FFFBF4");
    // Keeps the path so that the border can be stroked along the same outline.
    cairo_fill_preserve(cr);
    rgb(cr, "#DFC7A6");
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    roundRect(cr, fc.x - fw / 2 + 20, fc.y - fh / 2 + 20, fw - 40, fh - 40, 10);
    rgb(cr, "#EFE2CF");
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);

    // Controls (stand-ins): keyword plate, progress bar, tool buttons.
    roundRect(cr, 640 - 260 - 100, 30, 200, 64, 8);
    rgb(cr, "#F2705F");
    cairo_fill(cr);
    text(cr, lv.illustration.keyword, 640 - 260, 62, 34, "#FFFEFA", true);
    // Position and width come from world units plus a margin of 10 pixels at each end, giving x
    // 778.32 and width 277.04.
    roundRect(cr, 640 + 2.06 * kPx - 10, 360 - 3.9 * kPx - 14, 3.57 * kPx + 20, 28, 14);
    rgb(cr, "#FFF9F1");
    cairo_fill(cr);
    const double bx[] = {852, 964, 1076, 1188};
    const char* labels[] = {"Hint", "Rotate", "Layer", "Reset"};
    for (int i = 0; i < 4; ++i) button(cr, bx[i], 600, labels[i]);

    if (lv.cfg.hasTutorial && !solved)
        drawSprite(cr, frameDecoration("frame", chapter.frameSize, chapter.pixelsPerUnit / 2),
                   chapter.frameCenter, 0);

    // Sorts pointers, as the level is const and a copy would duplicate the pieces. Low z is
    // painted first and covered by higher z; the stable sort keeps the list order among equal z.
    std::vector<const BuiltPiece*> order;
    for (auto& p : lv.pieces) order.push_back(&p);
    std::stable_sort(order.begin(), order.end(),
                     [](const BuiltPiece* x, const BuiltPiece* y) { return x->part->z < y->part->z; });
    for (const BuiltPiece* p : order) {
        // Pieces and sprites are linked by name alone and the result is dereferenced unchecked, so
        // each part's name must occur among the sprites.
        auto it = std::find_if(lv.sprites.begin(), lv.sprites.end(),
                               [&](const SpriteImage& sp) { return sp.name == p->part->name; });
        // A solved piece sits upright on its marker; otherwise it lies at its start position with
        // its start angle.
        drawSprite(cr, *it, solved ? p->marker : p->start, solved ? 0 : p->angle);
    }
    if (lv.cfg.hasTutorial && !solved && !lv.steps.empty()) {
        // Only the first tutorial step is shown, painted after the pieces so that it lies on top.
        const BuiltStep& st = lv.steps[0];
        auto it = std::find_if(lv.sprites.begin(), lv.sprites.end(),
                               [&](const SpriteImage& sp) { return sp.name == st.sprite; });
        drawSprite(cr, *it, st.position, 0);
        Vec2 c = screen({chapter.frameCenter.x, kStepTextY});
        // The radius is half the height of 62, which makes the ends full half circles.
        roundRect(cr, c.x - 300, c.y - 31, 600, 62, 31);
        rgb(cr, "#FFFBF4");
        cairo_fill_preserve(cr);
        rgb(cr, "#DFC7A6");
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
        text(cr, st.text, c.x, c.y, 28, "#5E3F2D", false);
    }
    cairo_destroy(cr);
    // The pixels must be taken before the surface is destroyed.
    Image out = fromSurface(s);
    cairo_surface_destroy(s);
    return out;
}

Image previewResults(const std::vector<const BuiltLevel*>& levels) {
    const int cols = 6, cell = 210;
    // Rounds up, so 13 levels take 3 rows.
    const int rows = static_cast<int>((levels.size() + cols - 1) / cols);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cols * cell, rows * cell);
    cairo_t* cr = cairo_create(s);
    rgb(cr, "#F6E7D2");
    cairo_paint(cr);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        int cx = static_cast<int>(i % cols) * cell, cy = static_cast<int>(i / cols) * cell;
        roundRect(cr, cx + 8, cy + 8, cell - 16, cell - 16, 10);
        rgb(cr, "#FFFBF4");
        cairo_fill(cr);
        const Image& r = levels[i]->result;
        // The smaller ratio keeps the proportions and fits both ways: a 420x300 picture has 180 by
        // 166 pixels of room and is scaled by about 0.43, set by its width.
        double scale = std::min((cell - 30.0) / r.w, (cell - 44.0) / r.h);
        cairo_surface_t* rs = toSurface(r);
        cairo_save(cr);
        // Centred in a band from 10 to 190 pixels below the cell's top. The picture is at most 166
        // high, so it ends by 183, above the caption centred at 190.
        cairo_translate(cr, cx + (cell - r.w * scale) / 2, cy + 10 + (cell - 30 - r.h * scale) / 2);
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, rs, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(rs);
        text(cr, levels[i]->cfg.picture + " " + levels[i]->illustration.keyword, cx + cell / 2.0,
             cy + cell - 20, 14, "#9A7B62", false);
    }
    cairo_destroy(cr);
    Image out = fromSurface(s);
    cairo_surface_destroy(s);
    return out;
}

Image contactSheet(const ChapterConfig& chapter, const std::vector<const BuiltLevel*>& levels) {
    const int cols = 3, startW = 384, startH = 216, pic = 216, pad = 14, caption = 30;
    // A cell is 642 by 274 pixels: both pictures with three pads across, and picture, caption and
    // two pads down.
    const int cellW = startW + pic + 3 * pad, cellH = startH + caption + 2 * pad, head = 70;
    const int rows = std::max(1, static_cast<int>((levels.size() + cols - 1) / cols));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cols * cellW, head + rows * cellH);
    cairo_t* cr = cairo_create(s);
    rgb(cr, "#F6E7D2");
    cairo_paint(cr);
    std::string title = "Chapter " + std::to_string(chapter.chapter);
    if (!chapter.theme.empty()) title += ": " + chapter.theme;
    title += " (" + std::to_string(levels.size()) + " levels)";
    text(cr, title, cols * cellW / 2.0, head / 2.0, 30, "#5E3F2D", true);
    auto paint = [&](const Image& img, double x, double y, double w, double h) {
        // Fits the image into the box without distortion and centres it, leaving the spare room
        // equal on both sides.
        double scale = std::min(w / img.w, h / img.h);
        cairo_surface_t* is = toSurface(img);
        cairo_save(cr);
        cairo_translate(cr, x + (w - img.w * scale) / 2, y + (h - img.h * scale) / 2);
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, is, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(is);
    };
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const BuiltLevel& lv = *levels[i];
        // Level 4 is in column 1 of row 1, at x 642 and y 344, below the 70 pixel title band.
        const double x = static_cast<double>(i % cols) * cellW,
                     y = head + static_cast<double>(i / cols) * cellH;
        roundRect(cr, x + pad / 2.0, y + pad / 2.0, cellW - pad, cellH - pad, 10);
        rgb(cr, "#FFFBF4");
        cairo_fill(cr);
        // The start view is rendered at full size and shrunk to 0.3, which fills 384x216 exactly.
        paint(previewLevel(chapter, lv, false), x + pad, y + pad, startW, startH);
        paint(lv.result, x + 2 * pad + startW, y + pad, pic, startH);
        // A bundle folder's level is not in the game until its bundle is fetched: the sheet says so.
        const bool bundled = templateFile(lv.cfg.path).rfind("Bundles/", 0) == 0;
        text(cr,
             lv.cfg.path + (bundled ? " (bundle)" : "") + "   " + lv.cfg.picture + "   " +
                 lv.illustration.keyword + "   " + std::to_string(lv.pieces.size()) + " pieces",
             x + cellW / 2.0, y + pad + startH + caption / 2.0 + 2, 16, "#9A7B62", false);
    }
    cairo_destroy(cr);
    Image out = fromSurface(s);
    cairo_surface_destroy(s);
    return out;
}

}  // namespace velmora::content
