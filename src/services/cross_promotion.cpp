/*
 * Manages the cached promotion videos on disk and the small components that show promotions.
 * Finding, writing and clearing rely on one naming scheme, cache{ID}.mp4, with a .part file beside
 * it during a write. The panel trigger and the link action hold no player of their own: they look
 * up ServiceControl::mInstance at each use and do nothing while it is null.
 */
#include "services/cross_promotion.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/bound_actions.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "services/controller_video.h"
#include "services/service_control.h"
#include "state/global_var_define.h"

namespace velmora {

namespace fs = std::filesystem;

std::string promotionCachePath(const Engine& e, const AdsInfor& a) {
    const std::string& dir = e.config().dataDir;
    log::debug(dir + "/cache{0}.mp4");
    if (dir.empty()) return {};
    // With the data folder "data" and ID 7 this gives data/cache7.mp4. The pattern in
    // clearPromotionCache has to follow any change to this name.
    return dir + "/cache" + std::to_string(a.ID) + ".mp4";
}

std::string promotionVideoSource(const std::string& cachePath, const AdsInfor& a) {
    std::error_code ec;
    // With an error code, exists answers false instead of throwing, so a path that cannot be
    // examined falls through to the online link.
    if (!cachePath.empty() && fs::exists(cachePath, ec)) {
        log::debug("play from cache");
        return cachePath;
    }
    log::debug("Downloading!" + a.videoUrl);
    log::debug("play from online");
    return a.videoUrl;
}

bool writePromotionVideo(const std::string& path, const std::string& bytes) {
    std::error_code ec;
    if (fs::exists(path, ec)) fs::remove(path, ec);
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffered bytes, so a full disk may show only here. The stream is
        // therefore tested after the close, and the rename comes once the file is no longer open.
        out.close();
        if (!out) {
            fs::remove(part, ec);
            return false;
        }
    }
    fs::rename(part, path, ec);
    // If the rename fails, the partial file is removed too. The earlier video is already gone by
    // then, so the entry has no cached file until another write succeeds.
    if (ec) fs::remove(part, ec);
    return !ec;
}

void clearPromotionCache(Engine& e) {
    const std::string dir = e.config().dataDir;
    if (!dir.empty()) {
        // Only the promotion videos: other files of the data folder (the saved game) stay.
        static const std::regex video(R"(cache-?[0-9]+\.mp4(\.part)?)");
        std::error_code ec;
        // A folder that cannot be opened gives an empty iteration rather than an exception. The
        // whole name must match: cache12.mp4, cache-3.mp4 and cache12.mp4.part are deleted,
        // mycache1.mp4 is not.
        for (const fs::directory_entry& f : fs::directory_iterator(dir, ec)) {
            const std::string name = f.path().filename().string();
            if (f.is_regular_file(ec) && std::regex_match(name, video)) fs::remove(f.path(), ec);
        }
    }
    // The record goes even when there is no data folder, and is saved at once, so it cannot
    // outlive the files it describes.
    e.prefs().deleteKey(kAdsInforKey);
    e.prefs().save();
}

void insideobject::OnEnable() {
    if (ServiceControl* s = ServiceControl::mInstance) s->ShowAds();
}

void insideobject::OnDisable() {
    // Hiding goes on whatever fails inside: a panel closing must not be held up by the video.
    try {
        if (ServiceControl* s = ServiceControl::mInstance) s->HideAds();
    } catch (const std::exception& ex) {
        log::warn(std::string("hide promotion: ") + ex.what());
    }
}

void RandomSocialBtn::OnEnable() {
    const PrefStore& prefs = engine().prefs();
    const bool removedAds = prefs.hasKey(GlobalVarDefine::IS_REMOVEADS_PRESSED) &&
                            prefs.getInt(GlobalVarDefine::IS_REMOVEADS_PRESSED) != 0;
    // The condition groups as (removedAds || subscription) ? 2 : 4. A subscription counts by the
    // presence of its key, whatever the value.
    const int n = removedAds || prefs.hasKey(GlobalVarDefine::IS_SUBSCRIPTION) ? 2 : 4;
    int r = engine().random().range(0, n);
    if (r >= 2 && prefs.hasKey(GlobalVarDefine::IS_REMOVEADS_PRESSED) &&
        prefs.getInt(GlobalVarDefine::IS_REMOVEADS_PRESSED) == 1)
        r = 1;
    // Draws of 2 and 3 both become index 2, so the third button owns two of the values from 0 to 3
    // and the others one each.
    const std::size_t shown = static_cast<std::size_t>(std::min(r, 2));
    for (std::size_t i = 0; i < objSocial.size(); ++i)
        if (GameObject* o = objSocial[i].get()) o->setActive(i == shown);
}

void RandomSocialBtn::references(RefTable& t) {
    t.ref("objSocial", objSocial);
}

void registerCrossPromotion(ComponentRegistry& components, UiActions& actions) {
    components.add<insideobject>([](Component&, const nlohmann::json&, LoadContext&) {});
    components.add<RandomSocialBtn>([](Component&, const nlohmann::json&, LoadContext&) {});
    registerControllerVideo(components, actions);
    // The promotion panel's button reaches the single ServiceControl.
    actions.addObject("LoadLinkGame", [](GameObject&, const nlohmann::json&) {
        // The instance is looked up at each press, so registration does not depend on the player
        // existing yet.
        if (ServiceControl* s = ServiceControl::mInstance) s->LoadLinkGame();
    });
}

}  // namespace velmora
