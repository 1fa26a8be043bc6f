// Opening a link in the system browser or store app. Links other than plain http(s) ones are
// refused (platform/open_link.h). Every link opened is recorded (tests, the
// simulator and the diagnostic log show it); a front end that can open links sets a handler.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace velmora {

class Links {
public:
    using Handler = std::function<void(const std::string& url)>;

    void open(const std::string& url);
    void setHandler(Handler h) { handler_ = std::move(h); }
    std::vector<std::string> opened() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return opened_;
    }

private:
    Handler handler_;
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
};

// A handler that hands the link to the desktop's opener (xdg-open, no shell; platform/open_link.h).
Links::Handler systemLinkHandler();

}  // namespace velmora
