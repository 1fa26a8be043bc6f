/*
 * Starts the cloud services, applies the remote configuration to the game and logs push messages.
 * Start creates the services, asks for the configuration and separately checks the dependencies;
 * messaging begins only if that check reports them available. Fetch and dependency answers come
 * back through a queue that Update drains, and fetched values are then parsed and applied key by
 * key to the Bridge, the ad timer and the cross-promotion list. OnDestroy has to detach the push
 * listeners and end the services before the rest is torn down.
 */
#include "services/service_control.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "services/bridge.h"
#include "services/show_ads.h"

namespace velmora {

ServiceControl* ServiceControl::mInstance = nullptr;

// May be called before Awake has run: it then searches the current engine's scene and keeps the
// first component found. Returns null when there is no engine or no such component, so callers
// must check.
ServiceControl* ServiceControl::Instance() {
    if (!mInstance)
        if (Engine* e = Engine::current())
            e->scene().forEach([](GameObject& o) {
                if (auto* s = o.getComponent<ServiceControl>(); s && !mInstance) mInstance = s;
            });
    return mInstance;
}

void ServiceControl::Awake() {
    if (mInstance && mInstance != this) return;  // Start destroys a second copy
    mInstance = this;
}

void ServiceControl::Start() {
    if (mInstance && mInstance != this) {
        engine().scene().destroy(gameObject());
        return;
    }
    mInstance = this;
    // Must be set before the dependency check, since InitMessaging subscribes to this topic.
    topic = cloudSettings().topic;
    // Has to precede FetchData and the check below, which both work on the services made here.
    cloud_ = makeCloudServices(engine().config().dataDir);
    FetchData();
    // The fetch does not wait for the check: a failed check only leaves messaging off.
    if (cloud_.dependencies) {
        std::weak_ptr<ActionQueue> q = answers_;
        // The service's callback touches only the queue. The job it posts uses this, which is
        // sound because only this component's Update drains the queue.
        cloud_.dependencies->checkAndFixDependencies([this, q](DependencyStatus status) {
            if (auto queue = q.lock())
                queue->enqueue([this, status] {
                    dependencyStatus = status;
                    const std::string line = fmt::format("Could not resolve all service dependencies: {}",
                                                         dependencyStatusName(status));
                    if (status == DependencyStatus::Available)
                        InitMessaging();
                    else if (status == DependencyStatus::UnavailableDisabled)
                        log::info(line);  // no messaging server in the settings: not a fault of this machine
                    else
                        log::error(line);
                });
        });
    }
    StartVideo();
}

void ServiceControl::Update() {
    // Service answers go first, so work they put on ExecuteOnMainThread, such as new
    // cross-promotion entries, can run in the same frame.
    answers_->drain();
    ExecuteOnMainThread.drain();
    UpdateVideo();
}

void ServiceControl::OnDestroy() {
    // The listeners capture this, so they are removed before the component goes.
    if (cloud_.push) cloud_.push->setListeners(nullptr, nullptr);
    // The services end their threads here, while this component can still hear them.
    cloud_ = {};
    DestroyVideo();
    // A duplicate being destroyed leaves the pointer to the live component alone.
    if (mInstance == this) mInstance = nullptr;
}

void ServiceControl::references(RefTable& t) {
    referencesVideo(t);
}

// ------------------------------------------------------------------------ remote configuration

void ServiceControl::FetchData() {
    // With no configuration service nothing is fetched, and fetchSettled() stays false.
    if (!cloud_.remoteConfig) return;
    cloud_.remoteConfig->setDefaults({{"adduration", ""}});
    log::debug("Fetching data...");
    std::weak_ptr<ActionQueue> q = answers_;
    // A cache expiry of zero: every start asks the server.
    cloud_.remoteConfig->fetch(0, [this, q](ServiceTask task) {
        if (auto queue = q.lock()) queue->enqueue([this, task = std::move(task)] { FetchComplete(task); });
    });
}

// The task's own flags only choose a log line. Whether values are applied depends on the last
// fetch status the service reports, and only Success applies them.
void ServiceControl::FetchComplete(const ServiceTask& fetchTask) {
    // Set ahead of the early returns below, so a failed or pending fetch counts as settled too.
    fetchSettled_ = true;
    if (fetchTask.cancelled)
        log::debug("Fetch canceled.");
    else if (fetchTask.faulted)
        log::debug("Fetch encountered an error.");
    else if (fetchTask.completed)
        log::debug("Fetch completed successfully!");
    RemoteConfigService& rc = *cloud_.remoteConfig;
    const ConfigInfo info = rc.info();
    switch (info.lastFetchStatus) {
        case LastFetchStatus::Pending:
            log::debug("Latest Fetch call still pending.");
            return;
        case LastFetchStatus::Failure:
            if (info.lastFetchFailureReason == FetchFailureReason::Throttled)
                log::debug("Fetch throttled until " + info.throttledEndTime);
            else if (info.lastFetchFailureReason == FetchFailureReason::Error)
                log::debug("Fetch failed for unknown reason");
            return;
        case LastFetchStatus::Success:
            // Activation comes before the keys and values are read in the loop below.
            rc.activate();
            for (const std::string& key : rc.keys())
                if (!applyRemoteKey(key, rc.value(key))) {
                    log::debug(
                        fmt::format("remote configuration: the value of {} cannot be used; the keys after "
                                    "it are not applied",
                                    key));
                    // Stops at the first unusable value. Keys already applied stay applied, so the
                    // order of keys() decides how much of a bad configuration takes effect.
                    return;
                }
            return;
        default:
            log::debug("default roi");
    }
}

// The whole text must be one number that fits an int. "30" gives 30 and "-5" gives -5, while "30s"
// leaves characters over, and " 30" and "+30" fail because from_chars skips no spaces and takes no
// plus sign.
std::optional<int> ServiceControl::ParseInteger(const std::string& text) {
    int v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || p != end) return std::nullopt;
    return v;
}

// Expects exactly one colon, with the old price before it: "4.99:2.99" gives 4.99 and 2.99. "4.99"
// and "1:2:3" are both refused.
std::optional<std::pair<float, float>> ServiceControl::ParsePackPrice(const std::string& text) {
    // Read the same on every device: a point is the decimal separator whatever the locale.
    const auto colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) return std::nullopt;
    auto number = [](std::string_view s) -> std::optional<float> {
        float v = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
        // from_chars also reads "inf" and "nan", hence the finite test. An exponent as in "1e3" is
        // refused, because the fixed format stops at the "e" and leaves text over.
        if (s.empty() || ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v) || v < 0)
            return std::nullopt;
        return v;
    };
    const std::string_view all(text);
    auto oldPrice = number(all.substr(0, colon));
    auto newPrice = number(all.substr(colon + 1));
    if (!oldPrice || !newPrice) return std::nullopt;
    return std::pair{*oldPrice, *newPrice};
}

// Splits entries at ";" and fields at "-": "7-a-b-c;8-d-e-f;" gives two entries, with IDs 7 and 8.
// A field cannot itself hold a "-", and anything after the fourth field is dropped. Empty text
// gives an empty list, not nullopt.
std::optional<std::vector<ServiceControl::CrossInstall>> ServiceControl::ParseCrossInstalls(
    const std::string& text) {
    std::vector<CrossInstall> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(start, end - start);
        // After the last entry this moves start to size + 1, which ends the loop; start equal to
        // size still gets a pass, for the empty piece after a final ";".
        start = end + 1;
        if (entry.empty()) continue;  // a stray ";" (at the end, or doubled) holds no entry
        std::vector<std::string> fields;
        for (std::size_t f = 0;;) {
            const std::size_t dash = entry.find('-', f);
            fields.push_back(entry.substr(f, dash == std::string::npos ? std::string::npos : dash - f));
            if (dash == std::string::npos) break;
            f = dash + 1;
        }
        // One bad entry refuses the whole list, so no partial set of promotions is used.
        if (fields.size() < 4) return std::nullopt;
        auto id = ParseInteger(fields[0]);
        if (!id) return std::nullopt;
        out.push_back({*id, fields[1], fields[2], fields[3]});
    }
    return out;
}

// False means only that the value could not be parsed, which makes FetchComplete stop. A sound
// value with nothing to apply it to still returns true.
bool ServiceControl::applyRemoteKey(const std::string& key, const std::string& value) {
    Bridge* bridge = Bridge::instance;
    if (key == "adduration") {
        auto v = ParseInteger(value);
        if (!v) return false;
        GlobalVariable::timerad = static_cast<float>(*v);
    } else if (key == "christmaspack" || key == "animalpack" || key == "vehiclepack") {
        auto p = ParsePackPrice(value);
        if (!p) return false;
        // Tested after parsing, so a malformed price is reported even with no Bridge; a good one
        // is then simply dropped.
        if (!bridge) return true;
        if (key == "christmaspack")
            bridge->SetNoelPackPrice(p->first, p->second);
        else if (key == "animalpack")
            bridge->SetAnimalsPackPrice(p->first, p->second);
        else
            bridge->SetVehiclePackPrice(p->first, p->second);
    } else if (key == "ad_crossinstalls") {
        auto entries = ParseCrossInstalls(value);
        if (!entries) return false;
        // An empty list is accepted and leaves the promotion as it is.
        if (!entries->empty()) {
            log::debug(
                fmt::format("cross-promotion: {} entries from the remote configuration", entries->size()));
            // The order inside the job matters: the list is filled before the listener hears of
            // the entries, and initcrossinstall comes last because its set-up makes its pick after
            // that. Entries are appended to liinputinfor, not swapped in.
            ExecuteOnMainThread.enqueue([this, entries = std::move(*entries)] {
                for (const CrossInstall& c : entries)
                    liinputinfor.emplace_back(c.ID, c.videoUrl, c.GameUrl, c.NameGame);
                if (onCrossInstalls) onCrossInstalls(entries);
                initcrossinstall();
            });
        }
    } else if (key == "use_heart") {
        auto v = ParseInteger(value);
        if (!v) return false;
        // Zero and negative numbers parse, so they do not stop the remaining keys, but they change
        // nothing.
        if (*v > 0 && bridge) bridge->UseHeartInGame(*v);
    } else if (key == "is_gift") {
        if (bridge)
            bridge->QueueRemoteConfig.enqueue([value] {
                // The Bridge is looked up again when its queue runs the job, as it may be gone by
                // then. Any value other than "1" is accepted without effect.
                if (value == "1" && Bridge::instance) Bridge::instance->GiftComebackReward();
            });
    }
    return true;  // a key the game does not know is ignored
}

// ------------------------------------------------------------------------ push messages

void ServiceControl::InitMessaging() {
    // Null when this run has no push service; messaging then stays off.
    PushService* p = cloud_.push.get();
    if (!p) return;
    p->setTokenRegistrationOnInitEnabled(false);
    // Both callbacks only write lines (the logger is safe from any thread).
    p->setListeners([this](const PushMessage& m) { OnMessageReceived(m); },
                    [this](const std::string& token) { OnTokenReceived(token); });
    // The completion callbacks here capture nothing, so a late answer does not depend on this
    // component.
    p->subscribe(topic, [](ServiceTask t) { LogTaskCompletion(t, "SubscribeAsync"); });
    log::debug("Messaging initialized");
    p->requestPermission([](ServiceTask t) { LogTaskCompletion(t, "RequestPermissionAsync"); });
}

// Can run on a service thread, so it keeps to the message, the logger and the atomic counter and
// leaves scene state alone.
void ServiceControl::OnMessageReceived(const PushMessage& e) {
    log::debug("Received a new message");
    if (e.notification) {
        log::debug("title: " + e.notification->title);
        log::debug("body: " + e.notification->body);
    }
    if (!e.from.empty()) log::debug("from: " + e.from);
    if (!e.link.empty()) log::debug("link: " + e.link);
    if (!e.data.empty()) {
        log::debug("data:");
        for (const auto& [k, v] : e.data) log::debug("  " + k + ": " + v);
    }
    ++*received_;  // after the lines, so a reader that sees the count sees them all
}

void ServiceControl::OnTokenReceived(const std::string& token) {
    (void)token;  // a secret of this installation: never written anywhere
    log::debug("Received Registration Token");
}

namespace {
// Collects only the innermost errors: for A holding B and C, where C holds D, the result is B and
// D. The pointers refer into the caller's list, which must outlive them.
void flatten(const std::vector<ServiceError>& errors, std::vector<const ServiceError*>& out) {
    for (const ServiceError& e : errors) {
        if (!e.inner.empty())
            flatten(e.inner, out);
        else
            out.push_back(&e);
    }
}
}  // namespace

// Cancelled is tested before faulted, and faulted before completed, so a task with several flags
// is logged once. Returns true only for a completed task; one with no flag set gives false and no
// log line.
bool ServiceControl::LogTaskCompletion(const ServiceTask& task, const std::string& operation) {
    if (task.cancelled) {
        log::debug(operation + " canceled.");
        return false;
    }
    if (task.faulted) {
        log::debug(operation + " encounted an error.");
        std::vector<const ServiceError*> leaves;
        flatten(task.errors, leaves);
        for (const ServiceError* e : leaves)
            log::debug(e->code.empty() ? e->text : fmt::format("Error.{}: {}", e->code, e->text));
        return false;
    }
    if (task.completed) {
        log::debug(operation + " completed");
        return true;
    }
    return false;
}

void registerServiceControlComponents(ComponentRegistry& components, UiActions& actions) {
    (void)actions;
    // The loader passes the component's scene content to the video side, which reads the promotion
    // entry from it.
    components.add<ServiceControl>([](Component& c, const nlohmann::json& j, LoadContext&) {
        static_cast<ServiceControl&>(c).loadVideo(j);
    });
}

}  // namespace velmora
