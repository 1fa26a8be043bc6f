#include "platform/open_link.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <thread>

#include "platform/log.h"

extern char** environ;

namespace velmora {

std::string linkRefusal(const std::string& url) {
    if (url.empty()) return "empty link";
    if (url.size() > 2048) return "link too long";
    std::string scheme;
    const auto colon = url.find(':');
    if (colon != std::string::npos) scheme = url.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https") return "scheme is not http or https";
    if (url.compare(colon, 3, "://") != 0 || url.size() == colon + 3) return "no host";
    for (unsigned char c : url) {
        // Controls, spaces, non-ASCII (must come percent-encoded) and what a shell would take
        // for syntax. '&' stays: query strings need it and no shell ever sees the link.
        if (c <= 0x20 || c >= 0x7f) return "control, space or non-ASCII character";
        switch (c) {
            case '`':
            case '$':
            case ';':
            case '|':
            case '<':
            case '>':
            case '"':
            case '\'':
            case '\\':
            case '(':
            case ')':
            case '{':
            case '}':
            case '*':
            case '^':
                return std::string("character '") + static_cast<char>(c) + "' not allowed";
            default:
                break;
        }
    }
    return {};
}

bool openLinkWithoutShell(const std::string& url, const std::string& opener) {
    if (const std::string why = linkRefusal(url); !why.empty()) {
        log::warn("open link refused (" + why + "): " + url);
        return false;
    }
    const char* argv[] = {opener.c_str(), url.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        log::warn("cannot open " + url + ": no " + opener);
        return false;
    }
    // The game does not wait for the opener: a thread of its own reaps it.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

}  // namespace velmora
