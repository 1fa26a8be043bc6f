// The small pieces of the cross promotion around ServiceControl's player: the panel trigger
// (insideobject), the random social button (RandomSocialBtn) and the cache shared with
// ControllerVideo.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/object.h"
#include "services/ads_infor.h"

namespace velmora {

class ComponentRegistry;
class Engine;
class UiActions;

// The preference key of the cached entry's record.
inline constexpr const char* kAdsInforKey = "adsInfor";

// The data folder's "/cache{ID}.mp4" for the entry (writing the unformatted template to the
// diagnostic log); empty without a data folder (an in-memory run caches nothing).
std::string promotionCachePath(const Engine& e, const AdsInfor& a);
// What the player plays for the entry: its cached file when there is one, else its link
// (streamed while the download runs); logs which.
std::string promotionVideoSource(const std::string& cachePath, const AdsInfor& a);
// Puts the bytes at path through a file beside it and a rename, so a full disk or a crash never
// leaves half a video under the cached name; false (and nothing at path) when writing fails.
bool writePromotionVideo(const std::string& path, const std::string& bytes);

// Deletes the cached promotion videos ("cache*.mp4" of the data folder) and the "adsInfor"
// record; the rest of the saved game stays.
void clearPromotionCache(Engine& e);

// On the promotion panel: shows the video while the panel is shown.
class insideobject : public ComponentOf<insideobject> {
public:
    static constexpr const char* kTypeName = "insideobject";
    void OnEnable() override;
    void OnDisable() override;
};

// Shows one of three promotion buttons at random each time it becomes active; the third only
// to players who see ads.
class RandomSocialBtn : public ComponentOf<RandomSocialBtn> {
public:
    static constexpr const char* kTypeName = "RandomSocialBtn";
    std::array<Ref<GameObject>, 3> objSocial;
    void OnEnable() override;
    void references(RefTable& t) override;
};

void registerCrossPromotion(ComponentRegistry& components, UiActions& actions);

}  // namespace velmora
