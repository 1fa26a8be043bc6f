// Tweens: values animated over time (positions, angles, scales, colours, fills, volumes, texts).
//
//     tweens.move(piece, target, 0.25f);                                   // world position
//     lastEffect = tweens.fade(sr, 0.5f, 2.0f).setLoops(-1, LoopType::Yoyo); // sr: a ColorTarget
//     tweens.to([&] { return src->volume(); }, [&](float v) { src->setVolume(v); }, 0.25f, 0.1f)
//         .onComplete([&] { ... });
//
// Timing, as the game relies on it:
//   - Tweens advance in frame step 7 (after routines), by the frame's game time (scaled), or by
//     real time when setUnscaled(). A tween does not advance in the frame it was created or
//     restarted in, so one made at game time T with delay d and duration D ends in the frame in
//     which game time reaches T + d + D (a microsecond of tolerance absorbs summed rounding),
//     and there it is set exactly to its end value.
//   - Start values are read when the tween starts, i.e. in the first step 7 in which its delay
//     is over. A `from` tween instead reads them in its first step 7 (delay or not) and jumps to
//     its from value there, so nothing shows the end state during the delay.
//   - Loops: loops = 1 plays once; n > 1 plays n times; -1 plays forever. With LoopType::Restart
//     every loop plays from start to end; with LoopType::Yoyo each loop is one direction:
//     forwards, backwards, forwards ... (backward loops retrace the eased curve). So a fade to
//     0.5 with loops -1 Yoyo goes 1 -> 0.5 -> 1 -> 0.5 ... one leg per duration, and a finite
//     Yoyo with an even count ends back at the start value.
//   - onComplete fires once when the last loop ends (never by itself for endless tweens), after
//     the end value is set. kill(true) completes: it jumps to the end value (the forward end
//     for endless tweens), fires onComplete and frees the tween. kill(false) leaves the value
//     where it is and fires nothing.
//   - autoKill (default true) frees a tween when it completes; with autoKill false it stays,
//     completed, and restart() plays it again.
//   - restart() rewinds to the captured start values at once (when the tween had started) and
//     plays again from the beginning, delay included; pause() / play() hold and resume it.
//   - A tween with a target object (every transform tween; setTarget for the others) is killed,
//     without callbacks, as soon as that object is no longer alive in the scene (destroyed).
//     Give generic tweens a target whenever their getter or setter points into an object.
// Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bound_call.h"
#include "platform/color_target.h"
#include "platform/math.h"
#include "platform/object.h"

namespace velmora {

class Engine;
class TweenManager;

enum class Ease {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InExpo,
    OutExpo,
    InOutExpo,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};
inline constexpr Ease kDefaultEase = Ease::OutQuad;

// Eased progress of t in [0, 1]; exactly 0 at 0 and 1 at 1 (Back and Elastic overshoot between).
float evaluateEase(Ease e, float t);
// "OutQuad", "outQuad", "out_quad" ... (case and '_' ignored); nullopt when unknown.
std::optional<Ease> easeFromName(std::string_view name);

enum class LoopType { Restart, Yoyo };

namespace detail {
struct TweenRecord;
}

// A reference to a tween that also configures it. Every call on a handle whose tween has ended
// (completed and freed, killed) does nothing; the setters return the handle for chaining. A
// handle belongs to the TweenManager that made it: pass it to that one only.
class TweenHandle {
public:
    TweenHandle() = default;

    // The tween exists (not yet freed).
    bool isActive() const;
    // Exists, not paused and not completed.
    bool isPlaying() const;
    bool isComplete() const;

    TweenHandle& setDelay(float seconds);
    TweenHandle& setEase(Ease e);
    TweenHandle& setLoops(int loops, LoopType type = LoopType::Restart);
    // The end value is an offset from the start value (angles: exact degrees, no shortening).
    TweenHandle& setRelative(bool relative = true);
    // Plays from the given value to the current one.
    TweenHandle& setFrom(bool from = true);
    TweenHandle& setId(std::string id);
    TweenHandle& setTarget(const GameObject* target);
    TweenHandle& setAutoKill(bool autoKill);
    TweenHandle& setUnscaled(bool unscaled = true);
    TweenHandle& onComplete(std::function<void()> fn);

    void kill(bool complete = false);
    void pause();
    void play();
    void restart();

    bool operator==(const TweenHandle& o) const {
        return manager_ == o.manager_ && index_ == o.index_ && generation_ == o.generation_;
    }

private:
    friend class TweenManager;
    detail::TweenRecord* record() const;
    TweenHandle(TweenManager* m, std::uint32_t index, std::uint32_t generation)
        : manager_(m), index_(index), generation_(generation) {}
    TweenManager* manager_ = nullptr;
    std::uint32_t index_ = 0;
    std::uint32_t generation_ = 0;
};

namespace detail {
// What a tween drives: reads its start when the tween starts and sets eased progress e.
struct TweenValue {
    virtual ~TweenValue() = default;
    virtual void capture(bool relative, bool from) = 0;
    virtual void apply(float e) = 0;
};
}  // namespace detail

class TweenManager {
public:
    explicit TweenManager(Engine& e);
    ~TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    // --- transforms of a GameObject (the object is the tween's target) ---
    TweenHandle move(GameObject* obj, Vec3 to, float duration);       // world position
    TweenHandle localMove(GameObject* obj, Vec3 to, float duration);  // local position
    // World / local z angle in degrees, turning the shorter way (setRelative: exact degrees).
    TweenHandle rotate(GameObject* obj, float angle, float duration);
    TweenHandle localRotate(GameObject* obj, float angle, float duration);
    TweenHandle scale(GameObject* obj, Vec3 to, float duration);  // local scale
    TweenHandle scale(GameObject* obj, float uniform, float duration);

    // --- colours (the component's object is the target when it is a component) ---
    TweenHandle fade(ColorTarget* c, float alpha, float duration);
    TweenHandle color(ColorTarget* c, Color to, float duration);

    // --- generic forms: any value behind a getter and a setter ---
    TweenHandle to(std::function<float()> get, std::function<void(float)> set, float to, float duration);
    TweenHandle to(std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 to, float duration);
    TweenHandle to(std::function<Color()> get, std::function<void(Color)> set, Color to, float duration);
    // An angle in degrees, turning the shorter way.
    TweenHandle toAngle(std::function<float()> get, std::function<void(float)> set, float to, float duration);
    // Alpha only: the other channels are read back at every step, so they stay live.
    TweenHandle fade(std::function<Color()> get, std::function<void(Color)> set, float alpha, float duration);
    TweenHandle color(std::function<Color()> get, std::function<void(Color)> set, Color to, float duration);
    // Types `to` out over the duration, character by character (UTF-8 code points), replacing
    // the start text from the front.
    TweenHandle text(std::function<std::string()> get, std::function<void(std::string)> set, std::string to,
                     float duration);
    // Any other value: `value` receives its own capture/apply.
    TweenHandle custom(std::unique_ptr<detail::TweenValue> value, float duration);

    // --- control ---
    void kill(TweenHandle h, bool complete = false);
    void pause(TweenHandle h);
    void play(TweenHandle h);
    void restart(TweenHandle h);
    // Reads the start values now when the tween has not started yet, and sets the value to its
    // start (the delay still runs).
    void rewind(TweenHandle h);
    bool isActive(TweenHandle h) const;

    // Every tween with that id / with that target object (returns how many were touched).
    int killById(std::string_view id, bool complete = false);
    int pauseById(std::string_view id);
    int playById(std::string_view id);
    int restartById(std::string_view id);
    int killTarget(ObjectId target, bool complete = false);
    int pauseTarget(ObjectId target);
    int playTarget(ObjectId target);
    void killAll();

    // Tweens that exist.
    std::size_t count() const;

    // Frame step 7. The frame calls it, never a tween's getter, setter or callback.
    void advance();
    // The object is being destroyed: its tweens end without callbacks.
    void killOwner(ObjectId object) { killTarget(object, false); }

private:
    friend class TweenHandle;
    struct Slot {
        std::uint32_t generation = 1;
        std::unique_ptr<detail::TweenRecord> rec;
    };
    TweenHandle add(std::unique_ptr<detail::TweenValue> value, float duration, const GameObject* target);
    detail::TweenRecord* find(TweenHandle h) const;
    void update(detail::TweenRecord& r);
    void complete(detail::TweenRecord& r);
    void free(detail::TweenRecord& r);
    void doRestart(detail::TweenRecord& r);
    template <class Pick>
    int forEach(Pick&& pick, const std::function<void(detail::TweenRecord&)>& act);

    Engine& engine_;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
    std::vector<TweenHandle> order_;  // creation order; ended entries dropped lazily
    std::size_t live_ = 0;
    // Records freed while a step or a callback may still use them; emptied after it.
    std::vector<std::unique_ptr<detail::TweenRecord>> graveyard_;
    bool advancing_ = false;
};

// ---------------------------------------------------------------- scene-configured tweens

// A tween set up in content and addressed by its text id ("enable", "close", "flicker", ...).
// The object it sits on is the target.
//
// Kinds, what they drive and which components of endValue they use (JSON: a number sets x):
//   move, localMove      world / local position                          x, y, z
//   anchorMove           the RectTransform's anchoredPosition            x, y
//   rotate, localRotate  world / local z angle, shorter way unless relative  x (degrees)
//   scale                local scale                                     x, y, z
//   fade                 alpha of the object's ColorTarget (sprite, image, text)  x
//   color                colour of the object's ColorTarget              r, g, b, a
//   fill                 fill amount of the object's Image               x
// Start values are captured the first time the tween starts and kept: every restart plays from
// them again, also after autoKill freed the tween. Each restart builds the tween anew from the
// current fields. A component added in code to a live,
// active object autoplays at once with default fields: set them, then restart() in the same frame.
class TweenAnimation : public ComponentOf<TweenAnimation> {
public:
    static constexpr const char* kTypeName = "TweenAnimation";
    enum class Kind { Move, LocalMove, AnchorMove, Rotate, LocalRotate, Scale, Fade, Color, Fill };

    std::string id;
    Kind kind = Kind::Move;
    std::array<float, 4> endValue{0, 0, 0, 0};
    bool relative = false;
    bool from = false;
    float duration = 1;
    float delay = 0;
    Ease ease = kDefaultEase;
    int loops = 1;
    LoopType loopType = LoopType::Restart;
    bool autoPlay = true;  // plays from the start each time the component is enabled
    bool autoKill = true;
    bool unscaled = false;
    // Run each time the tween completes: first the calls bound in content ("onComplete", the
    // format of a button's onClick; a copy calls the copies of its targets), then the listeners.
    std::vector<BoundCall> onCompleteCalls;
    std::vector<std::function<void()>> onComplete;

    // Plays from the start: builds the tween from the current fields and the kept start values.
    void restart();
    // Resumes a paused tween; starts it when it was never played or has been freed.
    void play();
    void pause();
    void kill(bool complete = false);
    bool isPlaying() const;
    TweenHandle handle() const { return state_.tween; }

    // Every TweenAnimation with that id on the object itself (not its children).
    static void RestartById(GameObject* obj, std::string_view id);
    static void PlayById(GameObject* obj, std::string_view id);
    static void PauseById(GameObject* obj, std::string_view id);
    // Every TweenAnimation on the object.
    static void RestartAll(GameObject* obj);
    // Every tween targeting the object, whoever made it.
    static void PauseAll(GameObject* obj);

    static std::optional<Kind> kindFromName(std::string_view name);

    void OnEnable() override;
    void OnDestroy() override;
    void references(RefTable& t) override;

private:
    // Runtime state: not copied by Instantiate (a copy builds its own tween).
    struct State {
        State() = default;
        State(const State&) {}
        State& operator=(const State&) { return *this; }
        TweenHandle tween;
        bool haveStart = false;
        std::array<float, 4> start{0, 0, 0, 0};
    };
    TweenHandle build();
    State state_;
};

}  // namespace velmora
