// Reading back the PNGs the apps write. The test binaries do not link SDL, so the picture is
// decoded with SDL_image loaded at run time (the apps need those libraries anyway).
#pragma once

#include <dlfcn.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace velmora::test {

// Pixels of a PNG as 0xAARRGGBB, through SDL_image; empty when it cannot be decoded.
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;
};
inline Pixels decodePng(const std::filesystem::path& file) {
    Pixels out;
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW);
    void* image = dlopen("libSDL2_image-2.0.so.0", RTLD_NOW);
    if (!sdl || !image) return out;
    auto load = reinterpret_cast<SDL_Surface* (*)(const char*)>(dlsym(image, "IMG_Load"));
    auto convert = reinterpret_cast<SDL_Surface* (*)(SDL_Surface*, Uint32, Uint32)>(
        dlsym(sdl, "SDL_ConvertSurfaceFormat"));
    auto release = reinterpret_cast<void (*)(SDL_Surface*)>(dlsym(sdl, "SDL_FreeSurface"));
    if (!load || !convert || !release) return out;
    if (SDL_Surface* s = load(file.c_str())) {
        if (SDL_Surface* c = convert(s, SDL_PIXELFORMAT_ARGB8888, 0)) {
            out.width = c->w;
            out.height = c->h;
            for (int y = 0; y < c->h; ++y) {
                auto* row = reinterpret_cast<const std::uint32_t*>(
                    static_cast<const unsigned char*>(c->pixels) + static_cast<std::ptrdiff_t>(y) * c->pitch);
                out.argb.insert(out.argb.end(), row, row + c->w);
            }
            release(c);
        }
        release(s);
    }
    return out;
}

// The pixel at (x, y), 0 outside the picture.
inline std::uint32_t pixelAt(const Pixels& p, int x, int y) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return 0;
    return p
        .argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)];
}

}  // namespace velmora::test
