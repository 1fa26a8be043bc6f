// The desktop's system language from the locale variables.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/system_language.h"

namespace velmora {
namespace {

// The cases fix the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG. LANGUAGE may hold a list separated
// by colons, of which the first entry counts: when that entry is empty, as in ":de", the search
// moves on to the next variable and does not try de.
TEST(SystemLanguage, TheFirstSetLocaleVariableInMessageOrderCounts) {
    using Env = std::map<std::string, std::string>;
    const std::pair<Env, std::string> cases[] = {
        {{{"LANG", "ko_KR.UTF-8"}}, "ko_KR.UTF-8"},
        {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "vi_VN"}}, "vi_VN"},
        {{{"LANG", "en_US"}, {"LC_MESSAGES", "vi_VN"}, {"LC_ALL", "ja_JP.UTF-8"}}, "ja_JP.UTF-8"},
        {{{"LC_ALL", "ja_JP"}, {"LANGUAGE", "pt_BR:pt:en"}}, "pt_BR"},
        {{{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LANG", "tr_TR"}}, "tr_TR"},
        {{{"LANGUAGE", ":de"}, {"LANG", "pl_PL"}}, "pl_PL"},
        {{}, ""},
    };
    for (const auto& [env, want] : cases) {
        // Like getenv, the lookup returns null for an unset name; otherwise it points into env,
        // which outlives the call.
        EXPECT_EQ(systemLanguageFromEnvironment([&env](const char* name) -> const char* {
                      auto it = env.find(name);
                      return it == env.end() ? nullptr : it->second.c_str();
                  }),
                  want);
    }
}

}  // namespace
}  // namespace velmora
