// ServiceControl: starts the cloud services at launch (the remote configuration and the push
// messages, service_control.cpp) and plays the cross-promotion video (service_control_video.cpp).
// Callbacks of both may arrive on service threads; they only post onto ExecuteOnMainThread,
// which the component drains every frame.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/action_queue.h"
#include "platform/object.h"
#include "platform/push.h"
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

    // The live component, found in the scene on first use when not yet set.
    static ServiceControl* Instance();

    DependencyStatus dependencyStatus = DependencyStatus::UnavailableOther;
    std::string topic;  // the messaging topic (a setting, cloudSettings().topic)

    // One entry of the remote configuration's "ad_crossinstalls", for the cross-promotion.
    struct CrossInstall {
        int ID = 0;
        std::string videoUrl, GameUrl, NameGame;
    };
    // Hears the entries of a fetch (on the main thread), when there are any.
    std::function<void(const std::vector<CrossInstall>&)> onCrossInstalls;

    void FetchData();
    void FetchComplete(const ServiceTask& fetchTask);
    void OnMessageReceived(const PushMessage& e);
    void OnTokenReceived(const std::string& token);
    static bool LogTaskCompletion(const ServiceTask& task, const std::string& operation);

    // True once this start's fetch has been answered and handled (whatever its outcome).
    bool fetchSettled() const { return fetchSettled_; }
    // Push messages handed to OnMessageReceived in this run.
    int messagesReceived() const { return *received_; }
    // The messaging service of this run (null before Start).
    PushService* push() const { return cloud_.push.get(); }

    // The parsed forms of the configuration's values; nullopt when the text is not one.
    static std::optional<int> ParseInteger(const std::string& text);
    static std::optional<std::pair<float, float>> ParsePackPrice(const std::string& text);
    static std::optional<std::vector<CrossInstall>> ParseCrossInstalls(const std::string& text);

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

    // Applies one key of the fetched configuration; false at a value that does not parse.
    bool applyRemoteKey(const std::string& key, const std::string& value);
    void InitMessaging();

    bool fetchSettled_ = false;
    std::shared_ptr<std::atomic<int>> received_ = std::make_shared<std::atomic<int>>(0);
    // Answers of the services' threads, posted while this component lives.
    std::shared_ptr<ActionQueue> answers_ = std::make_shared<ActionQueue>();
    // Last, so it goes first: its threads end while everything they may reach still stands.
    CloudServices cloud_;
};

void registerServiceControlComponents(ComponentRegistry& components, UiActions& actions);

}  // namespace velmora
