// ServiceControl: starts the cloud services at launch (the remote configuration and the push
// messages, service_control.cpp) and plays the cross-promotion video (service_control_video.cpp).
// Callbacks of both may arrive on service threads; they only post onto ExecuteOnMainThread,
// which the component drains every frame.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/action_queue.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "services/ads_infor.h"

namespace velmora {

class ComponentRegistry;
class UiActions;
class Text;
class VideoPlayer;
class HttpRequest;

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

    Ref<Text> txtShowName;                 // the promoted game's name, or "Connect Internet!"
    AdsInfor input;                        // the entry to show; ID 0: none
    std::optional<AdsInfor> adsInfor_now;  // the entry whose video is cached or downloading
    std::vector<AdsInfor> liinputinfor;    // the entries of the remote configuration
    Ref<VideoPlayer> videoPlayer;          // the player on this object, taken at start
    Ref<GameObject> tv;                    // the video frame
    Ref<GameObject> obcrossinstall;        // the rest of the promotion panel

    // Queues the set-up: the stored entry, a new random pick and its download.
    void initcrossinstall();
    void ShowAds();
    void PlayVideo();
    void HideAds();
    // The promotion panel's button: the promoted game's store page.
    void LoadLinkGame();
    std::optional<AdsInfor> DownloadAdsInfor();
    std::string GetCachePath(const AdsInfor& adsInfor) const;
    Routine DownloadVideo(std::optional<AdsInfor> adsInfor);
    void AdsInfor_Save(const AdsInfor& adsInfor);
    std::optional<AdsInfor> AdsInor_Load();
    void ReadData(const std::string& linkvideo, const std::string& linkdowm, const std::string& namegame);
    // Deletes the cached promotion video and its record; nothing else of the saved game.
    void ClearCache();
    // A download is in flight; tests and the simulator watch it.
    bool downloading() const { return downloading_; }

    // The video side's share of the lifecycle, called by the ones above.
    void StartVideo();
    void UpdateVideo();
    void DestroyVideo();
    void referencesVideo(RefTable& t);

    // Reads `input` from the component's content ({"input": {"ID", "videoUrl", "GameUrl", "NameGame"}}).
    void loadVideo(const nlohmann::json& j);

private:
    void setUpCrossInstall();
    bool downloading_ = false;
    std::int32_t downloadingId_ = 0;
    std::uint64_t downloadSerial_ = 0;
    RoutineHandle download_;
};

void registerServiceControlComponents(ComponentRegistry& components, UiActions& actions);

}  // namespace velmora
