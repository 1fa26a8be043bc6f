#include "services/service_control.h"

#include <nlohmann/json.hpp>

#include "platform/resources.h"
#include "platform/ui.h"

namespace velmora {

ServiceControl* ServiceControl::mInstance = nullptr;

void ServiceControl::Awake() {
    mInstance = this;
}

void ServiceControl::Start() {
    StartVideo();
}

void ServiceControl::Update() {
    ExecuteOnMainThread.drain();
    UpdateVideo();
}

void ServiceControl::OnDestroy() {
    DestroyVideo();
    if (mInstance == this) mInstance = nullptr;
}

void ServiceControl::references(RefTable& t) {
    referencesVideo(t);
}

void registerServiceControlComponents(ComponentRegistry& components, UiActions& actions) {
    (void)actions;
    components.add<ServiceControl>(
        [](Component& c, const nlohmann::json& j, LoadContext&) { static_cast<ServiceControl&>(c).loadVideo(j); });
}

}  // namespace velmora
