#include "platform/engine.h"

#include <fmt/format.h>

#include <vector>

#include "platform/ad_service.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/capture.h"
#include "platform/drawn_state.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/notifications.h"
#include "platform/network.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "platform/rigidbody.h"
#include "platform/routine.h"
#include "platform/store_service.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/video.h"

namespace velmora {

namespace {
thread_local Engine* gCurrent = nullptr;

struct CurrentScope {
    Engine* prev;
    explicit CurrentScope(Engine* e) : prev(gCurrent) { gCurrent = e; }
    ~CurrentScope() { gCurrent = prev; }
};
}  // namespace

Engine* Engine::current() {
    return gCurrent;
}

PhysicsWorld2D& Engine::physicsWorld() {
    if (!physicsWorld_) physicsWorld_ = std::make_unique<PhysicsWorld2D>(*this);
    return *physicsWorld_;
}

Engine::Engine(EngineConfig config) : config_(std::move(config)), random_(config_.randomSeed) {
    CurrentScope scope(this);
    time_.fixedDeltaTime = config_.fixedStep;
    clock_ = std::make_unique<SystemClock>();
    prefs_ = std::make_unique<PrefStore>(config_.dataDir.empty() ? std::string()
                                                                 : config_.dataDir + "/prefs.sqlite");
    resources_ = std::make_unique<Resources>(config_.contentDir);
    registerRenderComponents(resources_->registry());
    registerPhysicsComponents(resources_->registry());
    registerTweenComponents(resources_->registry());
    registerUiComponents(resources_->registry());
    registerAudioComponents(resources_->registry());
    registerEffectComponents(resources_->registry());
    registerScrollComponents(resources_->registry());
    registerRigidbodyComponents(resources_->registry());
    registerVideoComponents(resources_->registry());
    input_ = std::make_unique<Input>(*this);
    physics_ = std::make_unique<Physics2D>(*this);
    capture_ = std::make_unique<ScreenCapture>(*this);
    routines_ = std::make_unique<RoutineScheduler>(*this);
    tweens_ = std::make_unique<TweenManager>(*this);
    camera_ = std::make_unique<Camera>(*this);
    ui_ = std::make_unique<UISystem>(*this);
    audio_ = std::make_unique<AudioSystem>(*this);
    ads_ = std::make_unique<StandInAdService>();
    store_ = std::make_unique<StandInStore>();
    notifications_ = std::make_unique<RecordingNotifications>();
    network_ = std::make_unique<SystemNetwork>();
    scene_ = std::make_unique<Scene>(this);
    // Events carry the wall clock (as set: tests and scripts use a manual one) and game time.
    analytics_.setTimeSource(
        [this] {
            const LocalDateTime t = clock_->now();
            return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour,
                               t.minute, t.second);
        },
        [this] { return time_.time; });
    if (!config_.dataDir.empty()) analytics_.openJournal(config_.dataDir + "/analytics");
}

void Engine::setAds(std::unique_ptr<AdService> s) {
    ads_ = std::move(s);
}
void Engine::setStore(std::unique_ptr<StoreService> s) {
    store_ = std::move(s);
}
void Engine::setNotifications(std::unique_ptr<LocalNotifications> n) {
    notifications_ = std::move(n);
}

void Engine::setNetwork(std::unique_ptr<Network> n) {
    network_ = std::move(n);
}

Engine::~Engine() {
    CurrentScope scope(this);
    // Services first: their threads may still be delivering answers into components' queues.
    ads_.reset();
    store_.reset();
    // Objects go first, through the ordinary destruction (OnDisable, OnDestroy), so components
    // unregister from the services below and single instances clear their statics.
    std::vector<GameObject*> tops;
    for (auto& ch : scene_->root()->children()) tops.push_back(ch.get());
    for (GameObject* o : tops) scene_->destroy(o);
    scene_->flushDestroyed();
    scene_.reset();
    prefs_->save();
}

namespace {
// Handles, not pointers: a component's object may be destroyed earlier in the same phase.
void collectComponents(Scene& scene, std::vector<Ref<Component>>& out) {
    out.clear();
    scene.forEach([&](GameObject& o) {
        if (!o.activeInHierarchy()) return;
        for (auto& c : o.components()) out.emplace_back(c.get());
    });
}

Component* runnable(const Ref<Component>& ref) {
    Component* c = ref.get();
    return c && c->isActiveAndEnabled() ? c : nullptr;
}
}  // namespace

void Engine::setApplicationPaused(bool paused) {
    if (paused == applicationPaused_) return;
    applicationPaused_ = paused;
    CurrentScope scope(this);
    std::vector<Ref<Component>> comps;
    collectComponents(*scene_, comps);
    for (auto& ref : comps)
        if (Component* c = runnable(ref)) c->OnApplicationPause(paused);
}

void Engine::frame(float dt) {
    CurrentScope scope(this);
    // 1. time
    time_.unscaledDeltaTime = dt;
    time_.deltaTime = dt * time_.timeScale;
    time_.time += time_.deltaTime;
    time_.unscaledTime += dt;
    time_.frameCount++;
    if (auto* mc = manualClock()) mc->advance(dt);

    // 2. input, then the UI's pointer dispatch (button presses)
    input_->beginFrame();
    ui_->update();

    std::vector<Ref<Component>> comps;
    auto snapshot = [&] { collectComponents(*scene_, comps); };

    // 3. fixed steps due by now
    fixedAccumulator_ += time_.deltaTime;
    if (time_.fixedDeltaTime > 0) {
        int steps = 0;
        while (fixedAccumulator_ + 1e-9 >= time_.fixedDeltaTime && steps < 8) {
            fixedAccumulator_ -= time_.fixedDeltaTime;
            time_.fixedTime += time_.fixedDeltaTime;
            snapshot();
            for (auto& ref : comps)
                if (Component* c = runnable(ref)) c->FixedUpdate();
            if (physicsWorld_) physicsWorld_->step(time_.fixedDeltaTime);
            ++steps;
        }
        if (steps == 8) fixedAccumulator_ = 0;  // a long stall does not replay forever
    }

    // 4. start, 5. update
    snapshot();
    for (auto& ref : comps) {
        Component* c = runnable(ref);
        if (!c || c->started_) continue;
        c->started_ = true;
        c->Start();
    }
    for (auto& ref : comps) {
        Component* c = runnable(ref);
        if (c && c->started_) c->Update();
    }

    // 6. routines, 7. tweens
    routines_->resumeAll();
    tweens_->advance();

    // 8. deferred destruction
    scene_->flushDestroyed();

    // 9. the frame's preference writes
    prefs_->flushFrame();

    // 10. present; a backend that can read pixels delivers the pictures asked for meanwhile
    if (presenter_) {
        ++presentStats_.frames;
        bool draw = presentMode_ == PresentMode::EveryFrame || redrawRequested_ || capture_->wanted();
        if (presentMode_ == PresentMode::OnChange) {
            const std::uint64_t signature = drawnStateSignature(*this);
            draw = draw || signature != presentedSignature_;
            presentedSignature_ = signature;
        }
        if (draw) {
            redrawRequested_ = false;
            ++presentStats_.presented;
            presenter_(*this);
        }
    }
    capture_->answer();
}

void Engine::setPresenter(std::function<void(Engine&)> fn, PresentMode mode) {
    presenter_ = std::move(fn);
    presentMode_ = mode;
    redrawRequested_ = true;  // a new presenter has drawn nothing yet
    presentStats_ = {};
}

void Engine::advance(double seconds) {
    float step = config_.frameStep;
    if (time_.timeScale <= 0) {  // paused game time: count real time instead
        double target = time_.unscaledTime + seconds - 1e-9;
        while (time_.unscaledTime < target) frame(step);
        return;
    }
    double target = time_.time + seconds - 1e-9;
    while (time_.time < target) frame(step);
}

}  // namespace velmora
