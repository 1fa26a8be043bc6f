// Chapter and pack downloads: the fetch of a chapter bundle when the template lookup finds a
// level nowhere else, the fetch of a pack bundle when a bought pack is opened, the progress
// panel with its segment lights while a transfer runs, and the failure panel with the error
// text, its retry and its close button.
//
// One component beside the game-play controller. Bundles come from the content server
// (ContentServerSettings::baseUrl + "velmora/main/" + folder) through the bundle cache on disk
// under the data directory, at version 1: a bundle the cache holds is never transferred again.
// Chapter bundles stay in assetbundleList for the run; one pack bundle is loaded at a time.
//
// Bound methods: "DownloadAgain" (the failure panel's retry) and "StopDownload" (its close).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "downloads/asset_bundle.h"
#include "downloads/bundle_cache.h"
#include "platform/object.h"
#include "platform/routine.h"

namespace velmora {

class ComponentRegistry;
class Image;
class Text;
class UiActions;

// Pack bundle folder of a pack type (PACK_TYPE: 0 Christmas, 1 animals, 2 vehicles); empty for
// another value.
std::string packFolder(int packType);
// Folder of a catalogue level's chapter bundle: its template path before the first "/"; empty
// when there is no such level.
std::string chapterFolder(int chapter, int lv);

// Run-time state a copy of the component starts without (a copy is a new, idle component).
template <class T>
struct NotCopied {
    T value{};
    NotCopied() = default;
    NotCopied(const NotCopied&) {}
    NotCopied& operator=(const NotCopied&) { return *this; }
};

class BundleDownloads : public ComponentOf<BundleDownloads> {
public:
    static constexpr const char* kTypeName = "BundleDownloads";
    static BundleDownloads* instance;
    // Bundles at this cache version.
    static constexpr int kCacheVersion = 1;
    // Share of the transfer each segment light stands for.
    static constexpr float kSegment = 0.1666f;

    // Scene references.
    ObjectHandle panelProgress;
    std::vector<Ref<Image>> imgProgressBar;  // the segment lights, in order
    ObjectHandle panelDownloadFailed;
    Ref<Text> txtDownloadFailedContent;

    // Run-time state.
    std::vector<AssetBundleLoaded> assetbundleList;
    std::shared_ptr<AssetBundle> assetBundleExtentChapter;
    int curchapterdown = 0;
    int curlvdown = 0;
    bool isWaiting = false;
    // The last chapter fetch failed (cleared by the next request); the lookup's caller reads it.
    bool lastChapterFailed = false;

    // Routine: fetches the chapter bundle for (chapter, lv); ends when the fetch has ended,
    // whether it succeeded or not. Stores a retry of the same fetch.
    Routine DownLoadChapter(int chapter, int lv);
    Routine DownLoadChapterNoParameter();
    // Fetches the pack bundle of the type; on success it replaces the loaded pack bundle and
    // restarts the tweens of `packBtn` (the pack's button, whose tween shows what comes next).
    void LoadPack(int packType, ObjectHandle packBtn);
    Routine GetAssetBundleAndCache(std::string url, int packType, ObjectHandle packBtn);
    // Runs while `www` is the request under way (the fetch owns it).
    Routine CheckProgress(const BundleRequest* www);
    // One tick of the lights at progress p (CheckProgress runs it every 0.65 s of real time).
    void ProgressTick(float p);
    void DownloadFailed();
    Routine WaitForEnableFailedPn();
    void DownloadAgain();
    Routine WaitForDownloadAgain();
    void StopDownload();

    // The first registered bundle of a chapter number, or null.
    AssetBundle* ChapterBundle(int chapter) const;
    BundleCache& cache();
    // The address of a folder on the content server.
    static std::string Address(const std::string& folder);

    void Awake() override;
    void OnDestroy() override;
    void references(RefTable& t) override;

private:
    // Waits for the cache, shows the progress panel, runs the request and opens the bundle.
    // `result` is the bundle, or null with `error`.
    Routine Fetch(const std::string& url, const std::string& folder, std::shared_ptr<AssetBundle>& result,
                  std::string& error);
    void Fail(const std::string& what, const std::string& error);

    NotCopied<Routine> IECurDownload;  // the retry stored by the last request; empty once started
    int curPackType_ = -1;
    ObjectHandle curPackDownload;  // the pack button of the last pack load
    NotCopied<std::unique_ptr<BundleCache>> cache_;
    NotCopied<std::shared_ptr<BundleRequest>> request_;  // the transfer the lights show
};

void registerDownloadComponents(ComponentRegistry& r);
void registerDownloadActions(UiActions& a);

}  // namespace velmora
