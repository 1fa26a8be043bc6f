/*
 * Runs bundle downloads as routines and drives the panels that show them. Chapter and pack
 * requests both end in Fetch, which asks the disk cache for the bundle, waits, reads the checked
 * entry and opens it; the caller then registers the result or reports the failure. While Fetch
 * waits, CheckProgress moves the lights for as long as request_ still holds its request. Each
 * request stores a retry routine in IECurDownload before fetching, and DownloadAgain starts it
 * from the failure panel.
 */
#include "downloads/bundle_downloads.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>

#include "downloads/bundle_loader.h"
#include "platform/bound_actions.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/singleton.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "state/global_var.h"
#include "ui/ui_manager.h"

namespace velmora {

using nlohmann::json;

BundleDownloads* BundleDownloads::instance = nullptr;

std::string packFolder(int packType) {
    switch (packType) {
        case 0:
            return "chapter6";
        case 1:
            return "chapter8";
        case 2:
            return "chapter9";
        default:
            return {};
    }
}

// Both numbers are 1-based and checked before they index. A path "chapter3/level2" gives
// "chapter3"; without a slash, find returns npos and the whole path is the folder.
std::string chapterFolder(int chapter, int lv) {
    const auto& chapters = GlobalVar::chapters;
    if (chapter < 1 || chapter > static_cast<int>(chapters.size())) return {};
    const auto& levels = chapters[static_cast<std::size_t>(chapter - 1)].lv;
    if (lv < 1 || lv > static_cast<int>(levels.size())) return {};
    const std::string& path = levels[static_cast<std::size_t>(lv - 1)].lvLoadInfo;
    return path.substr(0, path.find('/'));
}

std::string BundleDownloads::Address(const std::string& folder) {
    return contentServerSettings().baseUrl + "velmora/main/" + folder;
}

// Built on first use, so a caller need not wait for Awake. Without a data directory the empty path
// makes BundleCache use a temporary folder; with "/d" the folder is "/d/bundles".
BundleCache& BundleDownloads::cache() {
    if (!cache_.value) {
        const std::string& data = engine().config().dataDir;
        cache_.value = std::make_unique<BundleCache>(data.empty() ? std::string() : data + "/bundles");
    }
    return *cache_.value;
}

AssetBundle* BundleDownloads::ChapterBundle(int chapter) const {
    for (const AssetBundleLoaded& b : assetbundleList)
        if (b.c == chapter) return b.bundle.get();
    return nullptr;
}

// ---------------------------------------------------------------- chapter bundles

Routine BundleDownloads::DownLoadChapter(int chapter, int lv) {
    curchapterdown = chapter;
    curlvdown = lv;
    // Two separate routines: this one is kept for DownloadAgain, the next one runs now. The kept
    // one has no arguments and reads curchapterdown and curlvdown when it runs, so both must be
    // set first.
    IECurDownload.value = DownLoadChapterNoParameter();
    co_await DownLoadChapterNoParameter();
}

Routine BundleDownloads::DownLoadChapterNoParameter() {
    // Copied before the first wait, because another request may change the field while this one is
    // suspended.
    const int chapter = curchapterdown;
    const std::string folder = chapterFolder(chapter, curlvdown);
    lastChapterFailed = false;
    if (folder.empty()) {
        log::warn("download: no level " + std::to_string(curlvdown) + " in chapter " +
                  std::to_string(chapter));
        lastChapterFailed = true;
        co_return;
    }
    std::shared_ptr<AssetBundle> bundle;
    std::string error;
    const std::string url = Address(folder);
    co_await Fetch(url, folder, bundle, error);
    if (!bundle) {
        lastChapterFailed = true;
        Fail("chapter " + std::to_string(chapter) + " (" + folder + ")", error);
        co_return;
    }
    assetbundleList.push_back({bundle, chapter});
    PlayPanelTween(panelProgress.get(), "disable");
}

// ---------------------------------------------------------------- pack bundles

void BundleDownloads::LoadPack(int packType, ObjectHandle packBtn) {
    curPackType_ = packType;
    curPackDownload = packBtn;
    const std::string folder = packFolder(packType);
    if (folder.empty()) {
        log::warn("download: no pack of type " + std::to_string(packType));
        return;
    }
    StartCoroutine(this, GetAssetBundleAndCache(Address(folder), packType, packBtn));
}

// Takes the address by value: LoadPack passes a temporary that is gone when the fetch resumes, and
// Fetch holds only a reference to this copy.
Routine BundleDownloads::GetAssetBundleAndCache(std::string url, int packType, ObjectHandle packBtn) {
    // Stored before the fetch, so that the failure panel has a retry to start. The retry goes
    // through LoadPack and so comes back to this line.
    IECurDownload.value = WaitForDownloadAgain();
    std::shared_ptr<AssetBundle> bundle;
    std::string error;
    const std::string folder = packFolder(packType);
    co_await Fetch(url, folder, bundle, error);
    // A failure returns before the old pack is touched, so that pack stays loaded.
    if (!bundle) {
        Fail("pack " + packFolder(packType), error);
        co_return;
    }
    // One pack at a time: the one before goes with everything loaded from it.
    if (assetBundleExtentChapter) assetBundleExtentChapter->Unload();
    assetBundleExtentChapter = std::move(bundle);
    PlayPanelTween(panelProgress.get(), "disable");
    TweenAnimation::RestartAll(packBtn.get());
}

Routine BundleDownloads::WaitForDownloadAgain() {
    co_await WaitForSecondsRealtime(0.41f);
    LoadPack(curPackType_, curPackDownload);
}

// ---------------------------------------------------------------- the fetch

Routine BundleDownloads::Fetch(const std::string& url, const std::string& folder,
                               std::shared_ptr<AssetBundle>& result, std::string& error) {
    // The parameters are references, so the awaiting routine must keep their targets alive until
    // this one ends; both callers pass variables of their own frame.
    result = nullptr;
    co_await WaitUntil([this] { return cache().ready(); });
    setActive(panelProgress.get(), true);
    PlayPanelTween(panelProgress.get(), "enable");
    isWaiting = true;
    std::shared_ptr<BundleRequest> request =
        cache().request(url, kCacheVersion, folder, contentServerSettings());
    // Set before CheckProgress starts, since that routine stops once its pointer differs from the
    // one held here.
    request_.value = request;
    StartCoroutine(this, CheckProgress(request.get()));
    // A raw pointer: GCC 12 destroys a capture of a temporary awaited here twice, so nothing
    // with a count goes into it (the local keeps the request alive).
    co_await WaitUntil([r = request.get()] { return r->isDone(); });
    isWaiting = false;
    // Another fetch may have put its own request here during the wait; clearing it then would stop
    // that fetch's lights.
    if (request_.value == request) request_.value = nullptr;
    error = request->error();
    if (error.empty()) {
        // Checked again as it is read: the disk is not trusted either.
        auto contents = cache().read(url, kCacheVersion, folder, error);
        if (contents) {
            result = OpenBundle(engine().resources(), *contents, cache().filesDir(url, kCacheVersion), error);
            // An entry that passes its checks but cannot be opened is removed too, or each retry
            // would find it on disk and fail again.
            if (!result) cache().remove(url, kCacheVersion);
        }
    }
    if (result)
        log::info("download: " + folder + (request->fromCache() ? " from the cache" : " fetched") + ", " +
                  std::to_string(result->size()) + " levels");
}

void BundleDownloads::Fail(const std::string& what, const std::string& error) {
    log::error("download: " + what + " failed: " + error);
    if (txtDownloadFailedContent) txtDownloadFailedContent->text = error;
    DownloadFailed();
}

// ---------------------------------------------------------------- progress lights

Routine BundleDownloads::CheckProgress(const BundleRequest* www) {
    for (const Ref<Image>& light : imgProgressBar)
        if (light) light->gameObject()->setActive(false);
    for (;;) {
        // The order matters: www is compared with the current request before it is dereferenced,
        // because the fetch may have released it during the wait. A request met from the cache is
        // done at once, so its lights stay off.
        if (!isWaiting || !www || www != request_.value.get() || www->isDone()) co_return;
        ProgressTick(www->progress());
        co_await WaitForSecondsRealtime(0.65f);
    }
}

void BundleDownloads::ProgressTick(float p) {
    const int n = static_cast<int>(imgProgressBar.size());
    auto light = [&](int i) -> GameObject* {
        Image* img = imgProgressBar[static_cast<std::size_t>(i)].get();
        return img ? img->gameObject() : nullptr;
    };
    auto active = [&](int i) {
        GameObject* o = light(i);
        return o && o->activeSelf();
    };
    // Dropping the fraction leaves whole segments: p = 0.4 gives 0.4 / 0.1666 = 2.4, so 2. The
    // clamp keeps the count within the list: p = 1 gives 6, which a list of five lights brings
    // down to 5.
    const int filled = std::clamp(static_cast<int>(p / kSegment), 0, n);
    auto showFilled = [&] {
        for (int i = 0; i < filled; ++i) {
            if (GameObject* o = light(i)) o->setActive(true);
            if (Image* img = imgProgressBar[static_cast<std::size_t>(i)].get()) img->setColor(Color::white());
        }
    };
    // Must come before active(n - 1), which would index an empty list at -1.
    if (n == 0) return;
    if (active(n - 1)) {
        // The running light reached the end: start over from the filled part.
        for (int i = 0; i < n; ++i)
            if (GameObject* o = light(i)) o->setActive(false);
        showFilled();
        return;
    }
    showFilled();
    // Turns on one light per tick, the first dark one whose predecessor is lit. With six lights
    // and two filled, four ticks light the third to the sixth, and the tick after them goes back
    // to two.
    for (int i = filled; i < n; ++i) {
        if (!active(i) && (i == 0 || active(i - 1))) {
            if (GameObject* o = light(i)) {
                o->setActive(true);
                TweenAnimation::RestartAll(o);
            }
            break;
        }
    }
}

// ---------------------------------------------------------------- the failure panel

void BundleDownloads::DownloadFailed() {
    PlayPanelTween(panelProgress.get(), "disable");
    StartCoroutine(this, WaitForEnableFailedPn());
}

Routine BundleDownloads::WaitForEnableFailedPn() {
    co_await WaitForSecondsRealtime(0.41f);
    setActive(panelDownloadFailed.get(), true);
    PlayPanelTween(panelDownloadFailed.get(), "enable");
}

void BundleDownloads::DownloadAgain() {
    PlayPanelTween(panelDownloadFailed.get(), "disable");
    // A chapter's retry runs once; a pack's stores a fresh one each time it runs.
    if (IECurDownload.value.valid()) StartCoroutine(this, std::move(IECurDownload.value));
}

void BundleDownloads::StopDownload() {
    PlayPanelTween(panelDownloadFailed.get(), "disable");
}

// ---------------------------------------------------------------- the component

void BundleDownloads::Awake() {
    if (!claimInstance(this)) return;
    cache();
}

void BundleDownloads::OnDestroy() {
    // A component that is not the current instance must leave the claim of the one that is.
    if (instance != this) return;
    releaseInstance(this);
}

void BundleDownloads::references(RefTable& t) {
    t.ref("panelProgress", panelProgress);
    t.ref("imgProgressBar", imgProgressBar);
    t.ref("panelDownloadFailed", panelDownloadFailed);
    t.ref("txtDownloadFailedContent", txtDownloadFailedContent);
}

void registerDownloadComponents(ComponentRegistry& r) {
    // Reads no settings from the JSON; the scene objects are bound by name in references.
    r.add<BundleDownloads>([](Component&, const json&, LoadContext&) {});
}

void registerDownloadActions(UiActions& a) {
    using BD = BundleDownloads;
    // The panels live in their own scene files, which reach the single instance.
    bound::onInstance<BD>(a, "DownloadAgain", [](BD& d, GameObject&, const json&) { d.DownloadAgain(); });
    bound::onInstance<BD>(a, "StopDownload", [](BD& d, GameObject&, const json&) { d.StopDownload(); });
}

}  // namespace velmora
