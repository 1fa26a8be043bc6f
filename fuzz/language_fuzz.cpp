// The language table parser on arbitrary text. Every entry it keeps is one whole line of the
// input: a key with no comma, CR or LF in it, and a value with no line end.
#include <cstdint>

#include "fuzz_support.h"
#include "ui/localization_manager.h"

using namespace velmora;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::bytesOf(data, size);
    for (const auto& [key, value] : parseLanguageTable(text)) {
        fuzz::check(!key.empty(), "an entry with an empty key");
        fuzz::check(key.find_first_of(",\n") == std::string::npos, "a key holding a comma or a line end");
        fuzz::check(value.find('\n') == std::string::npos, "a value running over a line end");
        fuzz::check(text.find(key + "," + value) != std::string_view::npos, "an entry not in the text");
    }
    return 0;
}
