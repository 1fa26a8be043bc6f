// The cross-promotion video of ServiceControl: one entry of the remote list is picked, its
// video downloaded once into the data folder ("cache{ID}.mp4") and played from there; while it
// is not cached the player streams it from its link.
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/network.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/video.h"
#include "services/certificate_handlers.h"
#include "services/cross_promotion.h"
#include "services/service_control.h"

namespace velmora {

namespace fs = std::filesystem;

void ServiceControl::StartVideo() {
    if (!videoPlayer) videoPlayer = Ref<VideoPlayer>(gameObject()->getComponent<VideoPlayer>());
    // A video cached in an earlier run is shown until the remote entries arrive.
    initcrossinstall();
}

void ServiceControl::UpdateVideo() {}

void ServiceControl::DestroyVideo() {
    if (Engine* e = Engine::current()) e->routines().stop(download_);
    if (VideoPlayer* p = videoPlayer.get()) p->stop();
}

void ServiceControl::referencesVideo(RefTable& t) {
    t.ref("txtShowName", txtShowName);
    t.ref("videoPlayer", videoPlayer);
    t.ref("tv", tv);
    t.ref("obcrossinstall", obcrossinstall);
}

void ServiceControl::loadVideo(const nlohmann::json& j) {
    if (auto it = j.find("input"); it != j.end() && it->is_object())
        if (auto a = adsInforFromJson(it->dump())) input = *a;
}

void ServiceControl::initcrossinstall() {
    ExecuteOnMainThread.enqueue([this] { setUpCrossInstall(); });
}

void ServiceControl::setUpCrossInstall() {
    adsInfor_now = AdsInor_Load();
    const std::optional<AdsInfor> chosen = DownloadAdsInfor();
    if (adsInfor_now) {
        if (!chosen || chosen->ID == adsInfor_now->ID) {
            input = *adsInfor_now;
            return;
        }
        std::error_code ec;
        const std::string old = GetCachePath(*adsInfor_now);
        if (!old.empty() && fs::exists(old, ec)) fs::remove(old, ec);
    }
    adsInfor_now = chosen;
    // One download at a time: the same entry already on its way goes on, another replaces it
    // (an older download finishing later would store its file under the newer entry's record).
    if (downloading_ && chosen && chosen->ID == downloadingId_) return;
    engine().routines().stop(download_);
    downloading_ = false;
    download_ = StartCoroutine(this, DownloadVideo(chosen));
}

std::optional<AdsInfor> ServiceControl::DownloadAdsInfor() {
    if (!liinputinfor.empty())
        input = liinputinfor[static_cast<std::size_t>(
            engine().random().range(0, static_cast<int>(liinputinfor.size())))];
    if (input.ID == 0) return std::nullopt;
    return input;
}

std::string ServiceControl::GetCachePath(const AdsInfor& adsInfor) const {
    return promotionCachePath(engine(), adsInfor);
}

Routine ServiceControl::DownloadVideo(std::optional<AdsInfor> adsInfor) {
    if (!adsInfor || adsInfor->videoUrl.empty()) co_return;
    std::unique_ptr<HttpRequest> request =
        engine().network().get(adsInfor->videoUrl, std::make_shared<AcceptAllCertificates>());
    log::debug("Downloading!" + adsInfor->videoUrl);
    downloading_ = true;
    downloadingId_ = adsInfor->ID;
    const std::uint64_t serial = ++downloadSerial_;
    // Ended or stopped, this download is no longer in flight (unless a newer one already is).
    struct Done {
        ServiceControl* s;
        std::uint64_t serial;
        ~Done() {
            if (s->downloadSerial_ == serial) s->downloading_ = false;
        }
    } done{this, serial};
    co_await WaitUntil([&request] { return request->isDone(); });
    if (request->isNetworkError() || request->isHttpError()) {
        // An error answer is never taken for the video: nothing is written or stored.
        log::debug("download error" + request->error());
        co_return;
    }
    const std::string path = GetCachePath(*adsInfor);
    if (path.empty()) co_return;
    if (!writePromotionVideo(path, request->data())) {
        log::debug("download error cannot write " + path);
        co_return;
    }
    request.reset();
    // The record is the entry just written (the one current: a newer pick stops this download).
    AdsInfor_Save(*adsInfor);
    log::debug("File Saved!");
}

void ServiceControl::AdsInfor_Save(const AdsInfor& adsInfor) {
    const std::string j = adsInforToJson(adsInfor);
    log::debug(j);
    PrefStore& prefs = engine().prefs();
    prefs.setString(kAdsInforKey, j);
    prefs.save();
}

std::optional<AdsInfor> ServiceControl::AdsInor_Load() {
    auto a = adsInforFromJson(engine().prefs().getString(kAdsInforKey, ""));
    if (!a) log::error("cant load Ads infor");
    return a;
}

void ServiceControl::ShowAds() {
    if (GameObject* t = tv.get()) {
        t->setLocalPosition({0, 0, 0});
        PlayVideo();
    }
}

void ServiceControl::PlayVideo() {
    if (input.ID == 0) return;
    VideoPlayer* player = videoPlayer.get();
    GameObject* frame = tv.get();
    if (!player || !frame || !adsInfor_now) return;
    player->url = promotionVideoSource(GetCachePath(*adsInfor_now), *adsInfor_now);
    frame->setLocalScale({0, 0, 0});
    engine().tweens().scale(frame, Vec3{1, 1, 1}, 0.3f).setEase(Ease::OutBounce);
    // Without a network nothing is shown, even when the video is cached.
    if (!engine().network().reachable()) return;
    if (Text* name = txtShowName.get()) name->text = input.NameGame;
    frame->setActive(true);
    if (GameObject* rest = obcrossinstall.get()) rest->setActive(true);
    player->play();
}

void ServiceControl::HideAds() {
    if (GameObject* t = tv.get()) t->setActive(false);
    if (GameObject* rest = obcrossinstall.get()) rest->setActive(false);
    if (VideoPlayer* p = videoPlayer.get()) p->stop();
    initcrossinstall();
}

void ServiceControl::LoadLinkGame() {
    if (!engine().network().reachable()) {
        if (Text* name = txtShowName.get()) name->text = "Connect Internet!";
        return;
    }
    engine().links().open(input.GameUrl);
    HideAds();
}

void ServiceControl::ReadData(const std::string& linkvideo, const std::string& linkdowm,
                              const std::string& namegame) {
    input.videoUrl = linkvideo;
    input.GameUrl = linkdowm;
    input.NameGame = namegame;
}

void ServiceControl::ClearCache() {
    clearPromotionCache(engine());
}

}  // namespace velmora
