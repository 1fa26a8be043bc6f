// TweenAnimation: tweens set up in content on an object, and their loader.
#include "platform/tween.h"

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/tween_names.h"
#include "platform/ui.h"

namespace velmora {

// ---------------------------------------------------------------- TweenAnimation

std::optional<TweenAnimation::Kind> TweenAnimation::kindFromName(std::string_view name) {
    // The keys must be spelled the way tweenNameKey leaves a name, lower case and without
    // separators, because the name is normalised before it is compared. "Anchor_Move" becomes
    // "anchormove" and matches; a key written here with a capital could never be found.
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
    const std::string n = detail::tweenNameKey(name);
    for (auto& [text, kind] : kNames)
        if (n == text) return kind;
    return std::nullopt;
}

// Makes a new tween from the current fields and gives back its handle, leaving it to restart() to
// store it in state_. An empty handle comes back when there is no object or scene, or when the
// kind needs a component the object lacks.
TweenHandle TweenAnimation::build() {
    GameObject* obj = gameObject();
    if (!obj || !obj->scene()) return {};
    TweenManager& tm = engine().tweens();
    State& st = state_;
    // Getters read the live value the first time only; later builds replay from that start.
    auto vec3 = [&st](std::function<Vec3()> read) {
        // The getter holds a reference to this component's state_, so the tween must not run on
        // after the component is gone; OnDestroy kills it for that reason.
        return [&st, read = std::move(read)] {
            if (!st.haveStart) {
                Vec3 v = read();
                // The four slots of start are shared by the kinds: vectors fill three, angles,
                // alpha and fill amount use the first, and a colour needs all four.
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
        // Anchored positions are two-dimensional, so z is 0 in the end value and dropped again by
        // the setter.
        case Kind::AnchorMove: {
            auto* rt = obj->getComponent<RectTransform>();
            if (!rt) break;
            h = tm.to(
                vec3([rt] { return Vec3(rt->anchoredPosition); }),
                [rt](Vec3 p) { rt->anchoredPosition = p.xy(); }, Vec3{endValue[0], endValue[1], 0}, duration);
            break;
        }
        // Rotations use toAngle with the first slot of endValue, so an absolute target is reached
        // by an angle difference and not by plain interpolation between two numbers.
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
        // Alpha is tweened as a lone number. The setter reads the colour afresh at each step and
        // replaces just its alpha, so red, green and blue can be changed by other code while the
        // fade runs.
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
            // The vec3 helper would store 0 in the fourth slot and lose the starting alpha, so
            // colours have their own getter with the same read-once rule.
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
    // A kind whose component is missing breaks out of the switch with h still empty and ends up
    // here, before any options are set on it.
    if (!h.isActive()) {
        log::warn("TweenAnimation \"" + id + "\" on " + obj->path() + ": nothing to animate");
        return {};
    }
    // The to and toAngle factories pass no object to add, so the tween is tied to its object here.
    // PauseAll looks tweens up by that object's id.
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
            // Calls set up in content run before the callbacks added from code.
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
    // The rewind is skipped while no start value has been read, since there is then no earlier
    // start to return to.
    if (state_.haveStart && state_.tween.isActive()) engine().tweens().rewind(state_.tween);
}

// Resumes an active tween that has not finished. One that has completed but is still active is
// left as it is, so replaying it takes restart(). With no active tween a new one is built, again
// from the kept start.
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

// Enabling calls restart() and not play(), so an object switched off and on again begins from the
// kept start instead of going on from where it was.
void TweenAnimation::OnEnable() {
    if (autoPlay) restart();
}

// The getters point into state_ and the completion callback holds this, so the tween has to end
// with the component. Passing false asks for it to end without being completed.
void TweenAnimation::OnDestroy() {
    state_.tween.kill(false);
}

void TweenAnimation::references(RefTable& t) {
    t.each("onComplete", onCompleteCalls, boundCallReferences);
}

namespace {
// A null object is simply ignored. The pointers are gathered in component order, and fn is called
// after the walk over components() has ended.
template <class Fn>
void forAnimations(GameObject* obj, Fn&& fn) {
    if (!obj) return;
    std::vector<TweenAnimation*> found;  // collected first: a restart may run scene code
    for (auto& c : obj->components())
        if (auto* ta = dynamic_cast<TweenAnimation*>(c.get())) found.push_back(ta);
    for (auto* ta : found) fn(*ta);
}
}  // namespace

// Ids need not be unique: each animation on the object with this id restarts. The comparison is
// exact, so case and separators count here, unlike in kind and ease names.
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

// Goes through the manager by object id instead of visiting the components, and needs the scene to
// reach the engine.
void TweenAnimation::PauseAll(GameObject* obj) {
    if (!obj || !obj->scene()) return;
    obj->scene()->engine().tweens().pauseTarget(obj->id());
}

// ---------------------------------------------------------------- loader

void registerTweenComponents(ComponentRegistry& registry) {
    // Each read falls back on the field's present value, so a key missing from the content leaves
    // the default in place. Unknown names for kind, ease or loop type log a warning and also keep
    // the default.
    registry.add<TweenAnimation>([](Component& c, const nlohmann::json& j, LoadContext&) {
        auto& t = static_cast<TweenAnimation&>(c);
        t.id = jsonValue(j, "id", t.id);
        if (auto k = jsonValue(j, "kind", std::string()); !k.empty()) {
            if (auto kind = TweenAnimation::kindFromName(k))
                t.kind = *kind;
            else
                log::warn("TweenAnimation: unknown kind \"" + k + "\"");
        }
        // A plain number fills the first slot and clears the rest: 90 gives {90, 0, 0, 0}. An
        // array overwrites as many slots as it has elements, up to four, so [1, 2] leaves the last
        // two at their defaults. Null counts as absent.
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
            std::string n = detail::tweenNameKey(lt);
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
