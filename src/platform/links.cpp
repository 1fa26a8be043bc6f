#include "platform/links.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "platform/log.h"

extern char** environ;

namespace velmora {

void Links::open(const std::string& url) {
    if (url.empty()) {
        log::debug("open link: none set");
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
    // The game does not wait for the opener: a thread of its own reaps it.
    return [](const std::string& url) {
        const char* argv[] = {"xdg-open", url.c_str(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            log::warn("cannot open " + url + ": no xdg-open");
            return;
        }
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    };
}

}  // namespace velmora
