#include "platform/animator.h"

#include "platform/engine.h"
#include "platform/resources.h"

namespace velmora {

void ParticleEffect::Play(bool withChildren) {
    playing_ = true;
    ++playCount_;
    startedAt_ = gameObject()->scene() ? engine().time().time : 0;
    if (!withChildren) return;
    for (auto& ch : gameObject()->children()) {
        std::vector<ParticleEffect*> effects;
        ch->getComponentsInChildren(effects);
        for (auto* e : effects) e->Play(false);
    }
}

void ParticleEffect::Update() {
    if (playing_ && engine().time().time - startedAt_ >= duration) playing_ = false;
}

void registerEffectComponents(ComponentRegistry& r) {
    r.add<Animator>([](Component& c, const nlohmann::json& j, LoadContext&) {
        static_cast<Animator&>(c).setDefaultState(jsonValue(j, "state", std::string()));
    });
    r.add<ParticleEffect>([](Component& c, const nlohmann::json& j, LoadContext&) {
        static_cast<ParticleEffect&>(c).duration = jsonValue(j, "duration", 1.0f);
    });
}

}  // namespace velmora
