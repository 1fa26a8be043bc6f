// The baseline the desktop app is measured against: a bare SDL2 window with the same window and
// renderer flags as velmora, clearing and presenting at 60 frames a second. It prints the time
// from process start to its first presented frame the way velmora does, so both can be run side
// by side (docs/performance.md).
//
//     velmora-bare-window [FRAMES]     (default 300; 0 runs until the window closes)
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    const long frames = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 300;
    SDL_SetMainReady();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "velmora-bare-window: %s\n", SDL_GetError());
        return 3;
    }
    SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* r =
        w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : nullptr;
    if (!r) {
        std::fprintf(stderr, "velmora-bare-window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    bool running = true;
    for (long n = 0; running && (frames <= 0 || n < frames); ++n) {
        const auto now = Clock::now();
        SDL_Event ev;
        while (SDL_PollEvent(&ev))
            if (ev.type == SDL_QUIT) running = false;
        SDL_SetRenderDrawColor(r, 246, 231, 210, 255);
        SDL_RenderClear(r);
        SDL_RenderPresent(r);
        if (n == 0)
            std::fprintf(stderr, "velmora-bare-window: first frame after %.0f ms\n",
                         std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        const auto spare = now + std::chrono::microseconds(16667) - Clock::now();
        if (spare > std::chrono::milliseconds(1))
            std::this_thread::sleep_for(spare - std::chrono::microseconds(500));
    }
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 0;
}
