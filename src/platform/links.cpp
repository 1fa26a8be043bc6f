#include "platform/links.h"

#include "platform/log.h"
#include "platform/open_link.h"

namespace velmora {

void Links::open(const std::string& url) {
    if (url.empty()) {
        log::debug("open link: none set");
        return;
    }
    // Links come from settings and the remote configuration: only plain web links go out.
    if (const std::string why = linkRefusal(url); !why.empty()) {
        log::warn("open link refused (" + why + "): " + url);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        opened_.push_back(url);
    }
    log::debug("open link " + url);
    if (handler_) handler_(url);
}

Links::Handler systemLinkHandler() {
    return [](const std::string& url) { openLinkWithoutShell(url); };
}

}  // namespace velmora
