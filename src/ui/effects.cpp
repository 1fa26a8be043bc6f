/*
 * Drives four independent decorations. GhostEffect runs a timed routine that shows a random
 * skeleton and holds off the next pick until the animation reports completion. WindEffectScript
 * compares scroll positions between frames and turns the direction of movement into a force, while
 * EffectScrip copies a scroll position onto its own rectangle each frame. SettingEffect2 pushes
 * its body only when its bound action is called. The registration functions at the end connect
 * these types, and the camera's capture action, to content.
 */
#include "ui/effects.h"

#include <string>

#include "platform/bound_actions.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/rigidbody.h"
#include "platform/skeleton.h"
#include "platform/ui.h"
#include "ui/main_camera_script.h"

namespace velmora {

using json = nlohmann::json;

// ---------------------------------------------------------------- GhostEffect

void GhostEffect::references(RefTable& t) {
    t.ref("skeletonGraphics", skeletonGraphics);
}

void GhostEffect::Start() {
    for (const Ref<SkeletonAnimation>& s : skeletonGraphics)
        if (s) s->setEnabled(false);
    // Starts as true so that the first wait, 2.5 seconds, ends in a pick. Pick sets it to false
    // and the completion callback sets it back.
    marker_ = std::make_shared<bool>(true);
    wait_ = kFirstWait;
    // A second Start would otherwise leave two loops running, both picking skeletons and changing
    // the same wait.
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

// Hides all skeletons, then enables and plays one chosen at random. The marker is cleared only
// once a track entry exists, because that entry's completion is what sets it again.
void GhostEffect::Pick() {
    if (skeletonGraphics.empty()) return;
    // The upper bound is exclusive, so three skeletons give index 0, 1 or 2; the empty list has to
    // be turned away first.
    int index = engine().random().range(0, static_cast<int>(skeletonGraphics.size()));
    for (const Ref<SkeletonAnimation>& s : skeletonGraphics)
        if (s) s->setEnabled(false);
    SkeletonAnimation* picked = skeletonGraphics[static_cast<std::size_t>(index)].get();
    SkeletonTrackEntry* entry = nullptr;
    if (picked) {
        picked->setEnabled(true);
        picked->Initialize(false);  // a skeleton never awake yet has no state
        if (SkeletonAnimationState* st = picked->state()) entry = st->SetAnimation(0, kIdleAnimation, false);
    }
    if (entry) {
        *marker_ = false;
        // The callback holds the marker weakly: if the component and its marker are gone when the
        // animation ends, lock() returns null and nothing is written.
        entry->Complete.push_back([weak = std::weak_ptr<bool>(marker_)](SkeletonTrackEntry&) {
            if (auto m = weak.lock()) *m = true;
        });
    }
    // A missing skeleton leaves the marker set, so the next wait picks again.
    wait_ = static_cast<float>(engine().random().range(kMinWait, kMaxWait + 1));
}

// ---------------------------------------------------------------- WindEffectScript

void WindEffectScript::Start() {
    // Takes the present position as the baseline, so that the first Update does not mistake the
    // layout's starting offset for a scroll.
    if (rt) lastRTContent = rt->anchoredPosition.x;
    if (rtChapter) lastRTChpater = rtChapter->anchoredPosition.x;
}

// Works from the change since the last frame, so a steady scroll adds a force on every frame in
// which a position differs. Leftward movement is tested first and wins: if content goes from 100
// to 90 while chapterX goes from 0 to 5, the force is (0, -20).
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
    // Reached only after movement; on the early return both positions already equal the stored
    // ones, so nothing is lost by skipping this.
    lastRTContent = content;
    lastRTChpater = chapterX;
}

void WindEffectScript::references(RefTable& t) {
    t.ref("rgBody", rgBody);
    t.ref("rt", rt);
    t.ref("rtChapter", rtChapter);
}

// ---------------------------------------------------------------- EffectScrip

void EffectScrip::Update() {
    // With no content to follow, the element stays where the scene put it.
    if (!rectContent) return;
    if (auto* own = gameObject()->getComponent<RectTransform>())
        own->anchoredPosition = rectContent->anchoredPosition;
}

void EffectScrip::references(RefTable& t) {
    t.ref("chapter", chapter);
    t.ref("rt", rt);
    t.ref("rectContent", rectContent);
}

// ---------------------------------------------------------------- SettingEffect2

void SettingEffect2::Force() {
    if (rgBody) rgBody->AddForce({0, -kPush});
}

void SettingEffect2::references(RefTable& t) {
    t.ref("rgBody", rgBody);
    t.ref("rectSetting", rectSetting);
}

// ---------------------------------------------------------------- bindings and loaders

void registerEffectsActions(UiActions& a) {
    a.add<SettingEffect2>("Force", std::function<void(SettingEffect2&, const json&)>(
                                       [](SettingEffect2& s, const json&) { s.Force(); }));
    // The argument is resolved to an object through bound::object before the capture is called.
    a.add<MainCameraScript>(
        "CaptureScreen", std::function<void(MainCameraScript&, const json&)>(
                             [](MainCameraScript& m, const json& arg) { m.CaptureScreen(bound::object(m, arg)); }));
}

void registerEffectsComponents(ComponentRegistry& r) {
    // References are declared in references() (content may leave any of them out).
    r.add<GhostEffect>([](Component&, const json&, LoadContext&) {});
    r.add<WindEffectScript>([](Component& c, const json& j, LoadContext&) {
        auto& w = static_cast<WindEffectScript&>(c);
        w.touchDownPos = jsonVec2(jsonMember(j, "touchDownPos"), w.touchDownPos);
        // Start overwrites this value when rt is set, so a loaded one matters only while that
        // reference is missing; the same holds for lastRTChpater and rtChapter.
        w.lastRTContent = jsonValue(j, "lastRTContent", w.lastRTContent);
        w.lastRTChpater = jsonValue(j, "lastRTChpater", w.lastRTChpater);
    });
    r.add<EffectScrip>([](Component& c, const json& j, LoadContext&) {
        auto& e = static_cast<EffectScrip&>(c);
        e.delta = jsonValue(j, "delta", e.delta);
        e.scale = jsonValue(j, "scale", e.scale);
    });
    r.add<SettingEffect2>([](Component&, const json&, LoadContext&) {});
}

}  // namespace velmora
