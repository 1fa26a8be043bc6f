#include "ui/effects.h"

#include <string>

#include "platform/bound_actions.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/rigidbody.h"
#include "platform/skeleton.h"
#include "platform/ui.h"
#include "ui/main_camera_script.h"

namespace velmora {

using json = nlohmann::json;

// ---------------------------------------------------------------- GhostEffect

void GhostEffect::Start() {
    for (SkeletonAnimation* s : skeletonGraphics)
        if (s) s->setEnabled(false);
    marker_ = std::make_shared<bool>(true);
    wait_ = kFirstWait;
    StopCoroutine(this, routine_);
    routine_ = StartCoroutine(this, Ghost());
}

Routine GhostEffect::Ghost() {
    for (;;) {
        co_await WaitForSeconds(wait_);
        // Still playing: wait the same time again.
        if (*marker_) Pick();
    }
}

void GhostEffect::Pick() {
    if (skeletonGraphics.empty()) return;
    int index = engine().random().range(0, static_cast<int>(skeletonGraphics.size()));
    for (SkeletonAnimation* s : skeletonGraphics)
        if (s) s->setEnabled(false);
    SkeletonAnimation* picked = skeletonGraphics[static_cast<std::size_t>(index)];
    SkeletonTrackEntry* entry = nullptr;
    if (picked) {
        picked->setEnabled(true);
        picked->Initialize(false);  // a skeleton never awake yet has no state
        if (SkeletonAnimationState* st = picked->state()) entry = st->SetAnimation(0, kIdleAnimation, false);
    }
    if (entry) {
        *marker_ = false;
        entry->Complete.push_back([weak = std::weak_ptr<bool>(marker_)](SkeletonTrackEntry&) {
            if (auto m = weak.lock()) *m = true;
        });
    }
    // A missing skeleton leaves the marker set, so the next wait picks again.
    wait_ = static_cast<float>(engine().random().range(kMinWait, kMaxWait + 1));
}

// ---------------------------------------------------------------- WindEffectScript

void WindEffectScript::Start() {
    if (rt) lastRTContent = rt->anchoredPosition.x;
    if (rtChapter) lastRTChpater = rtChapter->anchoredPosition.x;
}

void WindEffectScript::Update() {
    // A missing content counts as not moving.
    float content = rt ? rt->anchoredPosition.x : lastRTContent;
    float chapterX = rtChapter ? rtChapter->anchoredPosition.x : lastRTChpater;
    Vec2 force;
    if (content < lastRTContent || chapterX < lastRTChpater)
        force = {0, -kPush};
    else if (content > lastRTContent || chapterX > lastRTChpater)
        force = {0, kPush};
    else
        return;
    if (rgBody) rgBody->AddForce(force);
    lastRTContent = content;
    lastRTChpater = chapterX;
}

void WindEffectScript::remap(const Remapper& r) {
    r(rgBody);
    r(rt);
    r(rtChapter);
}

// ---------------------------------------------------------------- EffectScrip

void EffectScrip::Update() {
    if (!rectContent) return;
    if (auto* own = gameObject()->getComponent<RectTransform>())
        own->anchoredPosition = rectContent->anchoredPosition;
}

void EffectScrip::remap(const Remapper& r) {
    r(chapter);
    r(rt);
    r(rectContent);
}

// ---------------------------------------------------------------- SettingEffect2

void SettingEffect2::Force() {
    if (rgBody) rgBody->AddForce({0, -kPush});
}

void SettingEffect2::remap(const Remapper& r) {
    r(rgBody);
    r(rectSetting);
}

// ---------------------------------------------------------------- bindings and loaders

namespace {

// References that content may leave out (no warning then).
template <class T>
T* optionalComponent(const json& j, const char* key, LoadContext& ctx) {
    return j.contains(key) && !j[key].is_null() ? ctx.component<T>(j[key]) : nullptr;
}
GameObject* optionalObject(const json& j, const char* key, LoadContext& ctx) {
    return j.contains(key) && !j[key].is_null() ? ctx.object(j[key]) : nullptr;
}

}  // namespace

void registerEffectsActions(UiActions& a) {
    a.add<SettingEffect2>("Force", std::function<void(SettingEffect2&, const json&)>(
                                       [](SettingEffect2& s, const json&) { s.Force(); }));
    a.add<MainCameraScript>(
        "CaptureScreen", std::function<void(MainCameraScript&, const json&)>(
                             [](MainCameraScript& m, const json& arg) { m.CaptureScreen(bound::object(m, arg)); }));
}

void registerEffectsComponents(ComponentRegistry& r) {
    r.add<GhostEffect>([](Component& c, const json& j, LoadContext& ctx) {
        static_cast<GhostEffect&>(c).skeletonGraphics =
            ctx.components<SkeletonAnimation>(j.value("skeletonGraphics", json::array()));
    });
    r.add<WindEffectScript>([](Component& c, const json& j, LoadContext& ctx) {
        auto& w = static_cast<WindEffectScript&>(c);
        w.rgBody = optionalComponent<Rigidbody2D>(j, "rgBody", ctx);
        if (j.contains("touchDownPos")) w.touchDownPos = jsonVec2(j["touchDownPos"]);
        w.rt = optionalComponent<RectTransform>(j, "rt", ctx);
        w.rtChapter = optionalComponent<RectTransform>(j, "rtChapter", ctx);
        w.lastRTContent = j.value("lastRTContent", w.lastRTContent);
        w.lastRTChpater = j.value("lastRTChpater", w.lastRTChpater);
    });
    r.add<EffectScrip>([](Component& c, const json& j, LoadContext& ctx) {
        auto& e = static_cast<EffectScrip&>(c);
        e.chapter = optionalObject(j, "chapter", ctx);
        e.rt = optionalComponent<RectTransform>(j, "rt", ctx);
        e.delta = j.value("delta", e.delta);
        e.scale = j.value("scale", e.scale);
        e.rectContent = optionalComponent<RectTransform>(j, "rectContent", ctx);
    });
    r.add<SettingEffect2>([](Component& c, const json& j, LoadContext& ctx) {
        auto& s = static_cast<SettingEffect2&>(c);
        s.rgBody = optionalComponent<Rigidbody2D>(j, "rgBody", ctx);
        s.rectSetting = optionalComponent<RectTransform>(j, "rectSetting", ctx);
    });
}

}  // namespace velmora
