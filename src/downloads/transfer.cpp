/*
 * Runs one libcurl download on a worker thread and publishes the outcome to whoever polls. The
 * constructor starts run(), which opens the file, lets libcurl push the body through writeBody
 * into a Sink, closes the file and runs the optional check. Progress, status and the cancel flag
 * are atomics and the error text sits behind a mutex; done_ is set last, so a caller that sees
 * done() finds the final result.
 */
#include "downloads/transfer.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace velmora {

namespace {

std::once_flag curlInit;

struct Sink {
    std::FILE* file = nullptr;
    long long written = 0;
    long long limit = 0;
    bool tooLarge = false;
    int writeErrno = 0;  // why the disk took less than it was given
};

// Returning fewer bytes than were given makes libcurl abort the transfer. The limit is tested
// before writing: with a limit of 100 and 90 written, 10 more bytes pass, while 20 are refused and
// the file stays at 90.
size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink->written + static_cast<long long>(n) > sink->limit) {
        sink->tooLarge = true;
        return 0;
    }
    sink->written += static_cast<long long>(n);
    const size_t put = std::fwrite(data, 1, n, sink->file);
    if (put != n) sink->writeErrno = errno ? errno : EIO;
    return put;
}

}  // namespace

Transfer::Transfer(TransferOptions options) : options_(std::move(options)) {
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    thread_ = std::thread([this] { run(); });
}

// The thread uses this object, so it must be joined before the members go; cancel_ makes the
// progress callback end a running transfer.
Transfer::~Transfer() {
    cancel_ = true;
    if (thread_.joinable()) thread_.join();
}

std::string Transfer::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void Transfer::run() {
    std::string error;
    Sink sink;
    sink.limit = options_.maxBytes;
    sink.file = std::fopen(options_.file.c_str(), "wb");
    CURL* curl = sink.file ? curl_easy_init() : nullptr;
    if (!sink.file) {
        error = "cannot write the download file";
    } else if (!curl) {
        error = "cannot start a transfer";
    } else {
        char errbuf[CURL_ERROR_SIZE] = {0};
        curl_easy_setopt(curl, CURLOPT_URL, options_.url.c_str());
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
        // Keeps libcurl from using signals for timeouts, which do not mix with several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // The first URL may be plain http, but a redirect may lead only to https.
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!options_.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options_.caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectSeconds * 1000));
        // Less than one byte a second for the stall time: the server has stopped sending.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Rounded to whole seconds and at least 1, because 0 would switch the stall test off: 0.2
        // gives 1, 20 gives 20.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                         std::max(1L, static_cast<long>(options_.stallSeconds + 0.5)));
        // Refuses a body early when the server announces too great a length; writeBody enforces
        // the limit when no length is announced.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxBytes));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(
            curl, CURLOPT_XFERINFOFUNCTION,
            +[](void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) -> int {
                auto* self = static_cast<Transfer*>(user);
                if (total > 0) self->progress_ = static_cast<float>(static_cast<double>(now) / total);
                return self->cancel_ ? 1 : 0;
            });
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        const CURLcode rc = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        status_ = status;
        if (rc != CURLE_OK) {
            // For both Sink causes libcurl knows only that the write callback fell short, so the
            // reason recorded there goes before its own text.
            if (sink.tooLarge)
                error = "the bundle is larger than " + std::to_string(options_.maxBytes >> 20) + " MiB";
            else if (sink.writeErrno)
                error = std::string("cannot write the download file: ") + std::strerror(sink.writeErrno);
            else
                error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
        }
        curl_easy_cleanup(curl);
    }
    // Buffered bytes that do not fit show only here, on a full disk.
    if (sink.file && std::fclose(sink.file) != 0 && error.empty())
        error = std::string("cannot write the download file: ") + std::strerror(errno);
    // Runs after fclose, so the check can read the whole body from the file.
    if (error.empty() && options_.check) error = options_.check();
    // A failed transfer keeps no part of its body.
    if (!error.empty()) std::remove(options_.file.c_str());
    {
        std::lock_guard lock(mutex_);
        error_ = error;
    }
    if (error.empty()) progress_ = 1;
    done_ = true;
}

}  // namespace velmora
