// One HTTP(S) download into a file, on a thread of its own (libcurl), observed by polling from
// the main thread: progress 0..1, done, and the error text as libcurl reports it.
//
// Certificates are checked the standard way (peer and host name); `caFile` adds a CA bundle
// to trust instead of the system's. A transfer that makes no progress for `stallSeconds` fails.
// After the body has arrived, `check` (run on the transfer's thread) may refuse it with a
// reason; an error status from the server, a cut connection or a refused body all end as
// failed with their text. Destroying a running transfer cancels it and waits for its thread.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace velmora {

struct TransferOptions {
    std::string url;
    std::string file;  // where the body goes (truncated first; removed when the transfer fails)
    std::string caFile;
    double connectSeconds = 10;
    double stallSeconds = 20;
    long long maxBytes = 256ll << 20;
    // Runs on the transfer's thread once the body is complete; returns an error text, empty when
    // the body is good.
    std::function<std::string()> check;
};

class Transfer {
public:
    explicit Transfer(TransferOptions options);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Fraction received, 0..1 (0 while the size is unknown; 1 once done and good).
    float progress() const { return progress_.load(); }
    bool done() const { return done_.load(); }
    // Valid once done(): empty when the transfer succeeded.
    std::string error() const;
    long status() const { return status_.load(); }
    void cancel() { cancel_ = true; }

private:
    void run();
    TransferOptions options_;
    std::atomic<float> progress_{0};
    std::atomic<bool> done_{false};
    std::atomic<bool> cancel_{false};
    std::atomic<long> status_{0};
    mutable std::mutex mutex_;
    std::string error_;
    std::thread thread_;
};

}  // namespace velmora
