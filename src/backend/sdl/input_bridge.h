// SDL events into the engine's input queue.
//
// Coordinates: mouse events come in window coordinates and are scaled to the engine's screen
// pixels (the drawable size on high-DPI screens); touch events come normalised and are scaled
// by the drawable size. Mouse events SDL makes up from touches, and touches it makes up from
// the mouse, are dropped so one finger never counts twice. SDL's finger ids become small
// numbers from 0, the lowest free one for each new finger, as the game expects of touches.
// The mouse's back button (X1) is the back key, as Escape is.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include <SDL.h>

#include "platform/input.h"

namespace velmora::sdl {

// The engine key for an SDL key; nullopt for keys the engine does not know. Escape maps to
// Key::Escape (InputBridge also reports it as Key::Back), AC Back to Key::Back.
std::optional<Key> keyFromSdl(SDL_Keycode k);

class InputBridge {
public:
    explicit InputBridge(Input& in) : input_(in) {}

    // Engine pixels per window coordinate (drawable size / window size).
    void setPixelScale(float sx, float sy) { scale_ = {sx, sy}; }
    // The engine's screen size in pixels, for normalised touch coordinates.
    void setScreenSize(int w, int h) { screen_ = {static_cast<float>(w), static_cast<float>(h)}; }

    // Feeds one event; true when it was input (handled here).
    bool handle(const SDL_Event& ev);
    // Lets go of every held button, key and finger (the window lost focus, mid-gesture).
    void releaseAll();

private:
    Vec2 mouseAt(int x, int y) const {
        return {static_cast<float>(x) * scale_.x, static_cast<float>(y) * scale_.y};
    }
    Vec2 touchAt(float x, float y) const { return {x * screen_.x, y * screen_.y}; }
    int fingerFor(SDL_FingerID id, bool create);
    void keyDown(Key k);
    void keyUp(Key k);

    Input& input_;
    Vec2 scale_{1, 1};
    Vec2 screen_{1280, 720};
    Vec2 lastMouse_{};
    bool buttons_[Input::kMouseButtons] = {};
    std::map<SDL_FingerID, int> fingers_;
    std::map<int, Vec2> fingerPos_;
    bool keys_[static_cast<std::size_t>(Key::Count)] = {};
};

}  // namespace velmora::sdl
