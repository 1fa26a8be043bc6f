// Opening a link in the desktop's browser or store app, without a shell: the link is checked
// (http or https only, no characters a shell or the opener's own scripts would read), then
// xdg-open is started with posix_spawn and the link as its one argument.
#pragma once

#include <string>

namespace velmora {

// Empty when the link may be opened; otherwise why not.
std::string linkRefusal(const std::string& url);

// Checks the link and starts the opener; false (and a logged warning) when the link is refused
// or no opener can be started. Does not wait for the opener.
bool openLinkWithoutShell(const std::string& url, const std::string& opener = "xdg-open");

}  // namespace velmora
