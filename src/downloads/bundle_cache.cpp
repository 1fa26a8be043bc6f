/*
 * Keeps fetched bundles as files and hands out requests for them. A request either finds the entry
 * on disk or starts a transfer, whose check reads the temporary file, flushes it and renames it
 * into place; from then on has and read find it under the entry's name. Address and version
 * together form the key, so callers must pass the same pair to request, read and remove.
 */
#include "downloads/bundle_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <system_error>

#include "platform/log.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPartMark = ".part-";

bool syncPath(const std::string& path, bool directory) {
    const int fd = ::open(path.c_str(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The process id separates processes and the counter separates calls within one, giving names such
// as 4242-0 and then 4242-1.
std::string uniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    return std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

ContentServerSettings& contentServerSettings() {
    static ContentServerSettings settings;
    return settings;
}

BundleCache::BundleCache(std::string dir) : dir_(std::move(dir)) {
    std::error_code ec;
    if (dir_.empty()) {
        temporary_ = true;
        dir_ = (fs::temp_directory_path(ec) / ("velmora-bundles-" + uniqueSuffix())).string();
    }
    fs::create_directories(dir_, ec);
    ready_ = !ec && fs::is_directory(dir_, ec);
    if (!ready_) {
        log::error("bundle cache: cannot use " + dir_ + ": " + ec.message());
        return;
    }
    // Left by a transfer that never finished (the process died): never an entry, so away.
    for (const auto& e : fs::directory_iterator(dir_, ec))
        if (e.path().filename().string().find(kPartMark) != std::string::npos) fs::remove_all(e.path(), ec);
}

BundleCache::~BundleCache() {
    if (!temporary_) return;
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

// The address is hashed so that its slashes and length never reach the file name; 32 of the 64 hex
// digits are kept. The version is part of the name, so a raised version misses the older file
// instead of reusing it.
std::string BundleCache::entryPath(const std::string& url, int version) const {
    return dir_ + "/" + bundle::sha256Hex(url).substr(0, 32) + "-v" + std::to_string(version) + ".bundle";
}

std::string BundleCache::filesDir(const std::string& url, int version) const {
    return dir_ + "/" + bundle::sha256Hex(url).substr(0, 32) + "-v" + std::to_string(version) + ".files";
}

bool BundleCache::has(const std::string& url, int version) const {
    std::error_code ec;
    return fs::is_regular_file(entryPath(url, version), ec);
}

std::shared_ptr<BundleRequest> BundleCache::request(const std::string& url, int version,
                                                    const std::string& folder,
                                                    const ContentServerSettings& settings) {
    auto r = std::make_shared<BundleRequest>();
    r->url_ = url;
    r->folder_ = folder;
    r->version_ = version;
    if (!ready_) {
        r->error_ = "the bundle cache is not available";
        return r;
    }
    // A request with neither a transfer nor an error counts as done and from the cache, so a held
    // entry needs nothing more set.
    if (has(url, version)) return r;
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
        r->error_ = "no content server address (got '" + url + "')";
        return r;
    }
    const std::string entry = entryPath(url, version);
    // Beside the entry, because a rename is atomic only within one file system.
    const std::string part = entry + kPartMark + uniqueSuffix();
    TransferOptions o;
    o.url = url;
    o.file = part;
    o.caFile = settings.caFile;
    o.connectSeconds = settings.connectSeconds;
    o.stallSeconds = settings.stallSeconds;
    // On the transfer's thread: the whole body checked, on the disk, then in place.
    o.check = [part, entry, folder, dir = dir_]() -> std::string {
        // Works on its own copies of the paths, so it reads no member of the cache from the other
        // thread.
        std::error_code ec;
        std::string why;
        if (!bundle::readBundle(part, folder, why)) {
            fs::remove(part, ec);
            return "the bundle is damaged: " + why;
        }
        // Flushed before the rename: otherwise a power cut could leave the entry's name on a file
        // whose bytes never reached the disk.
        if (!syncPath(part, false)) {
            fs::remove(part, ec);
            return "cannot store the bundle";
        }
        fs::rename(part, entry, ec);
        if (ec) {
            fs::remove(part, ec);
            return "cannot store the bundle: " + ec.message();
        }
        // The new name is recorded in the directory, which needs its own flush to survive a power
        // cut.
        syncPath(dir, true);
        return {};
    };
    r->transfer_ = std::make_unique<Transfer>(std::move(o));
    ++transfers_;
    return r;
}

std::optional<bundle::Contents> BundleCache::read(const std::string& url, int version,
                                                  const std::string& folder, std::string& error) {
    auto contents = bundle::readBundle(entryPath(url, version), folder, error);
    if (!contents) {
        log::error("bundle cache: entry for " + url + " fails its check (" + error + "); removed");
        remove(url, version);
        error = "the stored bundle is damaged: " + error;
    }
    return contents;
}

void BundleCache::remove(const std::string& url, int version) {
    std::error_code ec;
    fs::remove(entryPath(url, version), ec);
    fs::remove_all(filesDir(url, version), ec);
}

}  // namespace velmora
