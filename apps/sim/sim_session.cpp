#include "sim_session.h"
#include "solver.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/level_script.h"
#include "core/play_manager.h"
#include "core/progess_bar.h"
#include "downloads/bundle_downloads.h"
#include "flow/level_flow.h"
#include "flow/level_loader.h"
#include "game/game.h"
#include "platform/ad_service.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/notifications.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/sandbox_store.h"
#include "platform/sprite_renderer.h"
#include "platform/store_catalogue.h"
#include "platform/store_service.h"
#include "platform/ui.h"
#include "services/bridge.h"
#include "services/service_control.h"
#include "services/collector.h"
#include "services/house_ad_network.h"
#include "services/service_control.h"
#include "services/service_links.h"
#include "services/show_ads.h"
#include "state/catalogue.h"

namespace velmora::sim {

using nlohmann::json;

Session::Session(const Options& opt) : opt_(opt) {
    // The command line has checked that the folder can be made; this still fails on a race.
    if (!opt_.dataDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(opt_.dataDir, ec);
        if (ec) {
            error_ = "cannot create " + opt_.dataDir + ": " + ec.message();
            return;
        }
    }
    contentServerSettings().baseUrl = opt_.contentServer;
    contentServerSettings().caFile = opt_.contentCa;
    adSettings() = AdSettings{opt_.adServer, opt_.contentCa, VELMORA_AD_APP_ID, VELMORA_AD_BACKUP_GAME_ID,
                              opt_.dataDir.empty() ? std::string() : opt_.dataDir + "/ads"};
    GlobalVariable::interstitialunit = VELMORA_AD_INTERSTITIAL_UNIT;
    GlobalVariable::rewardedvideo = VELMORA_AD_REWARDED_UNIT;
    collectorSettings().url = opt_.collectorUrl;
    cloudSettings().remoteConfig.url =
        opt_.remoteConfigServer.empty() ? std::string() : opt_.remoteConfigServer + "remote-config";
    cloudSettings().remoteConfig.caFile = opt_.contentCa;
    cloudSettings().push.server = opt_.pushServer;
    cloudSettings().push.caFile = opt_.contentCa;
    cloudSettings().topic = VELMORA_PUSH_TOPIC;
    serviceLinks() = {VELMORA_FACEBOOK_URL, VELMORA_INSTAGRAM_URL, VELMORA_STORE_PAGE_URL,
                      VELMORA_PRIVACY_URL};
    if (!opt_.storeCatalogue.empty()) storeSettings().catalogueFile = opt_.storeCatalogue;
    storeSettings().publicKeyFile = opt_.storePublicKey;
    EngineConfig cfg;
    cfg.contentDir = opt_.contentDir;
    cfg.dataDir = opt_.dataDir;
    cfg.frameStep = opt_.frameStep;
    cfg.screenWidth = opt_.screenWidth;
    cfg.screenHeight = opt_.screenHeight;
    cfg.systemLanguage = opt_.language;
    engine_ = std::make_unique<Engine>(cfg);
    engine_->setClock(std::make_unique<ManualClock>(opt_.clock));
    if (opt_.sandboxStore) engine_->setStore(makeSandboxStore(*engine_));
    if (!startGame(*engine_, &error_)) return;
    if (!opt_.remoteConfigServer.empty() && !waitForRemoteConfig()) return;
    // As the remote configuration's "use_heart" value does, before the first frame.
    if (opt_.useHeart && Bridge::instance) Bridge::instance->UseHeartInGame(*opt_.useHeart);
    if (!opt_.promotions.empty() && ServiceControl::mInstance) {
        for (const auto& p : opt_.promotions)
            ServiceControl::mInstance->liinputinfor.emplace_back(std::stoi(p[0]), p[1], p[2], p[3]);
        ServiceControl::mInstance->initcrossinstall();
    }
}

Session::~Session() = default;

bool Session::loadLevel(int chapter, int lv) {
    LevelFlow* flow = LevelFlow::instance;
    if (!flow || !PlayManagerScript::instance) {
        error_ = "no game-play controller and level flow in the main scene";
        return false;
    }
    if (!CreateLevel(*engine_, *flow, chapter - 1, lv - 1) && !fetchLevel(chapter, lv)) {
        error_ = fmt::format("no level {} {}", chapter, lv);
        return false;
    }
    return true;
}

bool Session::fetchLevel(int chapter, int lv) {
    BundleDownloads* d = BundleDownloads::instance;
    if (!d) return false;
    // A pack's levels come in the pack's bundle, which the chapter screen loads for a player who
    // owns the pack: the sim loads it the same way first, then creates the level from it.
    const auto& table = DefaultChapterTable();
    if (chapter >= 1 && chapter <= static_cast<int>(table.size())) {
        int packType = -1;
        switch (table[static_cast<std::size_t>(chapter - 1)].type) {
            case TYPE::CHRISMAS:
                packType = 0;
                break;
            case TYPE::ANIMALS:
                packType = 1;
                break;
            case TYPE::VEHICLES:
                packType = 2;
                break;
            default:
                break;
        }
        if (packType >= 0) {
            HideMenusForLevel(*LevelFlow::instance);
            d->LoadPack(packType, nullptr);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            int idle = 0;
            while (idle < 5 && std::chrono::steady_clock::now() < end) {
                engine_->frame();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                idle = d->isWaiting ? 0 : idle + 1;
            }
            engine_->advance(0.5);  // the progress panel fades out
            return CreateLevel(*engine_, *LevelFlow::instance, chapter - 1, lv - 1) != nullptr;
        }
    }
    // Through the game's loader, which downloads the chapter; frames run (a millisecond of wall
    // time each, for the transfer) until the level is there or the fetch has failed. The menus
    // and the title go first, as they do for a level the game ships.
    HideMenusForLevel(*LevelFlow::instance);
    LevelFlow::instance->LoadLv(chapter, lv);
    auto loaded = [&] {
        LevelScript* l = PlayManagerScript::instance->levelScriptCur.get();
        return l && l->chapter == chapter && l->lv == lv;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int idle = 0;  // frames without a transfer: the lookup is over after a few
    while (!loaded() && idle < 5 && std::chrono::steady_clock::now() < end) {
        engine_->frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        idle = d->isWaiting ? 0 : idle + 1;
    }
    // A failed fetch opens its panel a little later: let it open, as a player would see it.
    if (!loaded() && d->lastChapterFailed) engine_->advance(1.0);
    if (!loaded()) return false;
    engine_->advance(0.5);  // the progress panel fades out
    return true;
}

bool Session::waitForDownloads() {
    BundleDownloads* d = BundleDownloads::instance;
    // Frames run (a millisecond of wall time each, for the transfer) until no download has been
    // under way for a few frames.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int idle = 0;
    while (d && idle < 5 && std::chrono::steady_clock::now() < end) {
        engine_->frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        idle = d->isWaiting ? 0 : idle + 1;
    }
    if (d && d->isWaiting) {
        error_ = "wait download: the download did not end within 120 s";
        return false;
    }
    return true;
}

bool Session::waitForRemoteConfig() {
    // Frames run (a millisecond of wall time each) until the start's fetch has been handled, so
    // the run plays with the values it brought.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    engine_->frame();
    ServiceControl* sc = ServiceControl::Instance();
    while (sc && !sc->fetchSettled() && std::chrono::steady_clock::now() < end) {
        engine_->frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    engine_->frame();  // what the fetch queued on the bridge runs here
    if (!sc || !sc->fetchSettled()) {
        error_ = "the remote configuration was not answered within 30 s";
        return false;
    }
    return true;
}

bool Session::waitForMessage() {
    ServiceControl* sc = ServiceControl::Instance();
    if (!sc) {
        error_ = "wait message: no messaging";
        return false;
    }
    const int before = sc->messagesReceived();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (sc->messagesReceived() == before && std::chrono::steady_clock::now() < end) {
        engine_->frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (sc->messagesReceived() == before) {
        error_ = "wait message: no push message arrived within 120 s";
        return false;
    }
    return true;
}

bool Session::waitForAds() {
    ShowAds* ads = ShowAds::Instance();
    if (!ads || !ads->live()) {
        error_ = "ad wait: no ad network (give --ad-server)";
        return false;
    }
    // Frames run (a millisecond of wall time each) until no network answer is outstanding.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    engine_->frame();
    while (ads->loading() && std::chrono::steady_clock::now() < end) {
        engine_->frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    engine_->frame();  // the last answer's handling runs in the frame after it arrived
    if (ads->loading()) {
        error_ = "ad wait: the ad networks did not answer within 30 s";
        return false;
    }
    return true;
}

namespace {
// The marker of a piece name: the first marker (in the current level's order) whose name the
// piece name contains.
GameObject* markerFor(const std::string& pieceName) {
    auto* pm = PlayManagerScript::instance;
    if (!pm) return nullptr;
    for (const ObjectHandle& m : pm->goSolution)
        if (m && pieceName.find(m->name()) != std::string::npos) return m.get();
    return nullptr;
}
}  // namespace

bool Session::resolve(const ScriptPoint& p, Vec2& out) {
    Camera& cam = engine_->camera();
    switch (p.kind) {
        case ScriptPoint::Kind::Screen:
            out = p.xy;
            return true;
        case ScriptPoint::Kind::World:
            out = cam.worldToScreen(p.xy);
            return true;
        case ScriptPoint::Kind::Object:
            break;
    }
    GameObject* o = engine_->scene().findByName(p.name);
    if (!o) {
        error_ = "no object named " + p.name;
        return false;
    }
    Vec2 wp = o->position().xy();
    if (p.anchor == ScriptPoint::Anchor::Origin) {
        if (auto* m = o->getComponent<MoveableObj>())
            wp = m->originPostion.xy();
        else if (auto* s = o->getComponent<SolutionObj>())
            wp = s->originPos.xy();
    } else if (p.anchor == ScriptPoint::Anchor::Marker) {
        GameObject* m = markerFor(o->name());
        if (!m) {
            error_ = "no marker for " + p.name;
            return false;
        }
        auto* so = m->getComponent<SolutionObj>();
        // Before the first check the marker has not recorded its place; it still stands there.
        bool recorded = so && !(so->originPos == Vec3{});
        wp = recorded ? so->originPos.xy() : m->position().xy();
    }
    out = cam.worldToScreen(wp);
    return true;
}

bool Session::run(const ScriptCommand& c) {
    using Op = ScriptCommand::Op;
    Input& in = engine_->input();
    Vec2 p;
    if (c.point && !resolve(*c.point, p)) return false;
    switch (c.op) {
        case Op::Frames:
            runFrames(c.count);
            break;
        case Op::Advance: {
            // Engine::advance, stopping at the frame the game asks to quit in.
            const bool paused = engine_->time().timeScale <= 0;  // then real time counts
            auto clock = [&] { return paused ? engine_->time().unscaledTime : engine_->time().time; };
            const double target = clock() + c.seconds - 1e-9;
            while (clock() < target && !engine_->quitRequested()) engine_->frame();
            break;
        }
        case Op::Step:
            opt_.frameStep = static_cast<float>(c.seconds);
            engine_->setFrameStep(opt_.frameStep);
            break;
        case Op::Clock:
            if (auto* mc = engine_->manualClock()) mc->set(c.clock);
            break;
        case Op::Level:
            return loadLevel(c.chapter, c.lv);
        case Op::TouchDown:
            in.touchDown(c.count, p);
            break;
        case Op::TouchMove:
            in.touchMove(c.count, p);
            break;
        case Op::TouchUp:
            in.touchUp(c.count, c.point ? std::optional<Vec2>(p) : std::nullopt);  // none: where it is
            break;
        case Op::MouseDown:
            in.mouseDown(0, p);
            break;
        case Op::MouseMove:
            in.mouseMove(p);
            break;
        case Op::MouseUp:
            in.mouseUp(0, p);
            break;
        case Op::KeyDown:
            in.keyDown(c.key);
            break;
        case Op::KeyUp:
            in.keyUp(c.key);
            break;
        case Op::WaitDownload:
            if (!waitForDownloads()) return false;
            break;
        case Op::WaitMessage:
            if (!waitForMessage()) return false;
            break;
        case Op::Solve: {
            SolveResult r = SolveLevel(*engine_);
            if (!r.won) {
                error_ = "the bot did not win the level: " + r.failure;
                return false;
            }
            break;
        }
        case Op::App:
            engine_->setApplicationPaused(c.answer == 1);
            break;
        case Op::Gift:
            // As the remote configuration's "is_gift" = "1" arrives: on the bridge's queue, run
            // in the bridge's next update.
            if (Bridge* bridge = Bridge::instance)
                bridge->QueueRemoteConfig.enqueue([] {
                    if (Bridge::instance) Bridge::instance->GiftComebackReward();
                });
            engine_->frame();
            break;
        case Op::Press: {
            GameObject* o = engine_->scene().findPath(c.path);
            if (!o) {
                error_ = "no object at " + c.path;
                return false;
            }
            if (!o->getComponent<RectTransform>()) {
                error_ = c.path + " is not a UI element";
                return false;
            }
            Aabb2 r = engine_->ui().screenRect(*o);
            Vec2 centre{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
            // A finger of its own, down and up at the centre: the UI raycast and button rules
            // decide what the press does. The two frames let the press complete.
            constexpr int kPressFinger = kMaxFinger + 1;
            in.touchDown(kPressFinger, centre);
            in.touchUp(kPressFinger, centre);
            engine_->frame();
            if (!engine_->quitRequested()) engine_->frame();
            break;
        }
        case Op::Ad: {
            if (c.answer == 3) {
                if (!waitForAds()) return false;
                break;
            }
            static constexpr AdOutcome kOutcomes[] = {AdOutcome::Completed, AdOutcome::Skipped,
                                                      AdOutcome::Failed};
            auto* ads = dynamic_cast<StandInAdService*>(&engine_->ads());
            if (!ads || !ads->answers.answer(kOutcomes[c.answer])) {
                error_ = "no rewarded ad is waiting for an answer";
                return false;
            }
            break;
        }
        case Op::Store: {
            static constexpr PurchaseOutcome kOutcomes[] = {
                PurchaseOutcome::Purchased, PurchaseOutcome::Cancelled, PurchaseOutcome::Failed};
            // The sandbox's answer is the one its store sheet's buttons give.
            auto* sandbox = dynamic_cast<SandboxStore*>(&engine_->store());
            auto* store = dynamic_cast<StandInStore*>(&engine_->store());
            const bool answered = sandbox ? sandbox->answer(kOutcomes[c.answer])
                                          : store && store->answers.answer(kOutcomes[c.answer]);
            if (!answered) {
                error_ = "no purchase is waiting for an answer";
                return false;
            }
            break;
        }
        case Op::Expect:
            return expect(c);
    }
    return true;
}

bool Session::expect(const ScriptCommand& c) {
    std::string found;
    if (c.what == "pref") {
        auto value = engine_->prefs().get(c.path);
        if (!value)
            found = "no such key";
        else if (auto* i = std::get_if<std::int32_t>(&*value))
            found = std::to_string(*i);
        else if (auto* f = std::get_if<float>(&*value))
            found = fmt::format("{}", *f);
        else
            found = std::get<std::string>(*value);
        if (found == c.wanted) return true;
        error_ = fmt::format("{} is {}, not {}", c.path, found, c.wanted);
        return false;
    }
    GameObject* o = engine_->scene().findPath(c.path);
    if (!o) {
        error_ = "no object at " + c.path;
        return false;
    }
    if (c.what == "text") {
        auto* t = o->getComponent<Text>();
        if (!t) {
            error_ = c.path + " has no text";
            return false;
        }
        if (t->text == c.wanted) return true;
        error_ = fmt::format("{} reads \"{}\", not \"{}\"", c.path, t->text, c.wanted);
        return false;
    }
    const bool wantShown = c.what == "shown";
    if (o->activeInHierarchy() == wantShown) return true;
    error_ = c.path + (wantShown ? " is not shown" : " is shown");
    return false;
}

std::string Session::sceneJson() const {
    json objects = json::array();
    engine_->scene().forEach([&](GameObject& o) {
        Vec3 p = o.position();
        json e = {{"path", o.path()},
                  {"activeSelf", o.activeSelf()},
                  {"activeInHierarchy", o.activeInHierarchy()},
                  {"position", {p.x, p.y, p.z}},
                  {"angle", o.angle()},
                  {"tag", o.tag()}};
        if (auto* sr = o.getComponent<SpriteRenderer>()) e["sortingOrder"] = sr->sortingOrder();
        if (auto* t = o.getComponent<Text>()) e["text"] = t->text;
        json refs = json::array();
        for (auto& c : o.components())
            if (hasReferences(*c))
                refs.push_back({{"type", std::string(c->typeName())}, {"fields", referencesJson(*c)}});
        if (!refs.empty()) e["references"] = std::move(refs);
        objects.push_back(std::move(e));
    });
    json out = {{"objects", std::move(objects)}};
    auto* pm = PlayManagerScript::instance;
    out["progress"] = pm && pm->progessBar ? pm->progessBar->fillRatio() : 0.0f;
    const LocalDateTime now = engine_->clock().now();
    out["clock"] = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", now.year, now.month, now.day, now.hour,
                               now.minute, now.second);
    return out.dump(1);
}

bool Session::runScript(const Script& script) {
    for (const ScriptCommand& c : script.commands) {
        if (!run(c)) {
            error_ = fmt::format("{} line {}: {}: {}", script.file, c.line, error_, c.text);
            return false;
        }
        // The game ended the run, as a player's back press on the home screen does: the rest
        // of the script has nothing to act on.
        if (engine_->quitRequested()) {
            if (&c != &script.commands.back())
                log::info(fmt::format("{} line {}: the game quit; the rest of the script is not run",
                                      script.file, c.line));
            return true;
        }
    }
    return true;
}

void Session::runFrames(int n) {
    for (int i = 0; i < n && !engine_->quitRequested(); ++i) engine_->frame();
}

std::string Session::prefsJson() const {
    json out = json::object();
    for (auto& [key, value] : engine_->prefs().all()) {
        if (auto* i = std::get_if<std::int32_t>(&value))
            out[key] = *i;
        else if (auto* fl = std::get_if<float>(&value))
            out[key] = static_cast<double>(*fl);
        else
            out[key] = std::get<std::string>(value);
    }
    // Floats keep a fraction so a reader can tell them from integers.
    std::string text = out.dump(2);
    return text;
}

std::string Session::logJson() const {
    return json(log::lines()).dump(2);
}

std::string Session::notificationsJson() const {
    auto* recorder = dynamic_cast<RecordingNotifications*>(&engine_->notifications());
    return recorder ? recorder->json() : "[]";
}

std::string Session::eventsJsonLines() const {
    AnalyticsService& a = engine_->analytics();
    std::string out;
    for (const AnalyticsEvent& e : a.events()) {
        if (!out.empty()) out += '\n';
        out += analyticsLine(e, a.installId());
    }
    return out;
}

}  // namespace velmora::sim
