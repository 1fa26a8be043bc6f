/*
 * Plays one promotion video in a frame of the scene, from the cached file if there is one and
 * otherwise from its link. ShowAds compares the record stored in the preferences with input; if
 * they differ, it drops the old file, starts a download and plays meanwhile. DownloadVideo stores
 * the new record only after the file is written. The scene data or ReadData has to fill input
 * before ShowAds is called.
 */
#include "services/controller_video.h"

#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/bound_actions.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/network.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/tween.h"
#include "platform/video.h"
#include "services/cross_promotion.h"

namespace velmora {

namespace fs = std::filesystem;

// A player that is already set is kept; only an empty reference falls back to the one on this
// object.
void ControllerVideo::Awake() {
    if (!videoPlayer) videoPlayer = Ref<VideoPlayer>(gameObject()->getComponent<VideoPlayer>());
}

void ControllerVideo::references(RefTable& t) {
    t.ref("txtShowName", txtShowName);
    t.ref("farther", farther);
    t.ref("videoPlayer", videoPlayer);
    t.ref("tv", tv);
}

void ControllerVideo::ShowAds() {
    adsInfor_now = AdsInor_Load();
    // Entries are matched by ID alone. A new link under the same ID counts as the same entry and
    // starts no download.
    if (adsInfor_now && adsInfor_now->ID == input.ID) {
        PlayVideo();
        return;
    }
    if (adsInfor_now) {
        std::error_code ec;
        // The file name comes from the old record's ID, so it has to be worked out before
        // adsInfor_now is overwritten. Otherwise cache3.mp4 would stay behind when entry 4 takes
        // over.
        const std::string old = GetCachePath(*adsInfor_now);
        if (!old.empty() && fs::exists(old, ec)) fs::remove(old, ec);
    }
    adsInfor_now = input;
    // The record follows the file: it is saved by the download once the video is written, so a
    // failed download is tried again at the next show instead of streaming for good.
    engine().routines().stop(download_);
    // The handle is kept so that the next ShowAds can stop a download still under way before
    // starting its own.
    download_ = StartCoroutine(this, DownloadVideo(input));
    PlayVideo();
}

// The source is chosen once per call, so a download that finishes during playback is used only
// from the next call on. A missing player, frame or entry ends the call with nothing changed.
void ControllerVideo::PlayVideo() {
    VideoPlayer* player = videoPlayer.get();
    GameObject* frame = tv.get();
    if (!player || !frame || !adsInfor_now) return;
    player->url = promotionVideoSource(GetCachePath(*adsInfor_now), *adsInfor_now);
    if (idShow == 0) {
        frame->setLocalScale({0, 0, 0});
        engine().tweens().scale(frame, Vec3{1, 1, 1}, 0.3f).setEase(Ease::OutBounce);
        idShow = 1;
    } else {
        // The target is read before the frame is moved, because without farther it is the frame's
        // own position. A target y of 100 starts the frame at -700 and moves it back to 100.
        const Vec3 to = farther ? farther->position() : frame->position();
        frame->setPosition({to.x, to.y - 800, to.z});
        engine().tweens().move(frame, to, 0.5f).setEase(Ease::OutBounce);
        idShow = 0;
    }
    if (!engine().network().reachable()) return;
    if (Text* name = txtShowName.get()) name->text = input.NameGame;
    frame->setActive(true);
    player->play();
}

// Stops playback but not the download, which can still fill the cache for the next show.
void ControllerVideo::HideAds() {
    if (GameObject* t = tv.get()) t->setActive(false);
    if (VideoPlayer* p = videoPlayer.get()) p->stop();
}

void ControllerVideo::LoadLinkGame() {
    if (!engine().network().reachable()) {
        if (Text* name = txtShowName.get()) name->text = "Connect Internet!";
        return;
    }
    engine().links().open(input.GameUrl);
    HideAds();
}

// The entry is taken by value, so the coroutine keeps its own copy while suspended and a later
// change of input cannot mix two entries. Each early exit leaves the stored record as it was.
Routine ControllerVideo::DownloadVideo(AdsInfor adsInfor) {
    if (adsInfor.videoUrl.empty()) co_return;
    // Standard validation only, like every request without a handler.
    std::unique_ptr<HttpRequest> request = engine().network().get(adsInfor.videoUrl, nullptr);
    log::debug("Downloading!" + adsInfor.videoUrl);
    // Capturing by reference works because request lives in the coroutine's frame, which lasts
    // across the wait.
    co_await WaitUntil([&request] { return request->isDone(); });
    if (request->isNetworkError() || request->isHttpError()) {
        log::debug("download error" + request->error());
        co_return;
    }
    const std::string path = GetCachePath(adsInfor);
    if (path.empty() || !writePromotionVideo(path, request->data())) co_return;
    AdsInfor_Save(adsInfor);
    log::debug("File Saved!");
}

std::string ControllerVideo::GetCachePath(const AdsInfor& adsInfor) const {
    return promotionCachePath(engine(), adsInfor);
}

void ControllerVideo::AdsInfor_Save(const AdsInfor& adsInfor) {
    const std::string j = adsInforToJson(adsInfor);
    log::debug(j);
    engine().prefs().setString(kAdsInforKey, j);
    engine().prefs().save();
}

// An empty result is logged, and ShowAds then treats the entry as not yet cached.
std::optional<AdsInfor> ControllerVideo::AdsInor_Load() {
    auto a = adsInforFromJson(engine().prefs().getString(kAdsInforKey, ""));
    if (!a) log::error("cant load Ads infor");
    return a;
}

void ControllerVideo::ReadData(const std::string& linkvideo, const std::string& linkdowm,
                               const std::string& namegame) {
    input.videoUrl = linkvideo;
    input.GameUrl = linkdowm;
    input.NameGame = namegame;
}

void ControllerVideo::ClearCache() {
    clearPromotionCache(engine());
}

void registerControllerVideo(ComponentRegistry& components, UiActions& actions) {
    components.add<ControllerVideo>([](Component& c, const nlohmann::json& j, LoadContext&) {
        auto& v = static_cast<ControllerVideo&>(c);
        v.idShow = jsonValue(j, "idShow", v.idShow);
        // The object is turned back into text so that scene entries and stored records go through
        // the same parser. If parsing fails, input keeps its earlier value.
        if (auto it = j.find("input"); it != j.end() && it->is_object())
            if (auto a = adsInforFromJson(it->dump())) v.input = *a;
    });
    bound::noArg<ControllerVideo>(actions, "ShowAds", &ControllerVideo::ShowAds);
    bound::noArg<ControllerVideo>(actions, "HideAds", &ControllerVideo::HideAds);
    bound::noArg<ControllerVideo>(actions, "LoadLinkGame", &ControllerVideo::LoadLinkGame);
}

}  // namespace velmora
