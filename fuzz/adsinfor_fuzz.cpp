// The cached promotion entry's record ("adsInfor" in the preference store) on arbitrary text.
// Invariants: reading never fails other than by answering none; a record read is written back
// in the stored form and reads again as the same record; its cache file stays a plain
// "cache{ID}.mp4" of the data folder whatever the text held.
#include <regex>

#include "fuzz_support.h"
#include "platform/engine.h"
#include "services/ads_infor.h"
#include "services/cross_promotion.h"

using namespace velmora;

namespace {
Engine& engine() {
    static Engine e([] {
        EngineConfig c;
        c.dataDir = fuzz::scratchDir().string();
        return c;
    }());
    return e;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLog();
    engine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::bytesOf(data, size);
    const std::optional<AdsInfor> a = adsInforFromJson(text);
    if (!a) return 0;
    const std::string stored = adsInforToJson(*a);
    const std::optional<AdsInfor> again = adsInforFromJson(stored);
    fuzz::check(again.has_value(), "the stored form does not read back: " + stored);
    // Texts with broken UTF-8 are stored with replacement characters, so compare their records
    // after one round: from then on the form is fixed.
    fuzz::check(again->ID == a->ID, "ID changed through the stored form");
    fuzz::check(adsInforToJson(*again) == stored, "the stored form is not stable: " + stored);
    fuzz::check(stored.rfind("{\"ID\":", 0) == 0, "members out of order: " + stored);
    static const std::regex file(R"(cache-?[0-9]{1,10}\.mp4)");
    const std::string path = promotionCachePath(engine(), *a);
    const std::string dir = fuzz::scratchDir().string() + "/";
    fuzz::check(path.rfind(dir, 0) == 0 && std::regex_match(path.substr(dir.size()), file),
                "cache path leaves its folder: " + path);
    return 0;
}
