// The push stream as the server sends it: server-sent-event framing, then each event's message.
//
// Whatever the bytes (split at any point, as the network splits them), the framing gives the
// same events as in one piece, never holds more than its limit, and a message that decodes
// encodes back to the same message.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/push.h"

using namespace velmora;

namespace {
bool same(const PushMessage& a, const PushMessage& b) {
    return a.id == b.id && a.topic == b.topic && a.from == b.from && a.link == b.link && a.data == b.data &&
           a.notification.has_value() == b.notification.has_value() &&
           (!a.notification ||
            (a.notification->title == b.notification->title && a.notification->body == b.notification->body));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (fuzz::quietLog(), true);
    (void)quiet;
    if (size == 0) return 0;
    const std::string bytes(fuzz::bytesOf(data + 1, size - 1));
    const std::size_t cut = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);

    PushStreamDecoder whole, split;
    std::vector<PushStreamDecoder::Event> a, b;
    const bool okWhole = whole.feed(bytes, a);
    const bool okSplit = split.feed(std::string_view(bytes).substr(0, cut), b) &&
                         split.feed(std::string_view(bytes).substr(cut), b);
    if (okWhole && okSplit) {
        fuzz::check(a.size() == b.size(), "the same events whatever the split");
        for (std::size_t i = 0; i < a.size(); ++i)
            fuzz::check(a[i].data == b[i].data && a[i].id == b[i].id && a[i].name == b[i].name,
                        "the same event whatever the split");
        fuzz::check(whole.lastId() == split.lastId(), "the same last id whatever the split");
    }
    for (const auto& e : a) {
        fuzz::check(e.data.size() <= PushStreamDecoder::kMaxEvent + 4096, "an event stays within its limit");
        if (auto m = decodePushMessage(e.data)) {
            auto back = decodePushMessage(encodePushMessage(*m));
            fuzz::check(back && same(*back, *m), "a message encodes back to itself");
        }
    }
    return 0;
}
