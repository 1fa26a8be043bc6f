// Small decoration effects: idle animations shown at random, a hanging decoration that sways
// while the player scrolls, an element that follows a scrolling content, and a push on the
// settings decoration.
#pragma once

#include <memory>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/skeleton.h"

namespace velmora {

class ComponentRegistry;
class RectTransform;
class Rigidbody2D;
class SkeletonAnimation;
class UiActions;

// Shows one of its skeletons at a time, playing its "idle_1" once, at random moments.
class GhostEffect : public ComponentOf<GhostEffect> {
public:
    static constexpr const char* kTypeName = "GhostEffect";
    static constexpr const char* kIdleAnimation = "idle_1";
    static constexpr float kFirstWait = 2.5f;
    static constexpr int kMinWait = 5, kMaxWait = 14;  // whole seconds, both included

    std::vector<Ref<SkeletonAnimation>> skeletonGraphics;

    // Hides every skeleton and starts the ghost routine.
    void Start() override;
    void references(RefTable& t) override;

    // The completion marker: set while no idle animation is playing (a new one may be picked).
    bool completed() const { return marker_ && *marker_; }
    // The wait the routine is in now, in seconds.
    float currentWait() const { return wait_; }

private:
    Routine Ghost();
    void Pick();

    // Shared with the picked animation's completion callback, which may outlive this component.
    std::shared_ptr<bool> marker_;
    float wait_ = kFirstWait;
    RoutineHandle routine_;
};

// Pushes a hanging body down while either scrolling content moves left, up while one moves right.
class WindEffectScript : public ComponentOf<WindEffectScript> {
public:
    static constexpr const char* kTypeName = "WindEffectScript";
    static constexpr float kPush = 20;

    Ref<Rigidbody2D> rgBody;
    Vec2 touchDownPos{};  // kept for content; no behaviour
    Ref<RectTransform> rt;
    Ref<RectTransform> rtChapter;
    float lastRTContent = 0;
    float lastRTChpater = 0;

    void Start() override;
    void Update() override;
    void references(RefTable& t) override;
};

// Keeps its own rectangle at the anchored position of a scrolling content.
class EffectScrip : public ComponentOf<EffectScrip> {
public:
    static constexpr const char* kTypeName = "EffectScrip";

    // Kept for content; no behaviour.
    ObjectHandle chapter;
    Ref<RectTransform> rt;
    float delta = 0;
    float scale = 1;
    // The content to follow.
    Ref<RectTransform> rectContent;

    void Update() override;
    void references(RefTable& t) override;
};

// The settings decoration's push, bound to its button.
class SettingEffect2 : public ComponentOf<SettingEffect2> {
public:
    static constexpr const char* kTypeName = "SettingEffect2";
    static constexpr float kPush = 50;

    Ref<Rigidbody2D> rgBody;
    Ref<RectTransform> rectSetting;  // kept for content; no behaviour

    void Force();
    void references(RefTable& t) override;
};

void registerEffectsComponents(ComponentRegistry& r);
// SettingEffect2.Force and MainCameraScript.CaptureScreen (argument: the path of the object to
// hide after the capture).
void registerEffectsActions(UiActions& a);

}  // namespace velmora
