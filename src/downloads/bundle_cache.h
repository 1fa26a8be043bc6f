// The bundle cache: fetched bundles on disk under the data directory, keyed by address and
// version, so that each is transferred once and survives restarts.
//
// An entry is written atomically: the body goes to a temporary file beside the entry, is read
// back and checked whole (every size and checksum of its manifest, bundle_format.h), flushed to
// the disk and only then renamed into place. A transfer that fails, is cut, or dies with the
// process leaves at most a temporary file, which the next cache over the folder removes; a
// reader never finds an entry that was not checked. Entries are checked again when read.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "downloads/bundle_format.h"
#include "downloads/transfer.h"

namespace velmora {

// Where bundles come from: the content server's base URL (ends with "/"; bundles are at
// base + "velmora/main/" + folder) and how transfers treat it. Set by the front end from its
// command line or build settings; never written into the code.
struct ContentServerSettings {
    std::string baseUrl;
    std::string caFile;  // CA certificates to trust for https instead of the system's; empty: system
    double connectSeconds = 10;
    double stallSeconds = 20;
};
// The settings of this process (one game per process, so one content server).
ContentServerSettings& contentServerSettings();

// One request to the cache: from disk at once when the entry is there, else a transfer.
class BundleRequest {
public:
    bool isDone() const { return transfer_ ? transfer_->done() : true; }
    float progress() const { return transfer_ ? transfer_->progress() : 1.0f; }
    // Valid once done: empty on success.
    std::string error() const { return transfer_ ? transfer_->error() : error_; }
    bool fromCache() const { return !transfer_ && error_.empty(); }
    const std::string& url() const { return url_; }
    const std::string& folder() const { return folder_; }
    int version() const { return version_; }

private:
    friend class BundleCache;
    std::string url_, folder_, error_;
    int version_ = 0;
    std::unique_ptr<Transfer> transfer_;
};

class BundleCache {
public:
    // `dir` empty: a temporary folder of this process, removed with the cache.
    explicit BundleCache(std::string dir);
    ~BundleCache();
    BundleCache(const BundleCache&) = delete;
    BundleCache& operator=(const BundleCache&) = delete;

    // The folder exists and is writable (false: every fetch keeps waiting).
    bool ready() const { return ready_; }
    const std::string& dir() const { return dir_; }

    // The entry's file for an address and version: dir/HASH-vVERSION.bundle.
    std::string entryPath(const std::string& url, int version) const;
    // Where the entry's images are written out for drawing: dir/HASH-vVERSION.files.
    std::string filesDir(const std::string& url, int version) const;
    bool has(const std::string& url, int version) const;

    // Starts a request; `folder` is the folder the bundle must say it is for.
    std::shared_ptr<BundleRequest> request(const std::string& url, int version, const std::string& folder,
                                           const ContentServerSettings& settings);
    // Reads and checks the entry. An entry that fails the check is removed (the next request
    // fetches it anew); nullopt and `error` then.
    std::optional<bundle::Contents> read(const std::string& url, int version, const std::string& folder,
                                         std::string& error);
    // Removes the entry (and its images).
    void remove(const std::string& url, int version);
    // Transfers started by this cache.
    int transfers() const { return transfers_; }

private:
    std::string dir_;
    bool temporary_ = false;
    bool ready_ = false;
    int transfers_ = 0;
};

}  // namespace velmora
