/*
 * Plays named states and places an object along a state's key values, and times particle effects
 * by the game clock. Playing by hash resolves the name, records it through Play(name), then
 * applies the clip once at the given time; nothing here advances a clip by itself. The
 * registration at the end fills both component types from JSON.
 */
#include "platform/animator.h"

#include <algorithm>
#include <cstdint>

#include "platform/ui.h"

#include "platform/engine.h"
#include "platform/resources.h"

namespace velmora {

int Animator::StringToHash(std::string_view name) {
    // FNV-1a: stable across runs and builds, unlike std::hash.
    std::uint32_t h = 2166136261u;
    for (char c : name) {
        // The cast keeps bytes above 127 from being sign-extended where char is signed, which
        // would change the hash between platforms.
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return static_cast<int>(h);
}

void Animator::Play(int stateHash, int /*layer*/, float normalizedTime) {
    std::string name;
    for (const auto& [n, clip] : clips)
        if (StringToHash(n) == stateHash) name = n;
    // A state without a clip can still be replayed by hash if it is the current one; it is
    // recorded, but moves nothing.
    if (name.empty() && StringToHash(current_) == stateHash) name = current_;
    if (name.empty()) return;
    Play(name);
    normalizedTime_ = normalizedTime;
    if (auto it = clips.find(name); it != clips.end()) apply(it->second, normalizedTime);
}

namespace {
// Needs at least one key, which apply() checks. With three keys and t 0.75, x is 1.5, giving
// halfway between the second and third.
template <class T>
T sample(const std::vector<T>& keys, float t) {
    if (keys.size() == 1) return keys.front();
    const float x = std::clamp(t, 0.0f, 1.0f) * static_cast<float>(keys.size() - 1);
    // Stops at the last pair, so at t 1 the fraction becomes 1 and the last key comes out, with no
    // read past the end.
    const std::size_t i = std::min(keys.size() - 2, static_cast<std::size_t>(x));
    const float f = x - static_cast<float>(i);
    return keys[i] + (keys[i + 1] - keys[i]) * f;
}
}  // namespace

void Animator::apply(const ScrubClip& clip, float t) {
    GameObject* o = gameObject();
    if (!clip.anchoredPosition.empty())
        if (auto* rt = o->getComponent<RectTransform>())
            rt->anchoredPosition = sample(clip.anchoredPosition, t);
    if (!clip.scale.empty()) {
        const float s = sample(clip.scale, t);
        o->setLocalScale({s, s, 1});
    }
}

void ParticleEffect::Play(bool withChildren) {
    playing_ = true;
    ++playCount_;
    startedAt_ = gameObject()->scene() ? engine().time().time : 0;
    if (!withChildren) return;
    for (auto& ch : gameObject()->children()) {
        std::vector<ParticleEffect*> effects;
        ch->getComponentsInChildren(effects);
        // False keeps each effect from starting the ones below it again.
        for (auto* e : effects) e->Play(false);
    }
}

void ParticleEffect::Update() {
    if (playing_ && engine().time().time - startedAt_ >= duration) playing_ = false;
}

void registerEffectComponents(ComponentRegistry& r) {
    r.add<Animator>([](Component& c, const nlohmann::json& j, LoadContext&) {
        auto& a = static_cast<Animator&>(c);
        // Sets the state without an entry in the history, so loading does not look like a play.
        a.setDefaultState(jsonValue(j, "state", std::string()));
        a.speed = jsonValue(j, "speed", a.speed);
        if (const nlohmann::json& clips = jsonMember(j, "clips"); !clips.is_null()) {
            jsonExpect(clips, JsonKind::Object);
            for (auto& [name, cj] : clips.items()) {
                Animator::ScrubClip clip;
                if (const nlohmann::json& pos = jsonMember(cj, "anchoredPosition"); !pos.is_null()) {
                    jsonExpect(pos, JsonKind::Array);
                    for (auto& p : pos) clip.anchoredPosition.push_back(jsonVec2(p));
                }
                if (const nlohmann::json& sc = jsonMember(cj, "scale"); !sc.is_null()) {
                    jsonExpect(sc, JsonKind::Array);
                    for (auto& v : sc) clip.scale.push_back(v.get<float>());
                }
                a.clips[name] = std::move(clip);
            }
        }
    });
    r.add<ParticleEffect>([](Component& c, const nlohmann::json& j, LoadContext&) {
        static_cast<ParticleEffect&>(c).duration = jsonValue(j, "duration", 1.0f);
    });
}

}  // namespace velmora
