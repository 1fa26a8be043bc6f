// The remote configuration document as the server sends it, and the values of its keys.
//
// Whatever the bytes, reading never fails hard; a document that reads writes back to the same
// document; every value either parses in its key's form or is refused, and what parses holds
// that form (prices finite and not negative, cross-promotion fields without separators).
#include <cmath>
#include <string>

#include "fuzz_support.h"
#include "platform/remote_config.h"
#include "services/service_control.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (fuzz::quietLog(), true);
    (void)quiet;
    const std::string text(fuzz::bytesOf(data, size));
    auto doc = parseRemoteConfigDocument(text);
    if (!doc) return 0;
    fuzz::check(parseRemoteConfigDocument(writeRemoteConfigDocument(*doc)) == doc,
                "a document reads back as itself");
    for (const auto& [key, value] : *doc) {
        if (auto p = ServiceControl::ParsePackPrice(value))
            fuzz::check(
                std::isfinite(p->first) && std::isfinite(p->second) && p->first >= 0 && p->second >= 0,
                "a price is a finite amount");
        (void)ServiceControl::ParseInteger(value);
        if (auto entries = ServiceControl::ParseCrossInstalls(value))
            for (const auto& e : *entries)
                for (const std::string* f : {&e.videoUrl, &e.GameUrl})
                    fuzz::check(f->find(';') == std::string::npos && f->find('-') == std::string::npos,
                                "an entry's links hold no separator");
    }
    return 0;
}
