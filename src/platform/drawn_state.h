// What a drawing backend would draw, folded into one number, so the front end can skip frames
// that would look exactly like the last one it presented.
//
// The number covers everything the renderer reads: the camera (place, size, background, screen),
// every active, enabled sprite renderer with a visible colour (sprite, tint, order, flips, world
// corners, and for art that is missing the object's name and collision shapes, which shape its
// placeholder), and the UI draw list (each graphic's corners, clip, order and its own drawn
// fields). It reads values, not change counters, so a script that sets a position to the value it
// already has does not cost a redraw. Backend-side causes (a resized window, lost textures) are
// the front end's to signal (Engine::requestRedraw).
#pragma once

#include <cstdint>

namespace velmora {

class Engine;
class SpriteRenderer;
class UISystem;
struct UiDrawItem;

std::uint64_t drawnStateSignature(Engine& e);

// The parts of it, for a backend that caches what it drew: the view (camera and screen sizes),
// one sprite renderer, one UI draw item. Equal keys draw the same pixels.
std::uint64_t drawnViewKey(Engine& e);
std::uint64_t drawnKey(const SpriteRenderer& r);
std::uint64_t drawnKey(const UISystem& ui, const UiDrawItem& item);

}  // namespace velmora
