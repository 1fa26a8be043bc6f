// The backend's side of the engine's screen captures (platform/capture.h): when a picture of
// the frame is wanted, the pixels just drawn (before they are presented) are written as a PNG
// and handed to the engine as a sprite of the whole screen.
//
// Files go to <data dir>/captures (the system's temporary folder when the engine keeps no data
// dir), one new file per capture, since a drawing backend caches textures by path; the two
// newest are kept, so a picture still shown can be loaded again.
#pragma once

#include <cstdint>
#include <string>

#include <SDL.h>

#include "platform/engine.h"

namespace velmora::sdl {

// From a renderer that has drawn the frame into its target (the window's back buffer).
// Nothing when no picture is wanted; false when one was wanted and could not be written (the
// engine then answers with a blank picture).
bool deliverScreenCapture(Engine& e, SDL_Renderer* r);
// From a surface holding the frame (an offscreen picture).
bool deliverScreenCapture(Engine& e, SDL_Surface* frame);

// Where the capture of frame `frame` goes.
std::string captureFile(const Engine& e, std::uint64_t frame);

}  // namespace velmora::sdl
