// ServiceControl: starts the cloud services at launch (the remote configuration and the push
// messages, service_control.cpp) and plays the cross-promotion video (service_control_video.cpp).
// Callbacks of both may arrive on service threads; they only post onto ExecuteOnMainThread,
// which the component drains every frame.
#pragma once

#include "platform/action_queue.h"
#include "platform/object.h"

namespace velmora {

class ComponentRegistry;
class UiActions;

class ServiceControl : public ComponentOf<ServiceControl> {
public:
    static constexpr const char* kTypeName = "ServiceControl";
    static ServiceControl* mInstance;

    // Work for the main thread, drained by Update.
    ActionQueue ExecuteOnMainThread;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void references(RefTable& t) override;

    // ---------------------------------------------------------------------------------------
    // Remote configuration and push messages (service_control.cpp).
    // ---------------------------------------------------------------------------------------

    // ---------------------------------------------------------------------------------------
    // Cross-promotion video (service_control_video.cpp).
    // ---------------------------------------------------------------------------------------

    // The video side's share of the lifecycle, called by the ones above.
    void StartVideo();
    void UpdateVideo();
    void DestroyVideo();
    void referencesVideo(RefTable& t);
};

void registerServiceControlComponents(ComponentRegistry& components, UiActions& actions);

}  // namespace velmora
