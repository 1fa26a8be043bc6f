#include "platform/tween.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/ui.h"

namespace velmora {

namespace detail {
struct TweenRecord {
    TweenHandle self;
    std::unique_ptr<TweenValue> value;
    float duration = 0;
    float delay = 0;
    Ease ease = kDefaultEase;
    int loops = 1;
    LoopType loopType = LoopType::Restart;
    bool relative = false;
    bool from = false;
    bool autoKill = true;
    bool unscaled = false;
    std::string id;
    bool hasTarget = false;
    ObjectId target = 0;        // what killTarget and friends match
    ObjectHandle targetHandle;  // what each step checks, without an id lookup
    std::function<void()> onComplete;

    double elapsed = 0;            // since (re)start, delay included
    std::uint64_t stampFrame = 0;  // frame of creation or restart: no advance in it
    bool captured = false;
    bool paused = false;
    bool completed = false;
};
}  // namespace detail

using detail::TweenRecord;
using detail::TweenValue;

namespace {

constexpr float kPi = 3.14159265358979f;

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
Color addOf(Color a, Color b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a};
}

template <class T>
class LerpValue final : public TweenValue {
  public:
    LerpValue(std::function<T()> get, std::function<void(T)> set, T arg)
        : get_(std::move(get)), set_(std::move(set)), arg_(arg) {}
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

class AngleValue final : public TweenValue {
  public:
    AngleValue(std::function<float()> get, std::function<void(float)> set, float arg)
        : get_(std::move(get)), set_(std::move(set)), arg_(arg) {}
    void capture(bool relative, bool from) override {
        float cur = get_();
        if (relative) {  // exact degrees: a relative 360 is a full turn
            a_ = from ? cur + arg_ : cur;
            d_ = from ? -arg_ : arg_;
        } else {
            a_ = from ? arg_ : cur;
            d_ = from ? deltaAngle(arg_, cur) : deltaAngle(cur, arg_);
        }
        end_ = a_ + d_;
        if (!relative) end_ = from ? cur : arg_;
    }
    void apply(float e) override { set_(normalizeAngle(e == 1.0f ? end_ : e == 0.0f ? a_ : a_ + d_ * e)); }

  private:
    std::function<float()> get_;
    std::function<void(float)> set_;
    float arg_, a_ = 0, d_ = 0, end_ = 0;
};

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
        Color c = get_();
        c.a = e == 1.0f ? b_ : e == 0.0f ? a_ : lerpOf(a_, b_, e);
        set_(c);
    }

  private:
    std::function<Color()> get_;
    std::function<void(Color)> set_;
    float arg_, a_ = 0, b_ = 0;
};

std::vector<std::string> codePoints(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t j = i + 1;
        while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
        out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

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
        const std::size_t total = std::max(a_.size(), b_.size());
        std::size_t n = total;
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

const GameObject* objectOf(ColorTarget* c) {
    auto* comp = dynamic_cast<Component*>(c);
    return comp ? comp->gameObject() : nullptr;
}

std::string normalizedName(std::string_view s) {
    std::string out;
    for (char ch : s)
        if (ch != '_' && ch != ' ' && ch != '-')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

}  // namespace

// ---------------------------------------------------------------- eases

float evaluateEase(Ease e, float t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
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
        case Ease::InBack:
            return c3 * t * t * t - c1 * t * t;
        case Ease::OutBack:
            return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
        case Ease::InOutBack:
            return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c2 + 1) * 2 * t - c2)) / 2
                            : (std::pow(2 * t - 2, 2.0f) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
        case Ease::InElastic:
            return -std::pow(2.0f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * c4);
        case Ease::OutElastic:
            return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * c4) + 1;
        case Ease::InOutElastic:
            return t < 0.5f ? -(std::pow(2.0f, 20 * t - 10) * std::sin((20 * t - 11.125f) * c5)) / 2
                            : (std::pow(2.0f, -20 * t + 10) * std::sin((20 * t - 11.125f) * c5)) / 2 + 1;
        case Ease::InBounce:
            return 1 - bounceOut(1 - t);
        case Ease::OutBounce:
            return bounceOut(t);
        case Ease::InOutBounce:
            return t < 0.5f ? (1 - bounceOut(1 - 2 * t)) / 2 : (1 + bounceOut(2 * t - 1)) / 2;
    }
    return t;
}

std::optional<Ease> easeFromName(std::string_view name) {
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
    const std::string n = normalizedName(name);
    for (auto& [text, ease] : kNames)
        if (n == text) return ease;
    return std::nullopt;
}

// ---------------------------------------------------------------- TweenHandle

bool TweenHandle::isActive() const {
    return manager_ && manager_->isActive(*this);
}

bool TweenHandle::isPlaying() const {
    TweenRecord* r = record();
    return r && !r->paused && !r->completed;
}

bool TweenHandle::isComplete() const {
    TweenRecord* r = record();
    return r && r->completed;
}

TweenRecord* TweenHandle::record() const {
    return manager_ ? manager_->find(*this) : nullptr;
}

TweenHandle& TweenHandle::setDelay(float seconds) {
    if (TweenRecord* r = record()) r->delay = std::max(0.0f, seconds);
    return *this;
}
TweenHandle& TweenHandle::setEase(Ease e) {
    if (TweenRecord* r = record()) r->ease = e;
    return *this;
}
TweenHandle& TweenHandle::setLoops(int loops, LoopType type) {
    if (TweenRecord* r = record()) {
        r->loops = loops < 0 ? -1 : std::max(1, loops);
        r->loopType = type;
    }
    return *this;
}
TweenHandle& TweenHandle::setRelative(bool relative) {
    if (TweenRecord* r = record()) r->relative = relative;
    return *this;
}
TweenHandle& TweenHandle::setFrom(bool from) {
    if (TweenRecord* r = record()) r->from = from;
    return *this;
}
TweenHandle& TweenHandle::setId(std::string id) {
    if (TweenRecord* r = record()) r->id = std::move(id);
    return *this;
}
TweenHandle& TweenHandle::setTarget(const GameObject* target) {
    if (TweenRecord* r = record()) {
        r->hasTarget = target != nullptr;
        r->target = target ? target->id() : 0;
        r->targetHandle = const_cast<GameObject*>(target);
    }
    return *this;
}
TweenHandle& TweenHandle::setAutoKill(bool autoKill) {
    if (TweenRecord* r = record()) r->autoKill = autoKill;
    return *this;
}
TweenHandle& TweenHandle::setUnscaled(bool unscaled) {
    if (TweenRecord* r = record()) r->unscaled = unscaled;
    return *this;
}
TweenHandle& TweenHandle::onComplete(std::function<void()> fn) {
    if (TweenRecord* r = record()) r->onComplete = std::move(fn);
    return *this;
}

void TweenHandle::kill(bool complete) {
    if (manager_) manager_->kill(*this, complete);
}
void TweenHandle::pause() {
    if (manager_) manager_->pause(*this);
}
void TweenHandle::play() {
    if (manager_) manager_->play(*this);
}
void TweenHandle::restart() {
    if (manager_) manager_->restart(*this);
}

// ---------------------------------------------------------------- TweenManager

TweenManager::TweenManager(Engine& e) : engine_(e) {}
TweenManager::~TweenManager() = default;

TweenRecord* TweenManager::find(TweenHandle h) const {
    if (h.manager_ != this || h.generation_ == 0 || h.index_ >= slots_.size()) return nullptr;
    const Slot& s = slots_[h.index_];
    return s.generation == h.generation_ ? s.rec.get() : nullptr;
}

bool TweenManager::isActive(TweenHandle h) const {
    return find(h) != nullptr;
}

TweenHandle TweenManager::add(std::unique_ptr<TweenValue> value, float duration, const GameObject* target) {
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    auto rec = std::make_unique<TweenRecord>();
    rec->self = TweenHandle(this, index, slots_[index].generation);
    rec->value = std::move(value);
    rec->duration = std::max(0.0f, duration);
    rec->hasTarget = target != nullptr;
    rec->target = target ? target->id() : 0;
    rec->targetHandle = const_cast<GameObject*>(target);
    rec->stampFrame = engine_.time().frameCount;
    TweenHandle h = rec->self;
    slots_[index].rec = std::move(rec);
    order_.push_back(h);
    ++live_;
    if (order_.size() > 2 * live_ + 32) {
        std::erase_if(order_, [this](TweenHandle x) { return find(x) == nullptr; });
    }
    return h;
}

void TweenManager::free(TweenRecord& r) {
    const std::uint32_t index = r.self.index_;
    // Kept until the end of the current step: the caller (or a callback) may still hold `r`.
    graveyard_.push_back(std::move(slots_[index].rec));
    if (++slots_[index].generation == 0) slots_[index].generation = 1;
    free_.push_back(index);
    --live_;
    if (!advancing_) graveyard_.clear();
}

void TweenManager::complete(TweenRecord& r) {
    if (!r.captured) {
        r.value->capture(r.relative, r.from);
        r.captured = true;
    }
    float end = 1;
    if (r.loops > 0 && r.loopType == LoopType::Yoyo && r.loops % 2 == 0) end = 0;
    r.value->apply(end);
    std::function<void()> cb = r.onComplete;
    r.completed = true;
    if (r.autoKill) free(r);
    if (cb) cb();
}

void TweenManager::update(TweenRecord& r) {
    double pos = r.elapsed - r.delay;
    const bool inDelay = pos + kTimeTolerance < 0;
    if (!r.captured) {
        if (inDelay && !r.from) return;
        r.value->capture(r.relative, r.from);
        r.captured = true;
    }
    if (inDelay) {
        r.value->apply(0);  // a from tween shows its from value through the delay
        return;
    }
    pos = std::max(0.0, pos);
    const double d = r.duration;
    if (r.loops > 0 && pos + kTimeTolerance >= r.loops * d) {
        complete(r);
        return;
    }
    if (d <= 0) {  // endless and instant: sits at the end
        r.value->apply(1);
        return;
    }
    const double k = std::floor(pos / d);
    float f = static_cast<float>((pos - k * d) / d);
    f = std::clamp(f, 0.0f, 1.0f);
    if (r.loopType == LoopType::Yoyo && std::fmod(k, 2.0) == 1.0) f = 1 - f;
    r.value->apply(evaluateEase(r.ease, f));
}

void TweenManager::advance() {
    const Time& time = engine_.time();
    auto inScene = [this](const ObjectHandle& h) {
        GameObject* o = h.get();
        return o && o->scene() == &engine_.scene();
    };
    advancing_ = true;
    // Tweens made during this step (in completions) begin in the next frame.
    const std::size_t n = order_.size();
    for (std::size_t i = 0; i < n; ++i) {
        TweenRecord* r = find(order_[i]);
        if (!r) continue;
        if (r->hasTarget && !inScene(r->targetHandle)) {
            free(*r);
            continue;
        }
        if (r->paused || r->completed) continue;
        if (r->stampFrame != time.frameCount)
            r->elapsed += r->unscaled ? time.unscaledDeltaTime : time.deltaTime;
        update(*r);
    }
    std::erase_if(order_, [this](TweenHandle x) { return find(x) == nullptr; });
    advancing_ = false;
    graveyard_.clear();
}

void TweenManager::kill(TweenHandle h, bool complete) {
    TweenRecord* r = find(h);
    if (!r) return;
    if (complete && !r->completed) {
        r->autoKill = true;
        const bool wasAdvancing = advancing_;
        advancing_ = true;  // keep `r` alive through its callback
        this->complete(*r);
        advancing_ = wasAdvancing;
        if (!advancing_) graveyard_.clear();
        return;
    }
    free(*r);
}

void TweenManager::pause(TweenHandle h) {
    if (TweenRecord* r = find(h)) r->paused = true;
}

void TweenManager::play(TweenHandle h) {
    if (TweenRecord* r = find(h)) r->paused = false;
}

void TweenManager::doRestart(TweenRecord& r) {
    r.elapsed = 0;
    r.paused = false;
    r.completed = false;
    r.stampFrame = engine_.time().frameCount;
    if (r.captured) r.value->apply(0);
}

void TweenManager::restart(TweenHandle h) {
    if (TweenRecord* r = find(h)) doRestart(*r);
}

void TweenManager::rewind(TweenHandle h) {
    TweenRecord* r = find(h);
    if (!r) return;
    if (!r->captured) {
        r->value->capture(r->relative, r->from);
        r->captured = true;
    }
    r->value->apply(0);
}

template <class Pick>
int TweenManager::forEach(Pick&& pick, const std::function<void(TweenRecord&)>& act) {
    int n = 0;
    const bool wasAdvancing = advancing_;
    advancing_ = true;  // records freed by `act` stay valid until the loop is done
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        TweenRecord* r = slots_[i].rec.get();
        if (r && pick(*r)) {
            act(*r);
            ++n;
        }
    }
    advancing_ = wasAdvancing;
    if (!advancing_) graveyard_.clear();
    return n;
}

int TweenManager::killById(std::string_view id, bool complete) {
    return forEach([&](TweenRecord& r) { return r.id == id; },
                   [&](TweenRecord& r) { kill(r.self, complete); });
}
int TweenManager::pauseById(std::string_view id) {
    return forEach([&](TweenRecord& r) { return r.id == id; }, [](TweenRecord& r) { r.paused = true; });
}
int TweenManager::playById(std::string_view id) {
    return forEach([&](TweenRecord& r) { return r.id == id; }, [](TweenRecord& r) { r.paused = false; });
}
int TweenManager::restartById(std::string_view id) {
    return forEach([&](TweenRecord& r) { return r.id == id; }, [this](TweenRecord& r) { doRestart(r); });
}
int TweenManager::killTarget(ObjectId target, bool complete) {
    return forEach([&](TweenRecord& r) { return r.hasTarget && r.target == target; },
                   [&](TweenRecord& r) { kill(r.self, complete); });
}
int TweenManager::pauseTarget(ObjectId target) {
    return forEach([&](TweenRecord& r) { return r.hasTarget && r.target == target; },
                   [](TweenRecord& r) { r.paused = true; });
}
int TweenManager::playTarget(ObjectId target) {
    return forEach([&](TweenRecord& r) { return r.hasTarget && r.target == target; },
                   [](TweenRecord& r) { r.paused = false; });
}
void TweenManager::killAll() {
    forEach([](TweenRecord&) { return true; }, [this](TweenRecord& r) { free(r); });
}

std::size_t TweenManager::count() const {
    return live_;
}

// ---- factories

TweenHandle TweenManager::custom(std::unique_ptr<TweenValue> value, float duration) {
    if (!value) return {};
    return add(std::move(value), duration, nullptr);
}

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

// ---------------------------------------------------------------- TweenAnimation

std::optional<TweenAnimation::Kind> TweenAnimation::kindFromName(std::string_view name) {
    static const std::pair<const char*, Kind> kNames[] = {
        {"move", Kind::Move},
        {"localmove", Kind::LocalMove},
        {"anchormove", Kind::AnchorMove},
        {"rotate", Kind::Rotate},
        {"localrotate", Kind::LocalRotate},
        {"scale", Kind::Scale},
        {"fade", Kind::Fade},
        {"color", Kind::Color},
        {"fill", Kind::Fill},
    };
    const std::string n = normalizedName(name);
    for (auto& [text, kind] : kNames)
        if (n == text) return kind;
    return std::nullopt;
}

TweenHandle TweenAnimation::build() {
    GameObject* obj = gameObject();
    if (!obj || !obj->scene()) return {};
    TweenManager& tm = engine().tweens();
    State& st = state_;
    // Getters read the live value the first time only; later builds replay from that start.
    auto vec3 = [&st](std::function<Vec3()> read) {
        return [&st, read = std::move(read)] {
            if (!st.haveStart) {
                Vec3 v = read();
                st.start = {v.x, v.y, v.z, 0};
                st.haveStart = true;
            }
            return Vec3{st.start[0], st.start[1], st.start[2]};
        };
    };
    auto scalar = [&st](std::function<float()> read) {
        return [&st, read = std::move(read)] {
            if (!st.haveStart) {
                st.start = {read(), 0, 0, 0};
                st.haveStart = true;
            }
            return st.start[0];
        };
    };
    const Vec3 end3{endValue[0], endValue[1], endValue[2]};
    TweenHandle h;
    switch (kind) {
        case Kind::Move:
            h = tm.to(
                vec3([obj] { return obj->position(); }), [obj](Vec3 p) { obj->setPosition(p); }, end3,
                duration);
            break;
        case Kind::LocalMove:
            h = tm.to(
                vec3([obj] { return obj->localPosition(); }), [obj](Vec3 p) { obj->setLocalPosition(p); },
                end3, duration);
            break;
        case Kind::AnchorMove: {
            auto* rt = obj->getComponent<RectTransform>();
            if (!rt) break;
            h = tm.to(
                vec3([rt] { return Vec3(rt->anchoredPosition); }),
                [rt](Vec3 p) { rt->anchoredPosition = p.xy(); }, Vec3{endValue[0], endValue[1], 0}, duration);
            break;
        }
        case Kind::Rotate:
            h = tm.toAngle(
                scalar([obj] { return obj->angle(); }), [obj](float a) { obj->setAngle(a); }, endValue[0],
                duration);
            break;
        case Kind::LocalRotate:
            h = tm.toAngle(
                scalar([obj] { return obj->localAngle(); }), [obj](float a) { obj->setLocalAngle(a); },
                endValue[0], duration);
            break;
        case Kind::Scale:
            h = tm.to(
                vec3([obj] { return obj->localScale(); }), [obj](Vec3 s) { obj->setLocalScale(s); }, end3,
                duration);
            break;
        case Kind::Fade: {
            auto* ct = obj->getComponent<ColorTarget>();
            if (!ct) break;
            h = tm.to(
                scalar([ct] { return ct->color().a; }),
                [ct](float a) {
                    Color c = ct->color();
                    c.a = a;
                    ct->setColor(c);
                },
                endValue[0], duration);
            break;
        }
        case Kind::Color: {
            auto* ct = obj->getComponent<ColorTarget>();
            if (!ct) break;
            auto read = [&st, ct] {
                if (!st.haveStart) {
                    Color c = ct->color();
                    st.start = {c.r, c.g, c.b, c.a};
                    st.haveStart = true;
                }
                return Color{st.start[0], st.start[1], st.start[2], st.start[3]};
            };
            h = tm.to(
                std::function<Color()>(read), [ct](Color c) { ct->setColor(c); },
                Color{endValue[0], endValue[1], endValue[2], endValue[3]}, duration);
            break;
        }
        case Kind::Fill: {
            auto* img = obj->getComponent<Image>();
            if (!img) break;
            h = tm.to(
                scalar([img] { return img->fillAmount(); }), [img](float f) { img->setFillAmount(f); },
                endValue[0], duration);
            break;
        }
    }
    if (!h.isActive()) {
        log::warn("TweenAnimation \"" + id + "\" on " + obj->path() + ": nothing to animate");
        return {};
    }
    h.setTarget(obj)
        .setId(id)
        .setDelay(delay)
        .setEase(ease)
        .setLoops(loops, loopType)
        .setRelative(relative)
        .setFrom(from)
        .setAutoKill(autoKill)
        .setUnscaled(unscaled)
        .onComplete([this] {
            invokeAll(onCompleteCalls);
            auto callbacks = onComplete;  // a callback may edit the list
            for (auto& fn : callbacks)
                if (fn) fn();
        });
    return h;
}

void TweenAnimation::restart() {
    // Built anew each time, so edited fields take effect; the kept start values make this
    // the same as rewinding the old tween.
    state_.tween.kill(false);
    state_.tween = build();
    if (state_.haveStart && state_.tween.isActive()) engine().tweens().rewind(state_.tween);
}

void TweenAnimation::play() {
    if (state_.tween.isActive()) {
        if (!state_.tween.isComplete()) state_.tween.play();
        return;
    }
    restart();
}

void TweenAnimation::pause() {
    state_.tween.pause();
}

void TweenAnimation::kill(bool complete) {
    state_.tween.kill(complete);
}

bool TweenAnimation::isPlaying() const {
    return state_.tween.isPlaying();
}

void TweenAnimation::OnEnable() {
    if (autoPlay) restart();
}

void TweenAnimation::OnDestroy() {
    state_.tween.kill(false);
}

void TweenAnimation::references(RefTable& t) {
    t.each("onComplete", onCompleteCalls, boundCallReferences);
}

namespace {
template <class Fn>
void forAnimations(GameObject* obj, Fn&& fn) {
    if (!obj) return;
    std::vector<TweenAnimation*> found;  // collected first: a restart may run scene code
    for (auto& c : obj->components())
        if (auto* ta = dynamic_cast<TweenAnimation*>(c.get())) found.push_back(ta);
    for (auto* ta : found) fn(*ta);
}
}  // namespace

void TweenAnimation::RestartById(GameObject* obj, std::string_view id) {
    forAnimations(obj, [&](TweenAnimation& ta) {
        if (ta.id == id) ta.restart();
    });
}

void TweenAnimation::PlayById(GameObject* obj, std::string_view id) {
    forAnimations(obj, [&](TweenAnimation& ta) {
        if (ta.id == id) ta.play();
    });
}

void TweenAnimation::PauseById(GameObject* obj, std::string_view id) {
    forAnimations(obj, [&](TweenAnimation& ta) {
        if (ta.id == id) ta.pause();
    });
}

void TweenAnimation::RestartAll(GameObject* obj) {
    forAnimations(obj, [](TweenAnimation& ta) { ta.restart(); });
}

void TweenAnimation::PauseAll(GameObject* obj) {
    if (!obj || !obj->scene()) return;
    obj->scene()->engine().tweens().pauseTarget(obj->id());
}

// ---------------------------------------------------------------- loader

void registerTweenComponents(ComponentRegistry& registry) {
    registry.add<TweenAnimation>([](Component& c, const nlohmann::json& j, LoadContext&) {
        auto& t = static_cast<TweenAnimation&>(c);
        t.id = jsonValue(j, "id", t.id);
        if (auto k = jsonValue(j, "kind", std::string()); !k.empty()) {
            if (auto kind = TweenAnimation::kindFromName(k))
                t.kind = *kind;
            else
                log::warn("TweenAnimation: unknown kind \"" + k + "\"");
        }
        if (auto it = j.find("endValue"); it != j.end() && !it->is_null()) {
            if (it->is_number()) {
                t.endValue = {it->get<float>(), 0, 0, 0};
            } else {
                jsonExpect(*it, JsonKind::Array);
                for (std::size_t i = 0; i < 4 && i < it->size(); ++i)
                    t.endValue[i] = jsonNumber<float>((*it)[i]);
            }
        }
        t.relative = jsonValue(j, "relative", t.relative);
        t.from = jsonValue(j, "from", t.from);
        t.duration = jsonValue(j, "duration", t.duration);
        t.delay = jsonValue(j, "delay", t.delay);
        if (auto e = jsonValue(j, "ease", std::string()); !e.empty()) {
            if (auto ease = easeFromName(e))
                t.ease = *ease;
            else
                log::warn("TweenAnimation: unknown ease \"" + e + "\"");
        }
        t.loops = jsonValue(j, "loops", t.loops);
        if (auto lt = jsonValue(j, "loopType", std::string()); !lt.empty()) {
            std::string n = normalizedName(lt);
            if (n == "yoyo")
                t.loopType = LoopType::Yoyo;
            else if (n == "restart")
                t.loopType = LoopType::Restart;
            else
                log::warn("TweenAnimation: unknown loopType \"" + lt + "\"");
        }
        t.autoPlay = jsonValue(j, "autoPlay", t.autoPlay);
        t.autoKill = jsonValue(j, "autoKill", t.autoKill);
        t.unscaled = jsonValue(j, "unscaled", t.unscaled);
        readBoundCalls(jsonMember(j, "onComplete"), t.onCompleteCalls);
    });
}

}  // namespace velmora
