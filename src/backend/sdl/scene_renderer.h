// Draws what the engine holds into an SDL renderer: the desk background, the world sprites
// through the orthographic camera, then the UI canvases.
//
// Order: world sprites by sorting order (scene order among equals) with camera-space canvases
// merged in by their sorting order (a canvas above sprites of the same order), then overlay
// canvases in the UI system's draw order.
//
// Pixels: the engine's screen size is the size of the picture in its own pixels; the renderer
// stretches that onto whatever it draws into, so the desktop gives the engine the drawable
// size (one engine pixel per device pixel, high-DPI included) and offscreen targets use the
// engine's size directly. A sprite's rect is in image pixels from the image's top-left corner.
//
// Drawing less: the picture is kept in a texture of the output's size (the frame texture) and
// copied to the screen each frame. A frame redraws only the region where something changed: the
// boxes that changed items covered in the last frame and cover now (items are told apart by their
// drawn keys, platform/drawn_state.h), and within it, clipped to it, every item that touches it,
// in the usual order, over the desk. A changed view (camera, sizes, options) or a changed order of the
// untouched items redraws everything. The picture is the same as drawing everything: the textures are opaque
// and copied unblended, and the pixels inside the clip come from the same draws.
//
// Art that is not there yet: a sprite whose image is missing (no sprite, no image file, or a
// file that does not load) is drawn as a soft paper card in the house style when
// placeholderArt is on, shaped by the sprite's rectangle or the object's collision shapes, so
// nothing the player can touch is invisible. A UI image without a sprite is a plain rectangle
// in its colour, as the UI layer defines it; a button without art becomes a round (or pill)
// paper button.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <SDL.h>

#include "backend/sdl/geometry.h"
#include "backend/sdl/text.h"
#include "platform/engine.h"

namespace velmora {
class Camera;
class SpriteRenderer;
class UISystem;
struct UiDrawItem;
}  // namespace velmora

namespace velmora::sdl {

struct RenderOptions {
    // Missing images are drawn as soft coloured cards (see above).
    bool placeholderArt = true;
    // A camera background other than the default black becomes a warm desk: a vertical
    // gradient from that colour, fine grain and a vignette.
    bool desk = true;
    // The frame texture above (off: everything is drawn every frame).
    bool redrawChangedOnly = true;
};

class SceneRenderer {
public:
    explicit SceneRenderer(SDL_Renderer* r, RenderOptions options = {});
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Draws the scene as it stands; the caller presents (or reads the pixels).
    void draw(Engine& e);

    // What the drawing cost: geometry batches and texture copies sent to SDL, and the pixels they
    // cover (triangle areas, overlaps counted each time), for the last frame and all frames.
    struct DrawStats {
        std::uint64_t drawCalls = 0;
        double pixels = 0;
    };
    const DrawStats& lastFrameStats() const { return last_; }
    const DrawStats& totalStats() const { return total_; }
    std::uint64_t framesDrawn() const { return framesDrawn_; }

    RenderOptions& options() { return options_; }
    SDL_Renderer* renderer() const { return renderer_; }
    // Frees every cached texture (after the renderer lost its targets, or to reload art).
    void clearCaches();
    // Share of the output the last frame redrew, 0 to 1.
    double redrawnShare() const { return redrawnShare_; }

    struct Texture {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
    };
    // Image file as a texture, cached; null texture when it does not load (reported once).
    const Texture& texture(const std::string& path);
    // Loads the images among these not loaded yet, decoding them on worker threads.
    void preload(const std::vector<std::string>& paths);

private:
    struct Frame;
    const Texture& adopt(const std::string& path, SDL_Surface* s, const std::string& error);
    // Output pixels an item's draws covered; empty when min > max.
    struct Box {
        float x0 = 1, y0 = 1, x1 = 0, y1 = 0;
        bool empty() const { return x0 > x1 || y0 > y1; }
        void add(float x, float y);
        void add(const Box& b);
        bool overlaps(const Box& b) const;
    };
    // One item of the frame in drawing order: a world sprite or a UI draw item.
    struct Entry {
        SpriteRenderer* sprite = nullptr;
        const UiDrawItem* ui = nullptr;
        const void* id = nullptr;
        std::uint64_t key = 0;
        Box box;
    };
    struct Drawn {
        std::uint64_t key = 0;
        Box box;
    };
    void drawEntry(const Frame& f, Entry& en);
    // Brings the frame texture up to date; false when targets cannot be used.
    bool updateFrameTexture(const Frame& f, std::uint64_t view);
    bool ensureTarget(SDL_Texture*& t, int w, int h);
    void copyOpaque(const Frame& f, SDL_Texture* t);
    void drawBackground(const Frame& f);
    void drawSprite(const Frame& f, SpriteRenderer& sr);
    void drawPlaceholder(const Frame& f, SpriteRenderer& sr);
    void drawUi(const Frame& f, const UiDrawItem& item);
    void drawImage(const Frame& f, const UiDrawItem& item, const Vec2 c[4]);
    void drawText(const Frame& f, const UiDrawItem& item, const Vec2 c[4]);
    void drawVideo(const Frame& f, const UiDrawItem& item, const Vec2 c[4]);
    SDL_Texture* grainTexture();
    // Sends mesh_ to SDL, counted.
    void submit(SDL_Texture* tex = nullptr);
    void copy(SDL_Texture* tex, const SDL_Rect& dst);

    SDL_Renderer* renderer_;
    RenderOptions options_;
    TextCache text_;
    std::unordered_map<std::string, Texture> textures_;
    // A streaming texture per video frame, refilled when its picture changes.
    struct VideoTexture {
        Texture t;
        std::uint64_t serial = 0;
    };
    std::unordered_map<const void*, VideoTexture> videos_;
    SDL_Texture* grain_ = nullptr;
    std::future<std::vector<std::uint32_t>> grainPixels_;
    Mesh mesh_;
    std::vector<Entry> order_;
    std::unordered_map<const void*, Drawn> drawn_;  // items in the frame texture, by identity
    std::vector<const void*> drawnOrder_;
    std::uint64_t frameView_ = 0;
    bool frameValid_ = false;
    SDL_Texture* frame_ = nullptr;
    bool measuring_ = false;          // submit() only grows box_
    Box* box_ = nullptr;              // the box of the item being drawn or measured
    const SDL_Rect* clip_ = nullptr;  // the region redrawn, null: all
    double redrawnShare_ = 1;
    float nudge_ = 0;  // output pixels down, for draws into a texture (see the constructor)
    DrawStats last_, total_;
    std::uint64_t framesDrawn_ = 0;
};

}  // namespace velmora::sdl
