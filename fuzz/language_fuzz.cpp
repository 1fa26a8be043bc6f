// The language table reader on arbitrary text. It gives one item a line; every item with a key
// is that line's text before its first comma, and its value is the rest of the line with the
// double quotes taken out.
#include <cstdint>

#include "fuzz_support.h"
#include "ui/localization_manager.h"

using namespace velmora;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::bytesOf(data, size);
    const LocalizationData d = LocalizationManager::ReadDataFromCSV(text);
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::size_t lines = text.empty() ? 0 : 1;
    for (char c : text) lines += c == '\n';
    fuzz::check(d.items.size() == lines, "not one item a line");
    std::size_t at = 0;
    for (const auto& item : d.items) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        fuzz::check(item.key.find_first_of(",\n") == std::string::npos,
                    "a key holding a comma or a line end");
        fuzz::check(item.value.find_first_of("\"\n") == std::string::npos,
                    "a value holding a quote or a line end");
        if (item.key.empty()) {
            fuzz::check(item.value.empty() || line.starts_with(","), "a value without a key");
            continue;
        }
        fuzz::check(line.starts_with(item.key + ","), "a key that does not start its line");
        std::string rest;
        for (char c : line.substr(item.key.size() + 1))
            if (c != '"') rest += c;
        fuzz::check(rest == item.value, "a value that is not the rest of its line");
    }
    return 0;
}
