/*
 * Turns raw touch, mouse and key events into a state that stays fixed for a whole frame. The
 * injection methods only append to queue_; beginFrame() resets the previous frame's phases and
 * edges, then replays the queue through applyTouch, applyMouse and applyKey, which update what the
 * getters read. An event that would overwrite a change this frame still has to show is refused and
 * stays in queue_ for the next frame. A gesture injected at once can thus take several frames to
 * play out.
 */
#include "platform/input.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_set>

namespace velmora {

namespace {

// Indexed by the numeric value of Key, so the order must match the enum exactly: Key::RightShift
// is 12 and entry 12 is "right shift". A key inserted in the enum needs its name inserted at the
// same place here.
constexpr std::array<std::string_view, static_cast<std::size_t>(Key::Count)> kKeyNames = {
    "space", "back", "escape",     "return",      "tab",       "backspace",  "delete",   "left",      "right",
    "up",    "down", "left shift", "right shift", "left ctrl", "right ctrl", "left alt", "right alt", "a",
    "b",     "c",    "d",          "e",           "f",         "g",          "h",        "i",         "j",
    "k",     "l",    "m",          "n",           "o",         "p",          "q",        "r",         "s",
    "t",     "u",    "v",          "w",           "x",         "y",          "z",        "0",         "1",
    "2",     "3",    "4",          "5",           "6",         "7",          "8",        "9",         "f1",
    "f2",    "f3",   "f4",         "f5",          "f6",        "f7",         "f8",       "f9",        "f10",
    "f11",   "f12",
};

bool validButton(int b) {
    return b >= 0 && b < Input::kMouseButtons;
}

}  // namespace

std::string_view keyName(Key k) {
    auto i = static_cast<std::size_t>(k);
    // Key::Count and larger values have no entry and give an empty view.
    return i < kKeyNames.size() ? kKeyNames[i] : std::string_view();
}

std::optional<Key> keyFromName(std::string_view name) {
    std::string lower(name);
    // The table is lower case, so "Left Shift" is found as "left shift". The cast to unsigned char
    // matters because std::tolower is undefined for negative char values.
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (std::size_t i = 0; i < kKeyNames.size(); ++i)
        if (kKeyNames[i] == lower) return static_cast<Key>(i);
    return std::nullopt;
}

// ---------------------------------------------------------------- reading

const Touch& Input::getTouch(int i) const {
    // Static, so the reference returned for a bad index stays valid after the call.
    static const Touch kNone{};
    if (i < 0 || i >= touchCount()) return kNone;
    return touches_[static_cast<std::size_t>(i)];
}

// The pointer aims into touches_, which beginFrame() erases from and appends to, so it must not be
// kept across frames.
const Touch* Input::touchById(int fingerId) const {
    for (auto& t : touches_)
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}

Touch* Input::findTouch(int fingerId) {
    for (auto& t : touches_)
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}

bool Input::getMouseButtonDown(int b) const {
    return validButton(b) && mouse_[b].down;
}
bool Input::getMouseButton(int b) const {
    return validButton(b) && mouse_[b].held;
}
bool Input::getMouseButtonUp(int b) const {
    return validButton(b) && mouse_[b].up;
}

bool Input::getKey(std::string_view name) const {
    auto k = keyFromName(name);
    // An unknown name gives an empty optional, and the short circuit keeps it from being
    // dereferenced.
    return k && getKey(*k);
}
bool Input::getKeyDown(std::string_view name) const {
    auto k = keyFromName(name);
    return k && getKeyDown(*k);
}
bool Input::getKeyUp(std::string_view name) const {
    auto k = keyFromName(name);
    return k && getKeyUp(*k);
}

// ---------------------------------------------------------------- injection

void Input::touchDown(int id, Vec2 pos) {
    queue_.push_back({Kind::TouchDown, id, pos, true});
}
void Input::touchMove(int id, Vec2 pos) {
    queue_.push_back({Kind::TouchMove, id, pos, true});
}
void Input::touchUp(int id, std::optional<Vec2> pos) {
    // Without a position a zero vector is stored as filler; hasPos false tells applyTouch to leave
    // the touch where it last was.
    queue_.push_back({Kind::TouchUp, id, pos.value_or(Vec2{}), pos.has_value()});
}
void Input::touchCancel(int id) {
    queue_.push_back({Kind::TouchCancel, id, {}, false});
}
void Input::mouseDown(int b, Vec2 pos) {
    // Bad button numbers are dropped here because applyMouse indexes mouse_ with the id unchecked.
    if (validButton(b)) queue_.push_back({Kind::MouseDown, b, pos, true});
}
void Input::mouseMove(Vec2 pos) {
    queue_.push_back({Kind::MouseMove, 0, pos, true});
}
void Input::mouseUp(int b, Vec2 pos) {
    if (validButton(b)) queue_.push_back({Kind::MouseUp, b, pos, true});
}
void Input::keyDown(Key k) {
    // Key::Count is the size of keys_, so this check keeps applyKey's index in range.
    if (k < Key::Count) queue_.push_back({Kind::KeyDown, static_cast<int>(k), {}, false});
}
void Input::keyUp(Key k) {
    if (k < Key::Count) queue_.push_back({Kind::KeyUp, static_cast<int>(k), {}, false});
}

// ---------------------------------------------------------------- the frame

void Input::beginFrame() {
    // Last frame's ends are over; whatever is still held starts this frame unchanged.
    std::erase_if(touches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (auto& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }
    // Only the edges are cleared; held carries over until an opposite event arrives.
    for (auto& m : mouse_) m.down = m.up = false;
    for (auto& k : keys_) k.down = k.up = false;
    mouseDelta_ = {};
    Vec2 mouseStart = mousePosition_;

    // Once an event of a finger (or key) has to wait, all its later events wait too, so their
    // order is kept. The mouse is one device: its position and buttons wait together.
    std::unordered_set<int> blockedFingers, blockedKeys;
    bool mouseBlocked = false;
    std::vector<Event> waiting;
    for (const Event& e : queue_) {
        bool applied = true;
        switch (e.kind) {
            case Kind::TouchDown:
            case Kind::TouchMove:
            case Kind::TouchUp:
            case Kind::TouchCancel:
                // The blocked check comes first, so a later event of a waiting finger is not even
                // tried and cannot overtake the earlier one. Other fingers carry on unaffected.
                if (blockedFingers.count(e.id) || !applyTouch(e)) {
                    blockedFingers.insert(e.id);
                    applied = false;
                }
                break;
            case Kind::MouseDown:
            case Kind::MouseMove:
            case Kind::MouseUp:
                if (mouseBlocked || !applyMouse(e)) {
                    mouseBlocked = true;
                    applied = false;
                }
                break;
            case Kind::KeyDown:
            case Kind::KeyUp:
                if (blockedKeys.count(e.id) || !applyKey(e)) {
                    blockedKeys.insert(e.id);
                    applied = false;
                }
                break;
        }
        // Events are pushed in queue order, so next frame they are replayed in that order, ahead
        // of anything injected since.
        if (!applied) waiting.push_back(e);
    }
    queue_ = std::move(waiting);
    mouseDelta_ = mousePosition_ - mouseStart;
}

bool Input::applyTouch(const Event& e) {
    Touch* t = findTouch(e.id);
    // A touch is "changed" once anything other than a move happened to it this frame.
    auto changedOtherThanMove = [](const Touch& tt) {
        return tt.phase != TouchPhase::Stationary && tt.phase != TouchPhase::Moved;
    };
    switch (e.kind) {
        case Kind::TouchDown:
            if (!t) {
                touches_.push_back({e.id, e.pos, {}, TouchPhase::Began});
                return true;
            }
            // Down for a finger already held: the backend lost an up; read it as a move.
            [[fallthrough]];
        case Kind::TouchMove: {
            if (!t) return true;  // a move of no finger: nothing to do
            // Down, move and up injected together take three frames: Began, then Moved, then
            // Ended. A new down for a finger that ended this frame also waits here; by the next
            // frame the old touch is erased and the down starts a new one.
            if (changedOtherThanMove(*t)) return false;
            // A move to the same place leaves the phase alone, so a resting finger stays
            // Stationary and an up can still be applied this frame.
            if (e.pos == t->position) return true;
            // Deltas add up over the frame: moves from x 10 to 14 and then to 20 give 4 + 6 = 10.
            t->deltaPosition += e.pos - t->position;
            t->position = e.pos;
            t->phase = TouchPhase::Moved;
            return true;
        }
        case Kind::TouchUp:
        case Kind::TouchCancel:
            if (!t) return true;
            if (t->phase != TouchPhase::Stationary) return false;  // let this frame's phase show
            if (e.hasPos) {
                // Plain assignment is enough: the touch is Stationary here, so its delta is still
                // zero.
                t->deltaPosition = e.pos - t->position;
                t->position = e.pos;
            }
            t->phase = e.kind == Kind::TouchUp ? TouchPhase::Ended : TouchPhase::Canceled;
            return true;
        default:
            return true;
    }
}

bool Input::applyMouse(const Event& e) {
    if (e.kind == Kind::MouseMove) {
        mousePosition_ = e.pos;
        return true;
    }
    Edge& b = mouse_[static_cast<std::size_t>(e.id)];
    // Tested before the position is touched, so a click that has to wait does not move the mouse
    // early; its position and its edge appear in the same frame.
    if (b.down || b.up) return false;  // one edge per button per frame
    bool down = e.kind == Kind::MouseDown;
    mousePosition_ = e.pos;
    if (b.held == down) return true;  // repeated down or stray up
    b.held = down;
    (down ? b.down : b.up) = true;
    return true;
}

bool Input::applyKey(const Event& e) {
    Edge& k = keys_[static_cast<std::size_t>(e.id)];
    // A press and release injected together show as down in one frame and up in the next. A
    // repeated down in the frame of the press waits too, and is swallowed by the held check a
    // frame later.
    if (k.down || k.up) return false;
    bool down = e.kind == Kind::KeyDown;
    if (k.held == down) return true;  // auto-repeat or stray up
    k.held = down;
    (down ? k.down : k.up) = true;
    return true;
}

}  // namespace velmora
