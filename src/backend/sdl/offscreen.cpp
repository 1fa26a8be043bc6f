/*
 * Draws the engine's scene without a window, by a software renderer into a surface in memory, and
 * saves that as a PNG. The constructor builds surface, renderer and scene in that order and stops
 * at the first failure with error_ set. writeScreenshot() runs the whole sequence once at the
 * camera's screen size.
 */
#include "backend/sdl/offscreen.h"

#include <SDL_image.h>

#include "platform/camera.h"

namespace velmora::sdl {

OffscreenRenderer::OffscreenRenderer(int width, int height, RenderOptions options)
    : width_(std::max(1, width)), height_(std::max(1, height)) {
    // No alpha channel: the screen is opaque, and integer blending would otherwise wear the
    // destination alpha down a little with every layer.
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_RGB888);
    if (!surface_) {
        error_ = std::string("cannot create a picture surface: ") + SDL_GetError();
        return;
    }
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) {
        error_ = std::string("cannot create the software renderer: ") + SDL_GetError();
        return;
    }
    scene_ = std::make_unique<SceneRenderer>(renderer_, options);
}

OffscreenRenderer::~OffscreenRenderer() {
    scene_.reset();  // its textures belong to the renderer
    // The renderer draws into the surface, so it goes first.
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

void OffscreenRenderer::draw(Engine& e) {
    // A failed constructor leaves scene_ null, which makes drawing a no-op.
    if (!scene_) return;
    scene_->draw(e);
    // SDL may queue draw commands; flushing puts them into the surface before savePng() reads it.
    SDL_RenderFlush(renderer_);
}

bool OffscreenRenderer::savePng(const std::string& path) {
    if (!surface_) return false;
    if (IMG_SavePNG(surface_, path.c_str()) != 0) {
        error_ = "cannot write " + path + ": " + IMG_GetError();
        return false;
    }
    return true;
}

bool writeScreenshot(Engine& e, const std::string& path, std::string* error) {
    OffscreenRenderer r(e.camera().screenWidth(), e.camera().screenHeight());
    bool good = r.ok();
    if (good) {
        r.draw(e);
        good = r.savePng(path);
    }
    if (!good && error) *error = r.error();
    return good;
}

}  // namespace velmora::sdl
