// Pictures of the scene without a window: the scene renderer on SDL's software renderer,
// drawing into a surface, written as PNG. Deterministic (no GPU, no display, no video driver
// needed), so the same run gives the same bytes.
#pragma once

#include <memory>
#include <string>

#include <SDL.h>

#include "backend/sdl/scene_renderer.h"

namespace velmora::sdl {

class OffscreenRenderer {
public:
    OffscreenRenderer(int width, int height, RenderOptions options = {});
    ~OffscreenRenderer();
    OffscreenRenderer(const OffscreenRenderer&) = delete;
    OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

    bool ok() const { return scene_ != nullptr; }
    const std::string& error() const { return error_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Draws the scene as it stands into the picture.
    void draw(Engine& e);
    // Writes the picture; false with error() set when it cannot.
    bool savePng(const std::string& path);
    SDL_Surface* surface() const { return surface_; }
    SceneRenderer* scene() const { return scene_.get(); }

private:
    int width_, height_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SceneRenderer> scene_;
    std::string error_;
};

// One picture of the scene at the engine's screen size. False (reason in *error) on failure.
bool writeScreenshot(Engine& e, const std::string& path, std::string* error = nullptr);

}  // namespace velmora::sdl
