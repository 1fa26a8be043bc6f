// The diagnostic log. Game code writes fixed lines through debugLog(); every line also lands
// in an in-memory record that tests and the simulator's --dump-log read back exactly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <spdlog/spdlog.h>

namespace velmora::log {

// The logger every module uses ("velmora"); created on first use with a console sink
// (warnings and above) and the recording sink (everything).
spdlog::logger& logger();

// A debug line, recorded exactly as given.
void debug(std::string_view line);
void info(std::string_view line);
void warn(std::string_view line);
void error(std::string_view line);

// The recorded lines since start or the last clear(), oldest first.
std::vector<std::string> lines();
void clear();

}  // namespace velmora::log
