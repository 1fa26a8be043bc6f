// The engine: one scene, its clocks and the services every component reaches through it.
//
// The frame (Engine::frame) runs, in this order:
//   1. time       game and real time advance by the frame step (game time scaled);
//   2. input      queued input events become this frame's touches, buttons and keys;
//   3. fixed      FixedUpdate of every active component, then the rigid-body world's step
//                 (when there is one), once per whole fixed step due;
//   4. start      Start of every component awakened since the last frame;
//   5. update     Update of every active, enabled component, in scene order;
//   6. routines   routines resume (after the updates: what an Update started waits a frame);
//   7. tweens     tweens advance and fire their completions;
//   8. destroy    objects destroyed during the frame are freed (their routines and tweens end);
//   9. store      the frame's preference writes are committed;
//  10. present    the backend draws (headless: nothing); then the screen captures asked for
//                 are answered (platform/capture.h). A presenter set to PresentMode::OnChange is
//                 called only for frames that look different from the one it last drew.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/analytics.h"
#include "platform/links.h"
#include "platform/object.h"
#include "platform/time.h"

namespace velmora {

class Input;
class Physics2D;
class RoutineScheduler;
class TweenManager;
class Camera;
class UISystem;
class AudioSystem;
class Resources;
class PrefStore;
class PhysicsWorld2D;
class ScreenCapture;
class AdService;
class StoreService;
class LocalNotifications;
class Network;

// When the presenter is called: every frame (the simulator's timed pictures watch every frame),
// or only when what would be drawn changed (platform/drawn_state.h), a redraw was asked for or a
// screen capture is wanted, so a still screen costs no drawing and no present.
enum class PresentMode { EveryFrame, OnChange };

struct EngineConfig {
    std::string contentDir;          // templates, atlases, language files
    std::string dataDir;             // preference database and caches; empty: in memory only
    float frameStep = 1.0f / 60.0f;  // default frame time of the headless loop
    float fixedStep = 0.02f;
    int screenWidth = 1280;
    int screenHeight = 720;
    std::uint64_t randomSeed = 0x5EED;
    // The device's language as the system names it: a locale ("ko_KR.UTF-8", "pt_BR") or one of
    // the game's language codes ("jp"); empty when unknown.
    std::string systemLanguage;
};

class Engine {
public:
    explicit Engine(EngineConfig config);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const EngineConfig& config() const { return config_; }

    Scene& scene() { return *scene_; }
    const Time& time() const { return time_; }
    void setTimeScale(float s) { time_.timeScale = s; }
    // The frame time of frame() and advance() from now on.
    void setFrameStep(float seconds) { config_.frameStep = seconds; }
    Input& input() { return *input_; }
    Physics2D& physics() { return *physics_; }
    // The rigid-body world (platform/rigidbody.h), made at the first use.
    PhysicsWorld2D& physicsWorld();
    ScreenCapture& screenCapture() { return *capture_; }
    RoutineScheduler& routines() { return *routines_; }
    TweenManager& tweens() { return *tweens_; }
    Camera& camera() { return *camera_; }
    UISystem& ui() { return *ui_; }
    AudioSystem& audio() { return *audio_; }
    Resources& resources() { return *resources_; }
    PrefStore& prefs() { return *prefs_; }
    IClock& clock() { return *clock_; }
    Random& random() { return random_; }
    AnalyticsService& analytics() { return analytics_; }
    Links& links() { return links_; }
    // The outside services (platform/ad_service.h, platform/store_service.h). Until a front end
    // sets real ones they are stand-ins whose requests wait for an answer.
    AdService& ads() { return *ads_; }
    StoreService& store() { return *store_; }
    void setAds(std::unique_ptr<AdService> s);
    void setStore(std::unique_ptr<StoreService> s);
    // Local notifications (platform/notifications.h): a recorder until a front end sets the
    // desktop's.
    LocalNotifications& notifications() { return *notifications_; }
    void setNotifications(std::unique_ptr<LocalNotifications> n);
    // Reachability and HTTP GETs (platform/network.h); the desktop's SystemNetwork until set.
    Network& network() { return *network_; }
    void setNetwork(std::unique_ptr<Network> n);

    // The game asks to end the run (the back key on the home screen). The front end ends its
    // loop after the frame, saving first; a headless run just reads the flag.
    void requestQuit() { quitRequested_ = true; }
    // The front end's word that the app went to the background (a minimised or hidden window, a
    // lost focus) or came back: every active component hears OnApplicationPause once per change.
    void setApplicationPaused(bool paused);
    bool applicationPaused() const { return applicationPaused_; }
    bool quitRequested() const { return quitRequested_; }
    // The game asks the front end to switch between window and full screen (the settings
    // screen); the front end takes each request once. Headless runs only count them.
    void requestFullscreenToggle() { ++fullscreenToggles_; }
    int takeFullscreenToggles() { return std::exchange(fullscreenToggles_, 0); }
    int pendingFullscreenToggles() const { return fullscreenToggles_; }

    // Replaces the wall clock (tests and scripts use a ManualClock).
    void setClock(std::unique_ptr<IClock> clock) { clock_ = std::move(clock); }
    // The manual clock when one is set, else null. A manual clock follows game time.
    ManualClock* manualClock() const { return dynamic_cast<ManualClock*>(clock_.get()); }

    // Runs one frame with the given frame time (seconds, unscaled).
    void frame(float dt);
    void frame() { frame(config_.frameStep); }
    // Runs frames of the default step until `seconds` of game time have passed.
    void advance(double seconds);

    // Called at the end of a frame (step 10): a backend draws here.
    void setPresenter(std::function<void(Engine&)> fn, PresentMode mode = PresentMode::EveryFrame);
    // The next frame calls the presenter even when nothing in the scene changed (the window was
    // exposed or resized, the backend lost its textures).
    void requestRedraw() { redrawRequested_ = true; }
    // Frames run and presenter calls since the presenter was set.
    struct PresentStats {
        std::uint64_t frames = 0;
        std::uint64_t presented = 0;
    };
    const PresentStats& presentStats() const { return presentStats_; }

    // The engine running the current frame (components reach it through their objects).
    static Engine* current();

private:
    EngineConfig config_;
    Time time_;
    Random random_;
    AnalyticsService analytics_;
    Links links_;
    std::unique_ptr<IClock> clock_;
    std::unique_ptr<PrefStore> prefs_;
    std::unique_ptr<Resources> resources_;
    std::unique_ptr<Input> input_;
    std::unique_ptr<Physics2D> physics_;
    std::unique_ptr<PhysicsWorld2D> physicsWorld_;
    std::unique_ptr<ScreenCapture> capture_;
    std::unique_ptr<RoutineScheduler> routines_;
    std::unique_ptr<TweenManager> tweens_;
    std::unique_ptr<Camera> camera_;
    std::unique_ptr<UISystem> ui_;
    std::unique_ptr<AudioSystem> audio_;
    std::unique_ptr<AdService> ads_;
    std::unique_ptr<StoreService> store_;
    std::unique_ptr<LocalNotifications> notifications_;
    std::unique_ptr<Network> network_;
    std::unique_ptr<Scene> scene_;
    bool quitRequested_ = false;
    int fullscreenToggles_ = 0;
    bool applicationPaused_ = false;
    std::function<void(Engine&)> presenter_;
    PresentMode presentMode_ = PresentMode::EveryFrame;
    bool redrawRequested_ = true;
    std::uint64_t presentedSignature_ = 0;
    PresentStats presentStats_;
    double fixedAccumulator_ = 0;
};

}  // namespace velmora
