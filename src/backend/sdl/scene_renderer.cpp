/*
 * Draws the engine's scene and UI through an SDL renderer. Each draw() merges visible sprites and
 * UI items into one back-to-front list, order_, with a key per item, and decodes the images that
 * are still missing. It then either paints everything directly or lets updateFrameTexture()
 * compare the keys with the last picture and repaint only the changed region of a kept texture.
 * Items go through drawEntry() to a drawing method that fills the shared mesh_ and passes it to
 * submit(). submit() reads the members box_, measuring_ and clip_, so whoever sets them must reset
 * them before the next step.
 */
#include "backend/sdl/scene_renderer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <future>
#include <thread>

#include <SDL_image.h>

#include "platform/camera.h"
#include "platform/drawn_state.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/sprite_renderer.h"
#include "platform/ui.h"
#include "platform/video.h"
#include "platform/video_decoder.h"

namespace velmora::sdl {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDesignHeight = 720;  // the house style's measures are given at 1280 x 720

// House palette.
const Color kShadow = rgb(0x5C381F);
const Color kPaperCore = rgb(0xFFFEFA);
const Color kCard = rgb(0xFFFBF4);
const Color kCardBorder = rgb(0xDFC7A6);
const Color kButton = rgb(0xFFF9F1);
const Color kButtonLip = rgb(0xE7CFAF);
const Color kPieceColours[] = {rgb(0xF2705F), rgb(0x4DB3A6), rgb(0xF4C563), rgb(0xA9CBEA),
                               rgb(0xD9573F), rgb(0x3A9A8E), rgb(0xE3A948)};
// Bottom of the desk gradient relative to its top (#EACFAE over #F6E7D2).
const Color kDeskFalloff{234.0f / 246.0f, 207.0f / 231.0f, 174.0f / 210.0f, 1};

// White stands for "no tint chosen", which lets placeholders use their house colour. The margin
// admits 254/255 (0.996) but not 253/255 (0.992).
bool isWhite(Color c) {
    return c.r > 0.995f && c.g > 0.995f && c.b > 0.995f;
}
// Black counts as a background nobody set, whatever its alpha; drawBackground() then leaves out
// the desk.
bool isDefaultBackground(Color c) {
    return c.r <= 0 && c.g <= 0 && c.b <= 0;
}

// Scales the alpha the colour already has, where withAlpha() replaces it: a shadow of 0.20 on a
// half transparent item becomes 0.10.
Color fade(Color c, float alpha) {
    return withAlpha(c, c.a * alpha);
}

// FNV-1a, 32 bits. Unlike std::hash its result is fixed, so a name keeps its placeholder colour
// across runs and platforms.
std::uint32_t hashName(const std::string& s) {
    std::uint32_t h = 2166136261u;
    for (unsigned char ch : s) h = (h ^ ch) * 16777619u;
    return h;
}

// The cast to unsigned char is needed because std::tolower is undefined for negative char values,
// which UTF-8 bytes can be.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Small deterministic generator for the desk grain.
struct Rng {
    // The xorshift state must not be zero: shifts and xors of zero give zero forever.
    std::uint32_t s;
    std::uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // Uses 24 bits, as many as a float holds exactly. Both ends, 0 and 1, can occur.
    float unit() { return static_cast<float>(next() & 0xFFFFFF) / static_cast<float>(0xFFFFFF); }
};

// The filled part of an image in its own rectangle ([0, 1]^2, y up), as a fan: the first point
// is the hub. Linear fills give their four corners.
std::vector<Vec2> fillShape(const Image& img) {
    float f = img.fillAmount();
    int origin = img.fillOrigin;
    switch (img.fillMethod) {
        case FillMethod::Horizontal: {
            // Origin 1 anchors the fill at the right edge, other values at the left: with f = 0.25
            // it spans 0.75 to 1 or 0 to 0.25.
            float a0 = origin == 1 ? 1 - f : 0, a1 = origin == 1 ? 1 : f;
            return {{a0, 0}, {a1, 0}, {a1, 1}, {a0, 1}};
        }
        case FillMethod::Vertical: {
            // The same vertically: origin 1 hangs the fill from the top, other values let it rise
            // from the bottom.
            float b0 = origin == 1 ? 1 - f : 0, b1 = origin == 1 ? 1 : f;
            return {{0, b0}, {1, b0}, {1, b1}, {0, b1}};
        }
        default:
            break;
    }
    Vec2 hub;
    float sweepDeg = 360, cwStart = 0;  // clockwise start, degrees, y up
    switch (img.fillMethod) {
        case FillMethod::Radial90: {
            // Hubs run bottom-left, top-left, top-right, bottom-right. Each start angle is the
            // square's edge from which a clockwise quarter turn crosses the inside: from the
            // bottom-left hub, 90 degrees (up) down to 0 (right). The mask keeps odd origins
            // inside the table.
            static constexpr Vec2 hubs[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            static constexpr float starts[] = {90, 0, -90, 180};
            hub = hubs[origin & 3];
            cwStart = starts[origin & 3];
            sweepDeg = 90;
            break;
        }
        case FillMethod::Radial180: {
            // Hubs are the middles of the bottom, left, top and right edges. The half turn again
            // passes through the square: from the bottom hub it goes from 180 over 90 to 0.
            static constexpr Vec2 hubs[] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};
            static constexpr float starts[] = {180, 90, 0, -90};
            hub = hubs[origin & 3];
            cwStart = starts[origin & 3];
            sweepDeg = 180;
            break;
        }
        default: {
            static constexpr float starts[] = {-90, 180, 90, 0};
            hub = {0.5f, 0.5f};
            cwStart = starts[origin & 3];
            sweepDeg = 360;
            break;
        }
    }
    bool full360 = sweepDeg == 360;
    // Counter-clockwise partial turns begin at the far edge of the same sector: Radial90 at the
    // bottom-left starts at 90 - 90 = 0 and turns up. A full turn has no far edge, so both
    // directions start on the same ray.
    float start = img.fillClockwise || full360 ? cwStart : cwStart - sweepDeg;
    float dir = img.fillClockwise ? -1.0f : 1.0f;
    float sweep = sweepDeg * f;
    // Steps of at most 4 degrees: half of a full turn is 180 / 4 = 45 steps. The minimum of one
    // avoids dividing by zero below for an empty fill, which then yields a triangle without area.
    int steps = std::max(1, static_cast<int>(std::ceil(sweep / 4.0f)));
    std::vector<Vec2> out{hub};
    for (int k = 0; k <= steps; ++k) {
        float a = (start + dir * sweep * static_cast<float>(k) / static_cast<float>(steps)) * kPi / 180;
        Vec2 d{std::cos(a), std::sin(a)};
        // Where the ray from the hub leaves the unit square.
        float t = 1e9f;
        // The nearest of the sides the ray is heading for wins. The thresholds leave out sides it
        // runs parallel to, where the division would blow up. From the centre at 45 degrees both
        // limits are 0.5 / 0.707, which lands on the corner (1, 1).
        if (d.x > 1e-6f) t = std::min(t, (1 - hub.x) / d.x);
        if (d.x < -1e-6f) t = std::min(t, -hub.x / d.x);
        if (d.y > 1e-6f) t = std::min(t, (1 - hub.y) / d.y);
        if (d.y < -1e-6f) t = std::min(t, -hub.y / d.y);
        out.push_back(hub + d * t);
    }
    return out;
}

// Must stay a multiple of the lattice cells used below (128 and 32), or the wrapped lattice would
// no longer meet itself at the tile's edge.
constexpr int kSize = 512;  // the grain tile

// The grain tile's pixels (ARGB): the same every time, so it can be made on another thread.
std::vector<std::uint32_t> grainPixels() {
    // The seed is fixed, and the picture also depends on the order of the draws: broad lattice,
    // middle lattice, then one value per pixel. Adding a draw in between changes the pixels after
    // it.
    Rng rng{0x9E3779B9u};
    // Mottling: smooth value noise on wrapping lattices (two octaves), so the tile repeats
    // without seams.
    auto octave = [&rng](int cell) {
        int n = kSize / cell;
        std::vector<float> lattice(static_cast<std::size_t>(n * n));
        for (float& v : lattice) v = rng.unit() * 2 - 1;
        // The returned sampler owns a copy of its lattice, so it outlives this call; it no longer
        // touches the generator.
        return [lattice, n, cell](int x, int y) {
            auto smooth = [](float t) { return t * t * (3 - 2 * t); };
            // The modulo closes the lattice into a ring: at x = 511 with cell 128, cx is 3 and its
            // right neighbour 4 wraps to column 0, the value the next tile starts with.
            auto at = [&](int i, int j) { return lattice[static_cast<std::size_t>((j % n) * n + (i % n))]; };
            int cx = x / cell, cy = y / cell;
            float tx = smooth(static_cast<float>(x % cell) / static_cast<float>(cell));
            float ty = smooth(static_cast<float>(y % cell) / static_cast<float>(cell));
            return lerp(lerp(at(cx, cy), at(cx + 1, cy), tx), lerp(at(cx, cy + 1), at(cx + 1, cy + 1), tx),
                        ty);
        };
    };
    auto broad = octave(128), mid = octave(32);
    std::vector<std::uint32_t> px(kSize * kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Multiplied by its own size below, the speck keeps its sign but shrinks when small,
            // so strong specks stay rare.
            float speck = rng.unit() * 2 - 1;
            // Fine speckles read as paper fibres, the slow layers as the desk's mottling.
            float n = 0.012f * broad(x, y) + 0.007f * mid(x, y) + 0.02f * speck * std::fabs(speck);
            // The weights add up to 0.039, so alpha reaches 0.039 * 255 * 2 = 19 at most and the
            // cap is just a guard for larger weights. The sign of n selects a dark or a light
            // overlay.
            auto alpha = static_cast<std::uint32_t>(std::min(255.0f, std::fabs(n) * 255 * 2.0f));
            std::uint32_t rgbv = n < 0 ? 0x5C381Fu : 0xFFFFF4u;
            px[static_cast<std::size_t>(y * kSize + x)] = (alpha << 24) | rgbv;
        }
    }
    return px;
}

}  // namespace

// Measures of one draw() call, passed down to the drawing methods. It holds references to the
// engine's camera and UI and must not be kept beyond that call. World and UI have separate scales
// because each reports its own screen size.
struct SceneRenderer::Frame {
    Engine& engine;
    Camera& camera;
    UISystem& ui;
    float outW, outH;
    Vec2 world;  // output pixels per engine screen pixel, world drawing
    Vec2 uiScale;
    // At an output height of 1080 this is 1.5, so an 18 pixel radius of the design becomes 27.
    float s;  // output pixels per design pixel

    Vec2 toOut(Vec2 enginePx) const { return {enginePx.x * world.x, enginePx.y * world.y}; }
    Vec2 worldToOut(Vec2 w) const { return toOut(camera.worldToScreen(w)); }
};

// The renderer is borrowed: it is not destroyed here and must outlive this object. The background
// job touches no member and no SDL call; its future waits for it on destruction, so the thread
// cannot outlast the object.
SceneRenderer::SceneRenderer(SDL_Renderer* r, RenderOptions options)
    : renderer_(r), options_(options), text_(r) {
    // Made while the rest of start-up runs; the first desk waits for it.
    if (options_.desk) grainPixels_ = std::async(std::launch::async, grainPixels);
    // OpenGL draws into a texture upside down, so an edge exactly on a pixel centre falls the
    // other way of the fill rule than on the screen. A flat shape (one colour, no texture) then
    // moves by one sub-pixel step down, which puts its edges where the screen has them and
    // changes nothing inside; shaded shapes fade out at their edges, where a tie does not show.
    SDL_RendererInfo info{};
    // If the query fails, nudge_ keeps its initial value.
    if (SDL_GetRendererInfo(r, &info) == 0 && !(info.flags & SDL_RENDERER_SOFTWARE)) nudge_ = 1.0f / 256;
}

// Has to run while the renderer still exists: SDL frees a renderer's textures together with it,
// which would leave the pointers here dangling.
SceneRenderer::~SceneRenderer() {
    clearCaches();
}

// Drops what was made from the renderer and what is remembered about the last picture. References
// from texture() become invalid. With frameValid_ false the next draw repaints in full; the grain
// is then computed again, as its future can be read just once.
void SceneRenderer::clearCaches() {
    for (auto& [path, t] : textures_)
        if (t.texture) SDL_DestroyTexture(t.texture);
    textures_.clear();
    for (auto& [frame, v] : videos_)
        if (v.t.texture) SDL_DestroyTexture(v.t.texture);
    videos_.clear();
    text_.clear();
    if (grain_) SDL_DestroyTexture(grain_);
    grain_ = nullptr;
    if (frame_) SDL_DestroyTexture(frame_);
    frame_ = nullptr;
    frameValid_ = false;
    drawn_.clear();
    drawnOrder_.clear();
}

// A failed load is cached too, with a null texture, so a missing file is tried and logged once
// until clearCaches(). Callers must check the texture member.
const SceneRenderer::Texture& SceneRenderer::texture(const std::string& path) {
    auto it = textures_.find(path);
    if (it != textures_.end()) return it->second;
    SDL_Surface* s = IMG_Load(path.c_str());
    return adopt(path, s, s ? std::string() : IMG_GetError());
}

// Takes over the surface and frees it. It uses the renderer, so it belongs on the renderer's
// thread. The path must not be in textures_ yet: emplace would keep the old entry and the new
// texture would have no owner.
const SceneRenderer::Texture& SceneRenderer::adopt(const std::string& path, SDL_Surface* s,
                                                   const std::string& error) {
    Texture t;
    if (s) {
        t.texture = blendedTexture(renderer_, s);
        t.width = s->w;
        t.height = s->h;
        SDL_FreeSurface(s);
    }
    // Two failures end here: no surface, where the decoder's message was passed in, and a surface
    // SDL could not turn into a texture, where SDL's own error counts.
    if (!t.texture) log::warn("render: cannot load image " + path + ": " + (s ? SDL_GetError() : error));
    return textures_.emplace(path, t).first->second;
}

// Loads the paths that are neither cached nor empty, each once even if listed several times. When
// fewer than two remain, nothing is loaded here and texture() does it on first use.
void SceneRenderer::preload(const std::vector<std::string>& paths) {
    std::vector<std::string> missing;
    for (const std::string& p : paths)
        if (!p.empty() && !textures_.count(p) &&
            std::find(missing.begin(), missing.end(), p) == missing.end())
            missing.push_back(p);
    if (missing.size() < 2) return;  // one image: no thread pays for itself
    // Decoding is most of an image's cost and needs no renderer: worker threads decode, this
    // thread makes the textures (SDL renderers are single-threaded).
    IMG_Init(IMG_INIT_PNG);
    // One slot per image. A worker writes only to the slots it has claimed, so the vectors need no
    // lock, but they must not be resized while threads run.
    std::vector<SDL_Surface*> surfaces(missing.size(), nullptr);
    std::vector<std::string> errors(missing.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // The atomic increment gives each index to exactly one thread; a thread stops once its
        // number is past the end.
        for (std::size_t i; (i = next++) < missing.size();) {
            surfaces[i] = IMG_Load(missing[i].c_str());
            // SDL keeps its error text per thread, so it has to be fetched here in the worker, not
            // after the join.
            if (!surfaces[i]) errors[i] = IMG_GetError();
        }
    };
    // This thread decodes as well, hence the minus ones. Ten images on eight cores give min(9, 3,
    // 7) = 3 helpers; a single core gives none. hardware_concurrency() may return 0, and without
    // the max the unsigned subtraction would wrap around.
    const std::size_t helpers =
        std::min<std::size_t>({missing.size() - 1, 3, std::max(1u, std::thread::hardware_concurrency()) - 1});
    std::vector<std::thread> pool;
    for (std::size_t i = 0; i < helpers; ++i) pool.emplace_back(work);
    work();
    // The workers use this function's locals by reference, so they must be finished before the
    // results are read or the function returns.
    for (std::thread& t : pool) t.join();
    for (std::size_t i = 0; i < missing.size(); ++i) adopt(missing[i], surfaces[i], errors[i]);
}

// ---------------------------------------------------------------- the frame

void SceneRenderer::draw(Engine& e) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    // Without an output area nothing is drawn, and the counters and the kept picture stay as they
    // are.
    if (w <= 0 || h <= 0) return;
    Camera& cam = e.camera();
    UISystem& ui = e.ui();
    Vec2 uiSize = ui.screenSize();
    Frame f{e,
            cam,
            ui,
            static_cast<float>(w),
            static_cast<float>(h),
            {static_cast<float>(w) / static_cast<float>(cam.screenWidth()),
             static_cast<float>(h) / static_cast<float>(cam.screenHeight())},
            {uiSize.x > 0 ? static_cast<float>(w) / uiSize.x : 1,
             uiSize.y > 0 ? static_cast<float>(h) / uiSize.y : 1},
            static_cast<float>(h) / kDesignHeight};

    // last_ counts this draw alone; it is added to total_ at the end.
    last_ = {};
    ++framesDrawn_;
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);

    // World sprites, and sprites waiting for their art when placeholders are on.
    std::vector<SpriteRenderer*> sprites;
    // Gathers sprites that could show something. A renderer without a sprite is kept only for
    // placeholders, which can take their shape from a collider.
    e.scene().forEach([&](GameObject& o) {
        if (!o.activeInHierarchy()) return;
        for (auto& c : o.components())
            if (auto* r = dynamic_cast<SpriteRenderer*>(c.get()))
                if (r->enabled() && r->color().a > 0 && (r->sprite() || options_.placeholderArt))
                    sprites.push_back(r);
    });
    // The stable sort keeps scene order among equal sorting orders, so which of two overlapping
    // sprites lies on top is well defined.
    std::stable_sort(sprites.begin(), sprites.end(), [](const SpriteRenderer* a, const SpriteRenderer* b) {
        return a->sortingOrder() < b->sortingOrder();
    });

    // order_ stores pointers into this vector, so it must not change until the drawing is done,
    // and the pointers mean nothing after this call.
    std::vector<UiDrawItem> items = ui.drawList();
    std::vector<const UiDrawItem*> cameraItems, overlayItems;
    for (auto& it : items) (it.overlay ? overlayItems : cameraItems).push_back(&it);

    order_.clear();
    std::size_t ci = 0;
    auto addUi = [&](const UiDrawItem* it) {
        order_.push_back({nullptr, it, it->graphic, drawnKey(ui, *it), {}});
    };
    // Merges two sorted lists, so camera items have to arrive in ascending sortingOrder. The
    // comparison is strict: a UI item of order 5 comes after a sprite of order 5 and before one of
    // order 6.
    for (SpriteRenderer* sr : sprites) {
        while (ci < cameraItems.size() && cameraItems[ci]->sortingOrder < sr->sortingOrder())
            addUi(cameraItems[ci++]);
        order_.push_back({sr, nullptr, sr, drawnKey(*sr), {}});
    }
    while (ci < cameraItems.size()) addUi(cameraItems[ci++]);
    // Overlay items follow everything else, whatever their order value.
    for (const UiDrawItem* it : overlayItems) addUi(it);

    // The images this frame needs and has not loaded yet, decoded side by side.
    std::vector<std::string> images;
    // The list may name an image twice; preload() drops repeats.
    for (const Entry& en : order_) {
        const Sprite* sp = en.sprite ? en.sprite->sprite().get() : nullptr;
        if (en.ui)
            if (const auto* img = dynamic_cast<const Image*>(en.ui->graphic)) sp = img->sprite.get();
        if (sp && !sp->imagePath.empty() && !textures_.count(sp->imagePath)) images.push_back(sp->imagePath);
    }
    preload(images);

    // The view: what every item's pixels depend on besides the item itself.
    std::uint64_t view = drawnViewKey(e);
    // Output size and options are mixed into the key, because a change in any of them makes the
    // whole kept picture stale. The two options take separate bits so that they cannot cancel out.
    for (std::uint64_t v : {static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h),
                            static_cast<std::uint64_t>(options_.desk) | (options_.placeholderArt ? 2u : 0u)})
        view = (view ^ v) * 1099511628211ull;

    if (!options_.redrawChangedOnly || !SDL_RenderTargetSupported(renderer_) ||
        !updateFrameTexture(f, view)) {
        // Direct drawing bypasses the kept texture, which no longer matches what was shown and
        // must be repainted in full before its next use.
        frameValid_ = false;
        redrawnShare_ = 1;
        drawBackground(f);
        for (Entry& en : order_) drawEntry(f, en);
    }

    SDL_RenderSetClipRect(renderer_, nullptr);
    text_.endFrame();
    total_.drawCalls += last_.drawCalls;
    total_.pixels += last_.pixels;
}

// The first point replaces the corners of an empty box; merging with them would stretch the box to
// a place where nothing was drawn.
void SceneRenderer::Box::add(float x, float y) {
    if (empty()) {
        x0 = x1 = x;
        y0 = y1 = y;
        return;
    }
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
}

// An empty box is skipped since its corners are not real points. For others two opposite corners
// suffice.
void SceneRenderer::Box::add(const Box& b) {
    if (b.empty()) return;
    add(b.x0, b.y0);
    add(b.x1, b.y1);
}

// Boxes that only touch count as overlapping, which costs a redraw at worst. An empty box overlaps
// nothing.
bool SceneRenderer::Box::overlaps(const Box& b) const {
    return !empty() && !b.empty() && x0 <= b.x1 && b.x0 <= x1 && y0 <= b.y1 && b.y0 <= y1;
}

// Points box_ at the entry so that submit() records how far its geometry reaches. The old box is
// dropped first, as the item may have moved. Resetting box_ afterwards keeps background meshes out
// of an item's box.
void SceneRenderer::drawEntry(const Frame& f, Entry& en) {
    en.box = {};
    box_ = &en.box;
    if (en.sprite)
        drawSprite(f, *en.sprite);
    else if (en.ui)
        drawUi(f, *en.ui);
    box_ = nullptr;
}

// Makes t a render target of exactly this size and keeps it if it fits already. A new texture has
// no usable content; a size change also changes the view key, which forces the full repaint. On
// failure t is null.
bool SceneRenderer::ensureTarget(SDL_Texture*& t, int w, int h) {
    int tw = 0, th = 0;
    if (t && SDL_QueryTexture(t, nullptr, nullptr, &tw, &th) == 0 && tw == w && th == h) return true;
    if (t) SDL_DestroyTexture(t);
    // Opaque like the screen, so blending onto it gives the screen's pixels.
    t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!t) return false;
    // The copy to the screen replaces pixels without mixing, and at equal size nearest sampling
    // passes them on unaltered.
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    return true;
}

void SceneRenderer::copyOpaque(const Frame& f, SDL_Texture* t) {
    SDL_RenderCopy(renderer_, t, nullptr, nullptr);
    ++last_.drawCalls;
    last_.pixels += clip_ ? static_cast<double>(clip_->w) * clip_->h : static_cast<double>(f.outW) * f.outH;
}

// Brings the kept texture up to date and copies it to the output. It first compares keys to find
// the dirty box, then repaints that box in the texture, then remembers keys, boxes and order.
// False means the texture could not be used and the caller has to draw directly.
bool SceneRenderer::updateFrameTexture(const Frame& f, std::uint64_t view) {
    const int w = static_cast<int>(f.outW), h = static_cast<int>(f.outH);
    // Null selects the screen. Each switch starts without a clip, so none is carried over from the
    // previous target.
    auto into = [&](SDL_Texture* t) {
        if (SDL_SetRenderTarget(renderer_, t) != 0) return false;
        SDL_RenderSetClipRect(renderer_, nullptr);
        return true;
    };
    if (!ensureTarget(frame_, w, h)) return false;

    // What changed since the frame texture was drawn: boxes of changed, new and gone items, old
    // and new; the untouched items must keep their order.
    bool full = !frameValid_ || frameView_ != view;
    Box dirty;
    // Ids of unchanged items in their present order, to be compared with the order of the last
    // picture.
    std::vector<const void*> kept;
    if (!full) {
        std::unordered_map<const void*, bool> seen;
        for (Entry& en : order_) {
            // An item with the same key keeps its recorded box and needs no geometry now.
            auto it = drawn_.find(en.id);
            seen[en.id] = true;
            if (it != drawn_.end() && it->second.key == en.key) {
                en.box = it->second.box;
                kept.push_back(en.id);
                continue;
            }
            // The old place must be repainted so the item vanishes there, and the new one so it
            // appears. Measuring runs the normal drawing code, but submit() stops after growing
            // the box, so no mesh is drawn.
            if (it != drawn_.end()) dirty.add(it->second.box);
            measuring_ = true;
            drawEntry(f, en);
            measuring_ = false;
            dirty.add(en.box);
        }
        // Walks the old order alongside the kept ids. Old A B C with B gone and kept A C: A
        // matches, B adds its box, C matches. With kept C A, A is not next yet still kept, so the
        // stacking changed and all is repainted. Changed items are passed over, as their boxes are
        // dirty already.
        std::size_t k = 0;
        for (const void* id : drawnOrder_) {
            if (!seen.count(id)) {
                dirty.add(drawn_[id].box);
                continue;
            }
            if (k < kept.size() && kept[k] == id)
                ++k;
            else if (std::find(kept.begin(), kept.end(), id) != kept.end())
                full = true;  // reordered
        }
    }

    SDL_Rect clip{0, 0, w, h};
    if (!full) {
        if (dirty.empty()) {
            // Nothing visible changed: the picture stands.
            redrawnShare_ = 0;
            copyOpaque(f, frame_);
            // drawn_ can stay: an item that changed without covering any area keeps its old key
            // and is merely measured again next time.
            drawnOrder_.clear();
            for (const Entry& en : order_) drawnOrder_.push_back(en.id);
            return true;
        }
        // One pixel more on each side: linear filtering and soft edges reach past the geometry.
        const int x0 = std::max(0, static_cast<int>(std::floor(dirty.x0)) - 1);
        // Rounding goes outwards before the extra pixel: a range of 10.4 to 20.2 becomes 9 to 22.
        // The result is cut to the output.
        const int y0 = std::max(0, static_cast<int>(std::floor(dirty.y0)) - 1);
        const int x1 = std::min(w, static_cast<int>(std::ceil(dirty.x1)) + 1);
        const int y1 = std::min(h, static_cast<int>(std::ceil(dirty.y1)) + 1);
        // A dirty box wholly outside the output would give a negative size; it becomes zero.
        clip = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    }
    if (!into(frame_)) return false;
    if (!full) {
        // clip_ points to a local variable, so it has to be null again before this function
        // returns. It also tells drawBackground(), copy(), drawUi() and submit() to keep to the
        // region.
        clip_ = &clip;
        SDL_RenderSetClipRect(renderer_, clip_);
    }
    drawBackground(f);
    // The background has just covered the region, so unchanged items that reach into it must be
    // painted again too, in list order.
    Box region;
    region.add(static_cast<float>(clip.x), static_cast<float>(clip.y));
    region.add(static_cast<float>(clip.x + clip.w), static_cast<float>(clip.y + clip.h));
    for (Entry& en : order_)
        if (full || en.box.overlaps(region)) drawEntry(f, en);
    // The clip has to go before the copy, which transfers the whole picture and not just the
    // repainted part.
    clip_ = nullptr;
    SDL_RenderSetClipRect(renderer_, nullptr);
    into(nullptr);
    copyOpaque(f, frame_);

    // 1 for a full repaint, as the clip is then the whole output; a 128 x 72 region of 1280 x 720
    // gives 0.01.
    redrawnShare_ = static_cast<double>(clip.w) * clip.h / (static_cast<double>(w) * h);
    frameValid_ = true;
    frameView_ = view;
    // Rebuilding from order_ also forgets the items that are gone.
    drawn_.clear();
    drawnOrder_.clear();
    for (const Entry& en : order_) {
        drawn_[en.id] = {en.key, en.box};
        drawnOrder_.push_back(en.id);
    }
    return true;
}

// Sends mesh_ to SDL; a null texture means plain vertex colours. mesh_ is left filled, so each
// builder clears it before adding. The box grows first because measuring ends right after it, and
// because the nudge should not count as movement of the item.
void SceneRenderer::submit(SDL_Texture* tex) {
    if (mesh_.empty()) return;
    if (box_) mesh_.growBox(box_->x0, box_->y0, box_->x1, box_->y1);
    if (measuring_) return;
    // The shift applies only while drawing into a texture, since direct output does not have the
    // flipped fill rule.
    if (nudge_ != 0 && !tex && mesh_.singleColour() && SDL_GetRenderTarget(renderer_))
        mesh_.translate(0, nudge_);
    mesh_.draw(renderer_, tex);
    ++last_.drawCalls;
    // Pixels filled: the triangles' area, at most the share of their box inside the clip.
    float x0 = 1, y0 = 1, x1 = 0, y1 = 0;
    // Starting from an inverted box (1 above 0) means "empty", so the first vertex sets it.
    mesh_.growBox(x0, y0, x1, y1);
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    const SDL_Rect all{0, 0, ow, oh};
    const SDL_Rect& c = clip_ ? *clip_ : all;
    const double bw = std::min<double>(x1, c.x + c.w) - std::max<double>(x0, c.x);
    const double bh = std::min<double>(y1, c.y + c.h) - std::max<double>(y0, c.y);
    // An estimate for the statistics: a mesh of area 5000 whose box shows just 20 x 20 pixels
    // inside the clip counts 400.
    last_.pixels += bw > 0 && bh > 0 ? std::min(mesh_.area(), bw * bh) : 0.0;
}

// Copies a whole texture to dst. The full rectangle is passed even if partly clipped, so the scale
// stays the same and SDL's clip trims it; the intersection serves the early exit and the pixel
// count. box_ is not grown, so this suits the background, not items.
void SceneRenderer::copy(SDL_Texture* tex, const SDL_Rect& dst) {
    SDL_Rect shown = dst;
    if (clip_ && !SDL_IntersectRect(&dst, clip_, &shown)) return;  // nothing of it is redrawn
    SDL_RenderCopy(renderer_, tex, nullptr, &dst);
    ++last_.drawCalls;
    last_.pixels += static_cast<double>(shown.w) * shown.h;
}

// ---------------------------------------------------------------- background

SDL_Texture* SceneRenderer::grainTexture() {
    // The first call may wait for the background job. get() empties the future, so after
    // clearCaches() the pixels are computed on this thread. If the texture cannot be made, the
    // result is null and the desk goes without grain.
    if (grain_) return grain_;
    std::vector<std::uint32_t> px = grainPixels_.valid() ? grainPixels_.get() : grainPixels();
    grain_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kSize, kSize);
    if (grain_) {
        SDL_UpdateTexture(grain_, nullptr, px.data(), kSize * 4);
        SDL_SetTextureBlendMode(grain_, SDL_BLENDMODE_BLEND);
    }
    return grain_;
}

void SceneRenderer::drawBackground(const Frame& f) {
    // Painted opaque whatever the colour's alpha, since the output must not show what was there
    // before.
    Color bg = f.camera.backgroundColor();
    SDL_Color c = toSdl(withAlpha(bg, 1));
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
    if (clip_) {
        // A clear ignores the clip; the region alone is filled instead.
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_RenderFillRect(renderer_, clip_);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    } else {
        SDL_RenderClear(renderer_);
    }
    if (!options_.desk || isDefaultBackground(bg)) return;

    // Gradient from the camera colour at the top to a deeper tone at the bottom.
    Color bottom{bg.r * kDeskFalloff.r, bg.g * kDeskFalloff.g, bg.b * kDeskFalloff.b, 1};
    mesh_.clear();
    // Spans the full output even when only a region is repainted; otherwise the gradient would be
    // squeezed into the region and not match the pixels around it. The vertex colours do the
    // blending.
    int a = mesh_.add({0, 0}, withAlpha(bg, 1)), b = mesh_.add({f.outW, 0}, withAlpha(bg, 1));
    int cc = mesh_.add({f.outW, f.outH}, bottom), d = mesh_.add({0, f.outH}, bottom);
    mesh_.triangle(a, b, cc);
    mesh_.triangle(a, cc, d);
    submit();

    if (SDL_Texture* g = grainTexture()) {
        // Grain grows with the picture: 768 pixels per tile at height 1080. The floor of 128
        // applies below a height of 180 and limits the number of copies.
        int tile = std::max(128, static_cast<int>(std::lround(512 * f.s)));
        for (int y = 0; y < static_cast<int>(f.outH); y += tile)
            for (int x = 0; x < static_cast<int>(f.outW); x += tile) {
                copy(g, SDL_Rect{x, y, tile, tile});
            }
    }

    // Vignette: clear in the middle, a warm shade towards the corners.
    mesh_.clear();
    // Both rings are ellipses around the centre. A corner lies inside the outer one, as (0.5 /
    // 0.80)^2 + (0.5 / 0.85)^2 = 0.74 is below 1, so the shade covers the corners without reaching
    // its full 0.13 there.
    Vec2 centre{f.outW * 0.5f, f.outH * 0.5f};
    Outline inner, outer;
    for (int i = 0; i < 48; ++i) {
        float t = 2 * kPi * static_cast<float>(i) / 48.0f;
        Vec2 dir{std::cos(t), std::sin(t)};
        inner.push_back(centre + Vec2{dir.x * f.outW * 0.40f, dir.y * f.outH * 0.38f});
        outer.push_back(centre + Vec2{dir.x * f.outW * 0.80f, dir.y * f.outH * 0.85f});
    }
    mesh_.ring(inner, outer, withAlpha(kShadow, 0), withAlpha(kShadow, 0.13f));
    submit();
}

// ---------------------------------------------------------------- world sprites

void SceneRenderer::drawSprite(const Frame& f, SpriteRenderer& sr) {
    const Sprite* sp = sr.sprite().get();
    const Texture* t = sp && !sp->imagePath.empty() ? &texture(sp->imagePath) : nullptr;
    // No sprite, no path and a failed load are treated alike: a placeholder if enabled, else
    // nothing.
    if (!t || !t->texture) {
        if (options_.placeholderArt) drawPlaceholder(f, sr);
        return;
    }
    Vec2 wc[4];
    sr.worldCorners(wc);
    Vec2 p[4];
    for (int i = 0; i < 4; ++i) p[i] = f.worldToOut(wc[i]);
    float tw = static_cast<float>(t->width), th = static_cast<float>(t->height);
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    // A sprite may be a part of a larger image; a rectangle without size means all of it. With
    // rectX 64 and rectW 64 in an image 256 wide, u runs from 0.25 to 0.5.
    if (sp->rectW > 0 && sp->rectH > 0) {
        u0 = static_cast<float>(sp->rectX) / tw;
        v0 = static_cast<float>(sp->rectY) / th;
        u1 = static_cast<float>(sp->rectX + sp->rectW) / tw;
        v1 = static_cast<float>(sp->rectY + sp->rectH) / th;
    }
    // Swapping texture coordinates mirrors the picture and leaves the corners, and so the measured
    // box, alone.
    if (sr.flipX()) std::swap(u0, u1);
    if (sr.flipY()) std::swap(v0, v1);
    // Corners run bottom-left, bottom-right, top-right, top-left; image rows run downwards.
    Vec2 uv[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
    mesh_.clear();
    mesh_.quad(p, uv, sr.color());
    submit(t->texture);
}

void SceneRenderer::drawPlaceholder(const Frame& f, SpriteRenderer& sr) {
    GameObject* o = sr.gameObject();
    std::vector<Outline> parts;
    bool circle = false;
    auto addLocal = [&](const std::vector<Vec2>& local, Vec2 offset) {
        Outline out;
        for (Vec2 p : local) out.push_back(f.worldToOut(o->transformPoint(p + offset)));
        // Outlines that come back empty are dropped, so the styles below can rely on usable parts.
        out = normalizedConvex(out);
        if (!out.empty()) parts.push_back(std::move(out));
    };
    if (sr.sprite()) {
        Aabb2 b = sr.localBounds();
        addLocal({b.min, {b.max.x, b.min.y}, b.max, {b.min.x, b.max.y}}, {});
    } else if (auto* poly = o->getComponent<PolygonCollider2D>()) {
        for (auto& part : poly->convexParts()) addLocal(part, poly->offset());
    } else if (auto* box = o->getComponent<BoxCollider2D>()) {
        Vec2 h = box->size() * 0.5f;
        addLocal({{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}}, box->offset());
    } else if (auto* cir = o->getComponent<CircleCollider2D>()) {
        // The larger scale factor is used so the shape stays a circle under uneven scaling: radius
        // 0.5 at scale (2, -3) gives 1.5 world units before the conversion to pixels.
        Vec3 ls = o->lossyScale();
        float r =
            cir->radius() * std::max(std::fabs(ls.x), std::fabs(ls.y)) * f.camera.pixelsPerUnit() * f.world.y;
        parts.push_back(circleOutline(f.worldToOut(o->transformPoint(cir->offset())), r, 48));
        circle = true;
    }
    if (parts.empty()) return;

    Color tint = sr.color();
    float alpha = tint.a;
    float s = f.s;
    // Names are matched without regard to case, and "frame" is tested first, so a name such as
    // "btn_frame" gets the card style.
    std::string name = lower(o->name());
    mesh_.clear();
    if (name.find("frame") != std::string::npos) {
        // The frame card: cream paper, a fine border and an inner mat line.
        float r = 18 * s;
        // Each layer is finished for all parts before the next begins; done part by part, the
        // shadow of one would fall on the face of its neighbour.
        for (auto& p : parts) shadow(mesh_, p, r, {0, 9 * s}, 26 * s, fade(withAlpha(kShadow, 0.20f), alpha));
        for (auto& p : parts)
            shadow(mesh_, p, r, {0, 1.5f * s}, 3 * s, fade(withAlpha(kShadow, 0.14f), alpha));
        Color card = isWhite(tint) ? kCard : tint;
        for (auto& p : parts) fillSoft(mesh_, p, r, fade(kCardBorder, alpha));
        for (auto& p : parts) fillSoft(mesh_, p, r, withAlpha(card, alpha), -2 * s);
        for (auto& p : parts) fillSoft(mesh_, p, r - 8 * s, fade(rgb(0xEFE2D0), alpha), -20 * s);
        for (auto& p : parts) fillSoft(mesh_, p, r - 8 * s, fade(rgb(0xFFFDF8), alpha), -21.5f * s);
    } else if (circle || name.rfind("btn", 0) == 0) {
        // A round paper button with its lip.
        float r = 48 * s;
        Color face = isWhite(tint) ? kButton : tint;
        for (auto& p : parts) shadow(mesh_, p, r, {0, 7 * s}, 14 * s, fade(withAlpha(kShadow, 0.22f), alpha));
        for (auto& p : parts) {
            // The lip is the same outline moved down (output y grows downwards), so only a rim
            // shows below the face painted over it.
            Outline lip = p;
            for (Vec2& v : lip) v.y += 5 * s;
            fillSoft(mesh_, lip, r, fade(kButtonLip, alpha));
        }
        for (auto& p : parts) fillSoft(mesh_, p, r, withAlpha(face, alpha));
    } else {
        // A loose paper piece: warm shadow, white torn core, colour on top, a faint edge shade.
        Color colour = isWhite(tint) ? kPieceColours[hashName(o->name()) % std::size(kPieceColours)] : tint;
        colour.a = alpha;
        float r = 9 * s;
        for (auto& p : parts)
            shadow(mesh_, p, r, {3 * s, 7 * s}, 13 * s, fade(withAlpha(kShadow, 0.26f), alpha));
        for (auto& p : parts)
            shadow(mesh_, p, r, {0.8f * s, 1.6f * s}, 2.8f * s, fade(withAlpha(kShadow, 0.2f), alpha));
        for (auto& p : parts) fillSoft(mesh_, p, r, withAlpha(kPaperCore, alpha), 4 * s);
        bool single = parts.size() == 1;
        for (auto& p : parts) {
            if (single) {
                fillSoft(mesh_, p, r, colour);
                // The shade runs from clear at 4 design pixels inside to its darkest at the edge.
                Outline in = roundedOutline(p, r, -4 * s), edge = roundedOutline(p, r, 0);
                Color dark = withAlpha(mix(colour, kShadow, 0.35f), 0.22f * alpha);
                mesh_.ring(in, edge, withAlpha(dark, 0), dark);
            } else {
                // Touching parts: no fringe, or the seams would show.
                mesh_.fillConvex(roundedOutline(p, r, 0.3f), colour);
            }
        }
    }
    // All layers are in one mesh; the order in which they were added is what stacks them.
    submit();
}

// ---------------------------------------------------------------- UI

void SceneRenderer::drawUi(const Frame& f, const UiDrawItem& item) {
    // Corners come in the UI's screen units and run bottom-left, bottom-right, top-right,
    // top-left, as the drawing methods expect.
    Vec2 c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = {item.corners[static_cast<std::size_t>(i)].x * f.uiScale.x,
                item.corners[static_cast<std::size_t>(i)].y * f.uiScale.y};
    if (item.clip) {
        float x0 = std::floor(item.clip->min.x * f.uiScale.x),
              y0 = std::floor(item.clip->min.y * f.uiScale.y);
        float x1 = std::ceil(item.clip->max.x * f.uiScale.x), y1 = std::ceil(item.clip->max.y * f.uiScale.y);
        SDL_Rect r{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                   static_cast<int>(y1 - y0)};
        // An item's own clip replaces the renderer's, so it is cut to the region being repainted
        // first. Without this the item would paint over pixels outside the region a second time.
        if (clip_ && !SDL_IntersectRect(&r, clip_, &r)) return;
        if (r.w <= 0 || r.h <= 0) return;
        SDL_RenderSetClipRect(renderer_, &r);
    }
    // These type tests are what make the static casts in the three methods valid.
    if (dynamic_cast<const Image*>(item.graphic))
        drawImage(f, item, c);
    else if (dynamic_cast<const Text*>(item.graphic))
        drawText(f, item, c);
    else if (dynamic_cast<const VideoFrame*>(item.graphic))
        drawVideo(f, item, c);
    // Goes back to the region's clip, or to none when clip_ is null; items after this one depend
    // on it.
    if (item.clip) SDL_RenderSetClipRect(renderer_, clip_);
}

void SceneRenderer::drawImage(const Frame& f, const UiDrawItem& item, const Vec2 c[4]) {
    const auto& img = static_cast<const Image&>(*item.graphic);
    Color col = img.color();
    if (col.a <= 0) return;
    const Sprite* sp = img.sprite.get();
    const Texture* t = sp && !sp->imagePath.empty() ? &texture(sp->imagePath) : nullptr;
    bool textured = t && t->texture;
    // Working along the rectangle's edges instead of x and y keeps rotated items correct.
    Vec2 ex = c[1] - c[0], ey = c[3] - c[0];  // along the rectangle's own x and y (up)
    float w = ex.length(), h = ey.length();
    if (w < 0.5f || h < 0.5f) return;

    // A sprite whose image is missing shows nothing unless placeholders are on.
    if (sp && !textured && !options_.placeholderArt) return;
    // Filled images skip the card and button look and go on to the partial shape below, so a
    // progress bar still shows its amount. So does an image with neither sprite nor button, which
    // is a plain coloured area.
    if (!textured && options_.placeholderArt && img.type != ImageType::Filled) {
        bool button = img.gameObject()->getComponent<Button>() != nullptr;
        if (sp || button) {
            Outline rect = normalizedConvex({c[0], c[1], c[2], c[3]});
            float s = f.s;
            mesh_.clear();
            if (button) {
                // Nearly square buttons become round: 100 x 90 differs by 10, within 15, and gives
                // a circle, while 100 x 80 keeps its rectangle.
                Outline shape = std::fabs(w - h) <= 0.15f * std::max(w, h)
                                    ? circleOutline((c[0] + c[2]) * 0.5f, std::min(w, h) * 0.5f, 48)
                                    : rect;
                float r = std::min(w, h) * 0.5f;
                Color face = isWhite(col) ? kButton : col;
                shadow(mesh_, shape, r, {0, 7 * s}, 14 * s, withAlpha(kShadow, 0.22f * col.a));
                Outline lip = shape;
                for (Vec2& v : lip) v.y += 5 * s;
                fillSoft(mesh_, lip, r, withAlpha(kButtonLip, col.a));
                fillSoft(mesh_, shape, r, withAlpha(face, col.a));
            } else {
                float r = std::min(22 * s, std::min(w, h) * 0.25f);
                Color face = isWhite(col) ? kCard : col;
                shadow(mesh_, rect, r, {0, 6 * s}, 16 * s, withAlpha(kShadow, 0.2f * col.a));
                fillSoft(mesh_, rect, r, withAlpha(kCardBorder, col.a));
                fillSoft(mesh_, rect, r, withAlpha(face, col.a), -1.5f * s);
            }
            submit();
            return;
        }
    }

    // The quad inside the rectangle, in its [0, 1]^2 parameters: the whole rectangle, or the
    // sprite's proportions centred in it.
    float qa0 = 0, qb0 = 0, qa1 = 1, qb1 = 1;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (textured) {
        float tw = static_cast<float>(t->width), th = static_cast<float>(t->height);
        float pw = tw, ph = th;
        if (sp->rectW > 0 && sp->rectH > 0) {
            u0 = static_cast<float>(sp->rectX) / tw;
            v0 = static_cast<float>(sp->rectY) / th;
            u1 = static_cast<float>(sp->rectX + sp->rectW) / tw;
            v1 = static_cast<float>(sp->rectY + sp->rectH) / th;
            pw = static_cast<float>(sp->rectW);
            ph = static_cast<float>(sp->rectH);
        }
        if (img.preserveAspect && pw > 0 && ph > 0) {
            float spriteAspect = pw / ph, rectAspect = w / h;
            // The rectangle is wider than the sprite, so the width shrinks: a square sprite in 200
            // x 100 has k = 1 / 2 and covers 0.25 to 0.75. The other branch does the same with the
            // height.
            if (rectAspect > spriteAspect) {
                float k = spriteAspect / rectAspect;
                qa0 = 0.5f - k * 0.5f;
                qa1 = 0.5f + k * 0.5f;
            } else {
                float k = rectAspect / spriteAspect;
                qb0 = 0.5f - k * 0.5f;
                qb1 = 0.5f + k * 0.5f;
            }
        }
    }
    // The fill is cut in the unit square first and then mapped into the fitted quad, so a half
    // fill is half of the visible sprite, not of the rectangle.
    std::vector<Vec2> shape =
        img.type == ImageType::Filled ? fillShape(img) : std::vector<Vec2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    if (shape.size() < 3) return;
    mesh_.clear();
    int base = -1;
    for (Vec2 q : shape) {
        float a = lerp(qa0, qa1, q.x), b = lerp(qb0, qb1, q.y);
        Vec2 p = c[0] + ex * a + ey * b;
        // v runs from v1 to v0 because the shape's y points up while image rows run down.
        Vec2 uv{lerp(u0, u1, q.x), lerp(v1, v0, q.y)};
        int i = mesh_.add(p, col, uv);
        if (base < 0) base = i;
    }
    // A fan around the first point, which is why fillShape() puts the hub first. Four points give
    // the triangles 0 1 2 and 0 2 3.
    for (int i = 1; i + 1 < static_cast<int>(shape.size()); ++i) mesh_.triangle(base, base + i, base + i + 1);
    submit(textured ? t->texture : nullptr);
}

void SceneRenderer::drawVideo(const Frame&, const UiDrawItem& item, const Vec2 c[4]) {
    const auto& frame = static_cast<const VideoFrame&>(*item.graphic);
    const VideoPicture* p = frame.picture().get();
    if (!p || p->width <= 0 || p->height <= 0 || frame.color().a <= 0) return;
    // One texture per video graphic, keyed by its address and kept until clearCaches().
    VideoTexture& v = videos_[&frame];
    // A streaming texture has a fixed size, so a picture of another size needs a new one.
    if (!v.t.texture || v.t.width != p->width || v.t.height != p->height) {
        if (v.t.texture) SDL_DestroyTexture(v.t.texture);
        v.t = {SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, p->width,
                                 p->height),
               p->width, p->height};
        // Zero stands for "nothing uploaded", which makes the comparison below fill the new
        // texture; a picture's serial therefore has to differ from 0.
        v.serial = 0;
        if (!v.t.texture) return;
    }
    // The upload is skipped while the same picture stays on show. Rows are expected to be packed,
    // width * 4 bytes each.
    if (v.serial != frame.serial()) {
        SDL_UpdateTexture(v.t.texture, nullptr, p->rgba.data(), p->width * 4);
        v.serial = frame.serial();
    }
    Vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    Vec2 q[4] = {c[0], c[1], c[2], c[3]};
    mesh_.clear();
    mesh_.quad(q, uv, frame.color());
    submit(v.t.texture);
}

void SceneRenderer::drawText(const Frame& f, const UiDrawItem& item, const Vec2 c[4]) {
    const auto& txt = static_cast<const Text&>(*item.graphic);
    Color col = txt.color();
    if (col.a <= 0 || txt.text.empty()) return;
    // Corner 3 is the top-left, so this edge points down the rectangle, the way text lines run.
    Vec2 ex = c[1] - c[0], down = c[0] - c[3];
    float w = ex.length(), h = down.length();
    if (w < 1 || h < 1) return;
    float scale = f.ui.scaleFactor(*txt.gameObject()) * f.uiScale.y;
    // The font is rendered at its final pixel size, so the quad needs no scaling: size 24 at scale
    // 1.5 asks for 36. The minimum of 1 covers tiny scales.
    int px = std::max(1, static_cast<int>(std::lround(static_cast<float>(txt.fontSize) * scale)));
    int anchor = static_cast<int>(txt.alignment);
    // Alignments are numbered row by row, three to a row: 5 gives column 2 and row 1, right and
    // middle.
    int colIdx = anchor % 3, row = anchor / 3;
    const TextCache::Rendered* r =
        text_.render(txt.text, txt.font, px, txt.fontStyle, static_cast<int>(std::floor(w)), colIdx);
    if (!r) return;
    float tw = static_cast<float>(r->width), th = static_cast<float>(r->height);
    // Text larger than its rectangle is not shrunk: 140 pixels centred in 100 start at -20 and
    // stick out equally on both sides.
    float x0 = colIdx == 0 ? 0 : colIdx == 1 ? (w - tw) * 0.5f : w - tw;
    float y0 = row == 0 ? 0 : row == 1 ? (h - th) * 0.5f : h - th;
    // Dividing by the lengths gives steps of one pixel along the edges, so the text turns with its
    // rectangle.
    Vec2 ux = ex / w, uy = down / h;  // unit steps right and down in the rectangle
    Vec2 top = c[3];
    auto at = [&](float x, float y) { return top + ux * x + uy * y; };
    Vec2 p[4] = {at(x0, y0 + th), at(x0 + tw, y0 + th), at(x0 + tw, y0), at(x0, y0)};
    Vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    mesh_.clear();
    mesh_.quad(p, uv, col);
    submit(r->texture);
}

}  // namespace velmora::sdl
