#include "state/date_forms.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace velmora {

namespace {
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::uint64_t kLocalKind = std::uint64_t{1} << 63;  // top two bits 0b10
constexpr std::uint64_t kTicksMask = (std::uint64_t{1} << 62) - 1;
// Ticks of 9999-12-31 23:59:59.9999999, the last representable moment.
constexpr std::uint64_t kMaxTicks = 3'155'378'975'999'999'999ULL;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
}  // namespace

std::string ShortDateText(const LocalDateTime& t) {
    std::string year = std::to_string(t.year);
    if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
    return std::to_string(t.month) + "/" + std::to_string(t.day) + "/" + year;
}

std::string ToBinaryTimeText(const LocalDateTime& t) {
    // Clamped to the range the decoder accepts, so every text written reads back.
    const std::int64_t seconds = std::clamp<std::int64_t>(
        toEpochSeconds(t), 0, static_cast<std::int64_t>(kMaxTicks) / kTicksPerSecond);
    const auto ticks = static_cast<std::uint64_t>(seconds * kTicksPerSecond);
    return std::to_string(static_cast<std::int64_t>(ticks | kLocalKind));
}

std::optional<LocalDateTime> FromBinaryTimeText(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || ptr != end || text.empty()) return std::nullopt;
    // Any kind bits are accepted: the ticks are read as local time either way.
    const std::uint64_t ticks = static_cast<std::uint64_t>(value) & kTicksMask;
    if (ticks > kMaxTicks) return std::nullopt;
    return fromEpochSeconds(static_cast<std::int64_t>(ticks / kTicksPerSecond));
}

}  // namespace velmora
