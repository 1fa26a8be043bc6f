// ControllerVideo: a self-contained promotion player for one entry set in the scene. It keeps
// the same single cached video as ServiceControl, and alternates two entrance animations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/object.h"
#include "platform/routine.h"
#include "services/ads_infor.h"

namespace velmora {

class ComponentRegistry;
class Text;
class UiActions;
class VideoPlayer;

class ControllerVideo : public ComponentOf<ControllerVideo> {
public:
    static constexpr const char* kTypeName = "ControllerVideo";

    Ref<Text> txtShowName;
    Ref<GameObject> farther;  // where the frame lands in the second entrance
    std::int32_t idShow = 0;  // which entrance plays next
    AdsInfor input;           // the one entry it plays
    std::optional<AdsInfor> adsInfor_now;
    Ref<VideoPlayer> videoPlayer;
    Ref<GameObject> tv;

    void Awake() override;
    void references(RefTable& t) override;

    void ShowAds();
    void PlayVideo();
    void HideAds();
    void LoadLinkGame();
    std::optional<AdsInfor> DownloadAdsInfor() const { return input; }
    Routine DownloadVideo(AdsInfor adsInfor);
    std::string GetCachePath(const AdsInfor& adsInfor) const;
    void AdsInfor_Save(const AdsInfor& adsInfor);
    std::optional<AdsInfor> AdsInor_Load();
    void ReadData(const std::string& linkvideo, const std::string& linkdowm, const std::string& namegame);
    // Deletes the cached promotion video and its record; nothing else of the saved game.
    void ClearCache();

private:
    RoutineHandle download_;
};

void registerControllerVideo(ComponentRegistry& components, UiActions& actions);

}  // namespace velmora
