// Touch, mouse and key input, sampled once per frame.
//
// A backend (or a script, or a test) injects raw events at any time; they are queued and take
// effect at the next beginFrame(), which the engine runs at the start of each frame. Between
// two beginFrame() calls the state is fixed, so every component sees the same touches.
//
// Each finger, mouse button and key changes at most once per frame: when a down and an up (or
// a move and an up) for the same finger arrive before one frame, the later event waits for the
// next frame. Game code therefore sees every phase at least once, even for a tap shorter than a
// frame. Several moves of one finger in one frame collapse into one Moved at the last position.
//
// Screen coordinates are pixels, origin top-left, y down. Mouse and touches are kept apart:
// the game decides which one it reads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace velmora {

class Engine;

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = -1;
    Vec2 position{};
    Vec2 deltaPosition{};  // change of position this frame
    TouchPhase phase = TouchPhase::Canceled;
};

// clang-format off
enum class Key : std::uint8_t {
    Space,
    Back,  // the device back key
    Escape, Return, Tab, Backspace, Delete,
    Left, Right, Up, Down,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Count
};
// clang-format on

// Lower-case key names: "space", "back", "escape", "return", "left shift", "a", "0", "f1"...
std::string_view keyName(Key k);
std::optional<Key> keyFromName(std::string_view name);  // case-insensitive

class Input {
  public:
    static constexpr int kMouseButtons = 3;  // 0 left, 1 right, 2 middle

    explicit Input(Engine& e) : engine_(e) {}

    // Applies the queued events: called by the engine at step 2 of each frame.
    void beginFrame();

    // --- touches (this frame) ---
    int touchCount() const { return static_cast<int>(touches_.size()); }
    // In the order the fingers went down; out of range: a default touch (fingerId -1).
    const Touch& getTouch(int i) const;
    const std::vector<Touch>& touches() const { return touches_; }
    const Touch* touchById(int fingerId) const;

    // --- mouse (this frame) ---
    bool getMouseButtonDown(int button) const;
    bool getMouseButton(int button) const;
    bool getMouseButtonUp(int button) const;
    Vec2 mousePosition() const { return mousePosition_; }
    Vec2 mouseDelta() const { return mouseDelta_; }

    // --- keys (this frame) ---
    bool getKey(Key k) const { return keys_[index(k)].held; }
    bool getKeyDown(Key k) const { return keys_[index(k)].down; }
    bool getKeyUp(Key k) const { return keys_[index(k)].up; }
    // By name; an unknown name reads false.
    bool getKey(std::string_view name) const;
    bool getKeyDown(std::string_view name) const;
    bool getKeyUp(std::string_view name) const;

    // --- injection (main thread), effective at the next beginFrame() ---
    void touchDown(int fingerId, Vec2 pos);
    void touchMove(int fingerId, Vec2 pos);
    void touchUp(int fingerId, std::optional<Vec2> pos = std::nullopt);
    void touchCancel(int fingerId);
    void mouseDown(int button, Vec2 pos);
    void mouseMove(Vec2 pos);
    void mouseUp(int button, Vec2 pos);
    void keyDown(Key k);
    void keyUp(Key k);

    // Events still waiting for a frame (scripts wait for this to reach 0 after a gesture).
    std::size_t pendingEvents() const { return queue_.size(); }

    Engine& engine() const { return engine_; }

  private:
    enum class Kind : std::uint8_t {
        TouchDown,
        TouchMove,
        TouchUp,
        TouchCancel,
        MouseDown,
        MouseMove,
        MouseUp,
        KeyDown,
        KeyUp
    };
    struct Event {
        Kind kind;
        int id = 0;  // finger, mouse button or key
        Vec2 pos{};
        bool hasPos = true;
    };
    struct Edge {
        bool held = false, down = false, up = false;
    };
    static std::size_t index(Key k) { return static_cast<std::size_t>(k); }

    // Each returns false when the event has to wait for a later frame.
    bool applyTouch(const Event& e);
    bool applyMouse(const Event& e);
    bool applyKey(const Event& e);
    Touch* findTouch(int fingerId);

    Engine& engine_;
    std::vector<Event> queue_;
    std::vector<Touch> touches_;
    std::array<Edge, kMouseButtons> mouse_{};
    Vec2 mousePosition_{};
    Vec2 mouseDelta_{};
    std::array<Edge, static_cast<std::size_t>(Key::Count)> keys_{};
};

}  // namespace velmora
