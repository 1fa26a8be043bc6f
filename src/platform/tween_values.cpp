// The kinds of tweens: eases, the values a tween drives (numbers, vectors, colours, angles,
// alpha, text) and the TweenManager factories that make them.
#include "platform/tween.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "platform/tween_names.h"

namespace velmora {

using detail::TweenValue;

namespace {

constexpr float kPi = 3.14159265358979f;

// Four parabolas joined end to end, for t from 0 to 1. The first climbs to 1 at t = 1/2.75; the
// later ones dip to 0.75, 0.9375 and 0.984375 and come back to 1. For t = 0.5 the second applies:
// t becomes about -0.0455, its square times 7.5625 is 0.015625, and the result is 0.765625.
float bounceOut(float t) {
    const float n1 = 7.5625f, d1 = 2.75f;
    if (t < 1 / d1) return n1 * t * t;
    if (t < 2 / d1) {
        t -= 1.5f / d1;
        return n1 * t * t + 0.75f;
    }
    if (t < 2.5f / d1) {
        t -= 2.25f / d1;
        return n1 * t * t + 0.9375f;
    }
    t -= 2.625f / d1;
    return n1 * t * t + 0.984375f;
}

// ---- values

float lerpOf(float a, float b, float e) {
    // The factor is not clamped, because the back and elastic eases go below 0 or above 1 and the
    // value has to follow them past its end points.
    return a + (b - a) * e;
}
Vec3 lerpOf(Vec3 a, Vec3 b, float e) {
    return {lerpOf(a.x, b.x, e), lerpOf(a.y, b.y, e), lerpOf(a.z, b.z, e)};
}
Color lerpOf(Color a, Color b, float e) {
    return {lerpOf(a.r, b.r, e), lerpOf(a.g, b.g, e), lerpOf(a.b, b.b, e), lerpOf(a.a, b.a, e)};
}
float addOf(float a, float b) {
    return a + b;
}
Vec3 addOf(Vec3 a, Vec3 b) {
    return a + b;
}
// Adds alpha along with the other channels and does not limit the sums.
Color addOf(Color a, Color b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a};
}

// Drives a value of type T between two end points. capture() has to run before apply(), since
// until then both ends are just T{}.
template <class T>
class LerpValue final : public TweenValue {
public:
    LerpValue(std::function<T()> get, std::function<void(T)> set, T arg)
        : get_(std::move(get)), set_(std::move(set)), arg_(arg) {}
    // Works out the ends from the live value. With a current value of 10 and an argument of 3, a
    // plain tween runs 10 to 3, relative 10 to 13, from 3 to 10, and both together 13 to 10.
    void capture(bool relative, bool from) override {
        T cur = get_();
        T other = relative ? addOf(cur, arg_) : arg_;
        a_ = from ? other : cur;
        b_ = from ? cur : other;
    }
    // Exactly the end points at 0 and 1, so a finished tween lands on its value bit for bit.
    void apply(float e) override { set_(e == 1.0f ? b_ : e == 0.0f ? a_ : lerpOf(a_, b_, e)); }

private:
    std::function<T()> get_;
    std::function<void(T)> set_;
    T arg_, a_{}, b_{};
};

// Keeps a start and a signed turn instead of two ends, so that the direction and the number of
// full turns survive. Interpolating between two normalised angles would lose both.
class AngleValue final : public TweenValue {
public:
    AngleValue(std::function<float()> get, std::function<void(float)> set, float arg)
        : get_(std::move(get)), set_(std::move(set)), arg_(arg) {}
    void capture(bool relative, bool from) override {
        float cur = get_();
        if (relative) {  // exact degrees: a relative 360 is a full turn
            // With from, the turn runs backwards to the current angle: at 30 degrees, a relative
            // 360 starts at 390, turns by -360 and ends at 30.
            a_ = from ? cur + arg_ : cur;
            d_ = from ? -arg_ : arg_;
        } else {
            a_ = from ? arg_ : cur;
            // An absolute target gets its turn from deltaAngle and not from a subtraction, which
            // would ignore that angles wrap round.
            d_ = from ? deltaAngle(arg_, cur) : deltaAngle(cur, arg_);
        }
        end_ = a_ + d_;
        // For an absolute target the end is stored as given, because adding the turn back to the
        // start could miss it by a rounding error.
        if (!relative) end_ = from ? cur : arg_;
    }
    // The sum may lie beyond a full turn, so the angle is normalised only as it is written; a_ and
    // d_ stay as captured.
    void apply(float e) override { set_(normalizeAngle(e == 1.0f ? end_ : e == 0.0f ? a_ : a_ + d_ * e)); }

private:
    std::function<float()> get_;
    std::function<void(float)> set_;
    float arg_, a_ = 0, d_ = 0, end_ = 0;
};

// Fades a colour through its alpha alone. Unlike LerpValue<Color>, it captures no other channel.
class AlphaValue final : public TweenValue {
public:
    AlphaValue(std::function<Color()> get, std::function<void(Color)> set, float arg)
        : get_(std::move(get)), set_(std::move(set)), arg_(arg) {}
    void capture(bool relative, bool from) override {
        float cur = get_().a;
        float other = relative ? cur + arg_ : arg_;
        a_ = from ? other : cur;
        b_ = from ? cur : other;
    }
    void apply(float e) override {
        // The colour is read again at each step, so changes made elsewhere to red, green or blue
        // are kept instead of being overwritten with old values.
        Color c = get_();
        c.a = e == 1.0f ? b_ : e == 0.0f ? a_ : lerpOf(a_, b_, e);
        set_(c);
    }

private:
    std::function<Color()> get_;
    std::function<void(Color)> set_;
    float arg_, a_ = 0, b_ = 0;
};

// Splits UTF-8 text into one string per code point, so that a text tween does not cut a character
// in the middle. Continuation bytes have the top bits 10, which the mask 0xC0 tests for: the bytes
// 61 C3 A9 give two pieces, 61 and C3 A9. Joined again, the pieces give the input back.
std::vector<std::string> codePoints(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        // Starting at i + 1 takes at least one byte per round, so the loop ends even on text that
        // begins with a continuation byte.
        std::size_t j = i + 1;
        while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
        out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// Changes one text into another from the left, one code point at a time: the first n positions
// show the new text and the rest still show the old one.
class TextValue final : public TweenValue {
public:
    TextValue(std::function<std::string()> get, std::function<void(std::string)> set, std::string arg)
        : get_(std::move(get)), set_(std::move(set)), arg_(std::move(arg)) {}
    void capture(bool relative, bool from) override {
        std::string cur = get_();
        std::string other = relative ? cur + arg_ : arg_;
        a_ = codePoints(from ? other : cur);
        b_ = codePoints(from ? cur : other);
    }
    void apply(float e) override {
        // The longer text sets the number of positions. From "abcd" to "xy" there are four: at e =
        // 0.5 n is 2 and the text is "xycd", at 0.75 it is "xyd", and at 1 it is "xy".
        const std::size_t total = std::max(a_.size(), b_.size());
        std::size_t n = total;
        // Eases can leave the range 0 to 1. Converting a negative float to size_t would be
        // undefined, so anything at or below 0 shows the old text; from 1 upwards n stays at total
        // and the new text is complete.
        if (e < 1.0f) n = e <= 0 ? 0 : std::min(total, static_cast<std::size_t>(std::floor(e * total)));
        std::string s;
        for (std::size_t i = 0; i < std::min(n, b_.size()); ++i) s += b_[i];
        for (std::size_t i = n; i < a_.size(); ++i) s += a_[i];
        set_(std::move(s));
    }

private:
    std::function<std::string()> get_;
    std::function<void(std::string)> set_;
    std::string arg_;
    std::vector<std::string> a_, b_;
};

// A ColorTarget need not be a Component, hence the dynamic_cast across the two types. When it is
// not one, the result is null and the tween is made without an object.
const GameObject* objectOf(ColorTarget* c) {
    auto* comp = dynamic_cast<Component*>(c);
    return comp ? comp->gameObject() : nullptr;
}

}  // namespace

// The cast to unsigned char matters: tolower is undefined for negative values, which a plain char
// can hold for bytes above 127.
std::string detail::tweenNameKey(std::string_view s) {
    std::string out;
    for (char ch : s)
        if (ch != '_' && ch != ' ' && ch != '-')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

// ---------------------------------------------------------------- eases

float evaluateEase(Ease e, float t) {
    // Pins both ends exactly. Some formulas miss them: InExpo gives 2^-10 at 0 and OutExpo gives 1
    // - 2^-10 at 1. The apply() methods compare with 0.0f and 1.0f to land on the exact end
    // values.
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // c1 and c2 set how far the back eases overshoot, and c3 is c1 + 1 so that InBack reaches 1 at
    // t = 1. c4 and c5 are the angular speeds of the elastic waves, whose periods come to 0.3 and
    // 0.225 of the duration.
    const float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1, c4 = 2 * kPi / 3, c5 = 2 * kPi / 4.5f;
    switch (e) {
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine:
            return std::sin(t * kPi / 2);
        case Ease::InOutSine:
            return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        // The in-out eases join two halves that meet at 0.5. Here t = 0.25 gives 0.125 and t =
        // 0.75 gives 1 - 0.25 / 2 = 0.875.
        case Ease::InOutQuad:
            return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1 - std::pow(1 - t, 3.0f);
        case Ease::InOutCubic:
            return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
        case Ease::InQuart:
            return t * t * t * t;
        case Ease::OutQuart:
            return 1 - std::pow(1 - t, 4.0f);
        case Ease::InOutQuart:
            return t < 0.5f ? 8 * t * t * t * t : 1 - std::pow(-2 * t + 2, 4.0f) / 2;
        case Ease::InExpo:
            return std::pow(2.0f, 10 * t - 10);
        case Ease::OutExpo:
            return 1 - std::pow(2.0f, -10 * t);
        case Ease::InOutExpo:
            return t < 0.5f ? std::pow(2.0f, 20 * t - 10) / 2 : (2 - std::pow(2.0f, -20 * t + 10)) / 2;
        // Back eases leave the range 0 to 1: InBack is about -0.088 at t = 0.5, and OutBack about
        // 1.088.
        case Ease::InBack:
            return c3 * t * t * t - c1 * t * t;
        case Ease::OutBack:
            return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
        case Ease::InOutBack:
            return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c2 + 1) * 2 * t - c2)) / 2
                            : (std::pow(2 * t - 2, 2.0f) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
        // The phase offsets put the sine at a peak where the curve must meet its end. At t = 1 the
        // angle is -0.75 * c4, a quarter turn back, so the result is 1.
        case Ease::InElastic:
            return -std::pow(2.0f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * c4);
        case Ease::OutElastic:
            return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * c4) + 1;
        case Ease::InOutElastic:
            return t < 0.5f ? -(std::pow(2.0f, 20 * t - 10) * std::sin((20 * t - 11.125f) * c5)) / 2
                            : (std::pow(2.0f, -20 * t + 10) * std::sin((20 * t - 11.125f) * c5)) / 2 + 1;
        // The in and in-out bounces are mirrored or halved copies of bounceOut: at t = 0.5,
        // InBounce gives 1 - 0.765625 = 0.234375.
        case Ease::InBounce:
            return 1 - bounceOut(1 - t);
        case Ease::OutBounce:
            return bounceOut(t);
        case Ease::InOutBounce:
            return t < 0.5f ? (1 - bounceOut(1 - 2 * t)) / 2 : (1 + bounceOut(2 * t - 1)) / 2;
    }
    // Reached for an enum value that has no case above, which then acts as linear.
    return t;
}

std::optional<Ease> easeFromName(std::string_view name) {
    // Keys are in the form tweenNameKey produces, so "Out-Quad" and "out_quad" both find
    // "outquad". A name not listed gives nullopt, and the caller decides what to do.
    static const std::pair<const char*, Ease> kNames[] = {
        {"linear", Ease::Linear},           {"insine", Ease::InSine},
        {"outsine", Ease::OutSine},         {"inoutsine", Ease::InOutSine},
        {"inquad", Ease::InQuad},           {"outquad", Ease::OutQuad},
        {"inoutquad", Ease::InOutQuad},     {"incubic", Ease::InCubic},
        {"outcubic", Ease::OutCubic},       {"inoutcubic", Ease::InOutCubic},
        {"inquart", Ease::InQuart},         {"outquart", Ease::OutQuart},
        {"inoutquart", Ease::InOutQuart},   {"inexpo", Ease::InExpo},
        {"outexpo", Ease::OutExpo},         {"inoutexpo", Ease::InOutExpo},
        {"inback", Ease::InBack},           {"outback", Ease::OutBack},
        {"inoutback", Ease::InOutBack},     {"inelastic", Ease::InElastic},
        {"outelastic", Ease::OutElastic},   {"inoutelastic", Ease::InOutElastic},
        {"inbounce", Ease::InBounce},       {"outbounce", Ease::OutBounce},
        {"inoutbounce", Ease::InOutBounce},
    };
    const std::string n = detail::tweenNameKey(name);
    for (auto& [text, ease] : kNames)
        if (n == text) return ease;
    return std::nullopt;
}

// ---- factories

TweenHandle TweenManager::custom(std::unique_ptr<TweenValue> value, float duration) {
    // A null value is refused with an empty handle before add sees it.
    if (!value) return {};
    return add(std::move(value), duration, nullptr);
}

// The getter is stored and not called here; the value reads it in capture(). These overloads tie
// the tween to no object, so a caller that wants one sets it on the handle, as
// TweenAnimation::build does.
TweenHandle TweenManager::to(std::function<float()> get, std::function<void(float)> set, float to,
                             float duration) {
    return add(std::make_unique<LerpValue<float>>(std::move(get), std::move(set), to), duration, nullptr);
}
TweenHandle TweenManager::to(std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 to,
                             float duration) {
    return add(std::make_unique<LerpValue<Vec3>>(std::move(get), std::move(set), to), duration, nullptr);
}
TweenHandle TweenManager::to(std::function<Color()> get, std::function<void(Color)> set, Color to,
                             float duration) {
    return add(std::make_unique<LerpValue<Color>>(std::move(get), std::move(set), to), duration, nullptr);
}
TweenHandle TweenManager::toAngle(std::function<float()> get, std::function<void(float)> set, float to,
                                  float duration) {
    return add(std::make_unique<AngleValue>(std::move(get), std::move(set), to), duration, nullptr);
}
TweenHandle TweenManager::fade(std::function<Color()> get, std::function<void(Color)> set, float alpha,
                               float duration) {
    return add(std::make_unique<AlphaValue>(std::move(get), std::move(set), alpha), duration, nullptr);
}
TweenHandle TweenManager::color(std::function<Color()> get, std::function<void(Color)> set, Color end,
                                float duration) {
    return to(std::move(get), std::move(set), end, duration);
}
TweenHandle TweenManager::text(std::function<std::string()> get, std::function<void(std::string)> set,
                               std::string to, float duration) {
    return add(std::make_unique<TextValue>(std::move(get), std::move(set), std::move(to)), duration, nullptr);
}

// The lambdas keep a bare pointer to obj, so they must not run once the object is gone. The object
// is also passed to add, which ties the tween to it.
TweenHandle TweenManager::move(GameObject* obj, Vec3 to, float duration) {
    if (!obj) return {};
    return add(std::make_unique<LerpValue<Vec3>>([obj] { return obj->position(); },
                                                 [obj](Vec3 p) { obj->setPosition(p); }, to),
               duration, obj);
}
TweenHandle TweenManager::localMove(GameObject* obj, Vec3 to, float duration) {
    if (!obj) return {};
    return add(std::make_unique<LerpValue<Vec3>>([obj] { return obj->localPosition(); },
                                                 [obj](Vec3 p) { obj->setLocalPosition(p); }, to),
               duration, obj);
}
// Uses AngleValue, as toAngle does, so an absolute target follows deltaAngle and a relative one
// can make full turns.
TweenHandle TweenManager::rotate(GameObject* obj, float angle, float duration) {
    if (!obj) return {};
    return add(std::make_unique<AngleValue>([obj] { return obj->angle(); },
                                            [obj](float a) { obj->setAngle(a); }, angle),
               duration, obj);
}
TweenHandle TweenManager::localRotate(GameObject* obj, float angle, float duration) {
    if (!obj) return {};
    return add(std::make_unique<AngleValue>([obj] { return obj->localAngle(); },
                                            [obj](float a) { obj->setLocalAngle(a); }, angle),
               duration, obj);
}
TweenHandle TweenManager::scale(GameObject* obj, Vec3 to, float duration) {
    if (!obj) return {};
    return add(std::make_unique<LerpValue<Vec3>>([obj] { return obj->localScale(); },
                                                 [obj](Vec3 s) { obj->setLocalScale(s); }, to),
               duration, obj);
}
TweenHandle TweenManager::scale(GameObject* obj, float uniform, float duration) {
    return scale(obj, Vec3{uniform, uniform, uniform}, duration);
}
// Fades through AlphaValue, so just the alpha is driven, while the color overload below writes the
// whole colour.
TweenHandle TweenManager::fade(ColorTarget* c, float alpha, float duration) {
    if (!c) return {};
    return add(
        std::make_unique<AlphaValue>([c] { return c->color(); }, [c](Color v) { c->setColor(v); }, alpha),
        duration, objectOf(c));
}
TweenHandle TweenManager::color(ColorTarget* c, Color to, float duration) {
    if (!c) return {};
    return add(
        std::make_unique<LerpValue<Color>>([c] { return c->color(); }, [c](Color v) { c->setColor(v); }, to),
        duration, objectOf(c));
}

}  // namespace velmora
