/*
 * Turns a wanted screen capture into a numbered PNG and a sprite naming that file by absolute
 * path. Both deliverScreenCapture overloads end in save(): the renderer one first copies the
 * target's pixels into a temporary surface, the surface one passes its frame straight on. save()
 * writes the file, thins out the folder and then delivers the sprite, so a failed write delivers
 * nothing.
 */
#include "backend/sdl/capture.h"

#include <SDL_image.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/capture.h"
#include "platform/log.h"

namespace velmora::sdl {

namespace fs = std::filesystem;

namespace {

fs::path captureDir(const Engine& e) {
    if (!e.config().dataDir.empty()) return fs::path(e.config().dataDir) / "captures";
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    return (ec ? fs::path(".") : tmp) / "velmora-captures";
}

// Drops all but the `keep` newest captures in the folder.
void prune(const fs::path& dir, std::size_t keep) {
    std::error_code ec;
    std::vector<fs::directory_entry> files;
    for (auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("capture-", 0) == 0 && entry.path().extension() == ".png") files.push_back(entry);
    }
    if (files.size() <= keep) return;
    // Oldest first; equal write times fall back to the path so the order stays definite.
    std::sort(files.begin(), files.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        std::error_code e1, e2;
        auto ta = a.last_write_time(e1), tb = b.last_write_time(e2);
        return ta != tb ? ta < tb : a.path() < b.path();
    });
    // With 5 files and keep = 2, i runs from 0 to 2 and the three oldest go.
    for (std::size_t i = 0; i + keep < files.size(); ++i) fs::remove(files[i].path(), ec);
}

bool save(Engine& e, SDL_Surface* frame) {
    std::string file = captureFile(e, e.time().frameCount);
    std::error_code ec;
    fs::create_directories(fs::path(file).parent_path(), ec);
    if (IMG_SavePNG(frame, file.c_str()) != 0) {
        log::warn(fmt::format("screen capture: cannot write {}: {}", file, IMG_GetError()));
        return false;
    }
    // Runs after the write, so the new picture counts towards the two that stay.
    prune(fs::path(file).parent_path(), 2);
    e.screenCapture().deliver(
        ScreenCapture::screenSprite(frame->w, frame->h, fs::absolute(file, ec).string()));
    return true;
}

}  // namespace

std::string captureFile(const Engine& e, std::uint64_t frame) {
    // One picture a frame at most, so the frame number names it within a run.
    return (captureDir(e) / fmt::format("capture-{}.png", frame)).string();
}

bool deliverScreenCapture(Engine& e, SDL_Renderer* r) {
    // True here means that nothing failed, not that a picture was made.
    if (!e.screenCapture().wanted() || !r) return true;
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(r, &w, &h) != 0 || w <= 0 || h <= 0) return false;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
    if (!s) return false;
    bool ok = SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGB888, s->pixels, s->pitch) == 0;
    if (!ok) log::warn(std::string("screen capture: cannot read the frame: ") + SDL_GetError());
    ok = ok && save(e, s);
    // save() just borrows the surface, so it is freed here whether reading or writing failed.
    SDL_FreeSurface(s);
    return ok;
}

bool deliverScreenCapture(Engine& e, SDL_Surface* frame) {
    if (!e.screenCapture().wanted() || !frame) return true;
    return save(e, frame);
}

}  // namespace velmora::sdl
