// The system language of a desktop: the locale the user's session names for messages.
#pragma once

#include <functional>
#include <string>

namespace velmora {

// The first of LANGUAGE (its first entry), LC_ALL, LC_MESSAGES and LANG that is set and not
// empty, as written ("ko_KR.UTF-8", "pt_BR", "C"); empty when none is. `get` reads a variable
// (the process environment by default).
std::string systemLanguageFromEnvironment(const std::function<const char*(const char*)>& get = nullptr);

}  // namespace velmora
