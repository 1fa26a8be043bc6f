/*
 * Translates SDL events into calls on the engine's Input and remembers what is held. handle()
 * sorts events by type, converts positions and drops changes that would repeat the known state.
 * The held buttons, keys and fingers let releaseAll() end what is still down; releases SDL sends
 * afterwards then find nothing held and are ignored.
 */
#include "backend/sdl/input_bridge.h"

namespace velmora::sdl {

std::optional<Key> keyFromSdl(SDL_Keycode k) {
    // The range mappings need the letters, digits and function keys to be consecutive in Key as
    // they are in SDL: SDLK_c becomes Key::A + 2.
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::Digit0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_AC_BACK:
            return Key::Back;
        case SDLK_ESCAPE:
            return Key::Escape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Return;
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_DELETE:
            return Key::Delete;
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_LSHIFT:
            return Key::LeftShift;
        case SDLK_RSHIFT:
            return Key::RightShift;
        case SDLK_LCTRL:
            return Key::LeftControl;
        case SDLK_RCTRL:
            return Key::RightControl;
        case SDLK_LALT:
            return Key::LeftAlt;
        case SDLK_RALT:
            return Key::RightAlt;
        default:
            return std::nullopt;
    }
}

// fingers_ maps SDL ids to small numbers and fingerPos_ is keyed by those numbers, so both must
// change together. With 0 and 2 in use, a new finger gets 1. Without create, an unknown id returns
// -1 and nothing is stored.
int InputBridge::fingerFor(SDL_FingerID id, bool create) {
    if (auto it = fingers_.find(id); it != fingers_.end()) return it->second;
    if (!create) return -1;
    int n = 0;
    while (fingerPos_.count(n)) ++n;
    fingers_[id] = n;
    fingerPos_[n] = {};
    return n;
}

void InputBridge::keyDown(Key k) {
    auto i = static_cast<std::size_t>(k);
    if (keys_[i]) return;  // key repeat
    keys_[i] = true;
    input_.keyDown(k);
}

void InputBridge::keyUp(Key k) {
    auto i = static_cast<std::size_t>(k);
    // A release without a recorded press is dropped, for example when releaseAll() has already let
    // the key go.
    if (!keys_[i]) return;
    keys_[i] = false;
    input_.keyUp(k);
}

bool InputBridge::handle(const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (ev.button.which == SDL_TOUCH_MOUSEID) return true;
            if (ev.button.button == SDL_BUTTON_X1) {  // the mouse's back button
                // Key::Back has one held flag, shared with Escape and AC Back, so a second source
                // pressed meanwhile is not reported again.
                ev.type == SDL_MOUSEBUTTONDOWN ? keyDown(Key::Back) : keyUp(Key::Back);
                return true;
            }
            int b = ev.button.button == SDL_BUTTON_LEFT     ? 0
                    : ev.button.button == SDL_BUTTON_RIGHT  ? 1
                    : ev.button.button == SDL_BUTTON_MIDDLE ? 2
                                                            : -1;
            // Other buttons are swallowed; b indexes buttons_ and must not be negative.
            if (b < 0) return true;
            // Kept because releaseAll() has no event to take a position from.
            lastMouse_ = mouseAt(ev.button.x, ev.button.y);
            bool down = ev.type == SDL_MOUSEBUTTONDOWN;
            if (down == buttons_[b]) return true;
            buttons_[b] = down;
            if (down)
                input_.mouseDown(b, lastMouse_);
            else
                input_.mouseUp(b, lastMouse_);
            return true;
        }
        case SDL_MOUSEMOTION:
            if (ev.motion.which == SDL_TOUCH_MOUSEID) return true;
            lastMouse_ = mouseAt(ev.motion.x, ev.motion.y);
            input_.mouseMove(lastMouse_);
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (ev.tfinger.touchId == SDL_MOUSE_TOUCHID) return true;
            Vec2 p = touchAt(ev.tfinger.x, ev.tfinger.y);
            if (ev.type == SDL_FINGERDOWN) {
                int id = fingerFor(ev.tfinger.fingerId, true);
                fingerPos_[id] = p;
                input_.touchDown(id, p);
            } else {
                int id = fingerFor(ev.tfinger.fingerId, false);
                if (id < 0) return true;  // a finger that went down before we listened
                fingerPos_[id] = p;
                if (ev.type == SDL_FINGERMOTION) {
                    input_.touchMove(id, p);
                } else {
                    input_.touchUp(id, p);
                    // Forgotten after touchUp, which still needs the number; from here on a new
                    // finger may reuse it.
                    fingers_.erase(ev.tfinger.fingerId);
                    fingerPos_.erase(id);
                }
            }
            return true;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            auto k = keyFromSdl(ev.key.keysym.sym);
            // Unknown keys still count as handled input, so the caller sees true.
            if (!k) return true;
            bool down = ev.type == SDL_KEYDOWN;
            auto press = [&](Key key) { down ? keyDown(key) : keyUp(key); };
            // Escape is reported as itself first and as Back second, on press and release alike.
            press(*k);
            if (*k == Key::Escape) press(Key::Back);  // Escape is the desktop's back key
            return true;
        }
        default:
            return false;
    }
}

void InputBridge::releaseAll() {
    for (int b = 0; b < Input::kMouseButtons; ++b)
        if (buttons_[b]) {
            buttons_[b] = false;
            input_.mouseUp(b, lastMouse_);
        }
    // Fingers are cancelled, not lifted, so no touchUp reaches the engine. The maps are cleared
    // after the loop because it walks fingerPos_.
    for (auto& [id, pos] : fingerPos_) input_.touchCancel(id);
    fingers_.clear();
    fingerPos_.clear();
    // keyUp() clears the flags as it goes. Back has its own slot, so an Escape held down releases
    // both keys.
    for (std::size_t i = 0; i < static_cast<std::size_t>(Key::Count); ++i)
        if (keys_[i]) keyUp(static_cast<Key>(i));
}

}  // namespace velmora::sdl
