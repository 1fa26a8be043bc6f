/*
 * Tests two text forms of a local date and time: a short month/day/year text that tells days
 * apart, and a signed 64-bit number in decimal that keeps the moment to the second. The number
 * holds ticks of 10^-7 s since 0001-01-01 in its low 62 bits and a kind mark in the top two.
 * Writing marks the value as local, while reading also takes unmarked ticks and returns nothing
 * for text it cannot parse.
 */
#include "state/date_forms.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(ShortDateTextTest, MonthDayYearWithoutPaddingAndIgnoresTime) {
    EXPECT_EQ(ShortDateText({2026, 12, 23, 10, 0, 0}), "12/23/2026");
    EXPECT_EQ(ShortDateText({2027, 1, 5, 0, 0, 0}), "1/5/2027");
    // Only the year is padded, to four digits.
    EXPECT_EQ(ShortDateText({987, 3, 4, 0, 0, 0}), "3/4/0987");
    // Same day, other time: same text; next day: other text.
    EXPECT_EQ(ShortDateText({2027, 1, 5, 0, 0, 0}), ShortDateText({2027, 1, 5, 23, 59, 59}));
    EXPECT_NE(ShortDateText({2027, 1, 5, 23, 59, 59}), ShortDateText({2027, 1, 6, 0, 0, 0}));
}

TEST(BinaryTimeTextTest, KnownValueIsLocalKindTicks) {
    // 63933616800 s since 0001-01-01 = 2026-12-23 10:00:00; ticks * 10^7 with the top bit set.
    const std::string text = ToBinaryTimeText({2026, 12, 23, 10, 0, 0});
    EXPECT_EQ(text, "-8584035868854775808");
    // The cast to unsigned keeps the bit pattern of the negative number, so the mark and the ticks
    // can be checked apart.
    const auto bits = static_cast<std::uint64_t>(std::stoll(text));
    EXPECT_EQ(bits >> 62, 0b10u);
    EXPECT_EQ(bits & ((std::uint64_t{1} << 62) - 1), 639336168000000000ULL);
    // The first moment has zero ticks, so only the top bit remains, which is the smallest signed
    // value.
    EXPECT_EQ(ToBinaryTimeText({1, 1, 1, 0, 0, 0}), std::to_string(INT64_MIN));
}

TEST(BinaryTimeTextTest, RoundTripsToTheSecond) {
    const std::vector<LocalDateTime> moments = {
        {1, 1, 1, 0, 0, 0},       {1970, 1, 1, 0, 0, 0},      {2024, 2, 29, 23, 59, 59},
        {2026, 12, 23, 10, 0, 0}, {2026, 12, 31, 23, 59, 59}, {9999, 12, 31, 23, 59, 59},
    };
    // Covers both ends of the year range, a leap day and the last second of a year.
    for (const auto& t : moments) {
        auto back = FromBinaryTimeText(ToBinaryTimeText(t));
        ASSERT_TRUE(back.has_value()) << ToBinaryTimeText(t);
        EXPECT_EQ(*back, t) << ToBinaryTimeText(t);
    }
    // Later moments give texts that decode later: elapsed time is a plain difference.
    auto a = FromBinaryTimeText(ToBinaryTimeText({2026, 12, 23, 10, 0, 0}));
    auto b = FromBinaryTimeText(ToBinaryTimeText({2026, 12, 23, 10, 4, 59}));
    EXPECT_EQ(toEpochSeconds(*b) - toEpochSeconds(*a), 299);
}

TEST(BinaryTimeTextTest, ReadsSubSecondTicksAndOtherKindsAsLocal) {
    // Half a second past 10:00:00 is dropped, not rounded.
    const std::int64_t base = static_cast<std::int64_t>(639336168000000000ULL | (std::uint64_t{1} << 63));
    // 5'000'000 ticks are half a second. Adding them to the negative number still moves time
    // forward, because the ticks are in the low bits.
    EXPECT_EQ(FromBinaryTimeText(std::to_string(base + 5'000'000)), (LocalDateTime{2026, 12, 23, 10, 0, 0}));
    // Unmarked ticks (kind 0b00) decode the same way.
    EXPECT_EQ(FromBinaryTimeText("639336168000000000"), (LocalDateTime{2026, 12, 23, 10, 0, 0}));
    EXPECT_EQ(FromBinaryTimeText("  -8584035868854775808\n"), (LocalDateTime{2026, 12, 23, 10, 0, 0}));
}

TEST(BinaryTimeTextTest, RejectsTextThatDoesNotParse) {
    // The whole text must be one number with at most one sign. The twenty nines overflow 64 bits;
    // the last entry fits, being 2^62 - 1, but lies beyond the last tick of year 9999, about 3.16
    // * 10^18.
    for (const char* bad : {"", " ", "abc", "12/23/2026", "-8584035868854775808x", "1.5", "--5", "+-5",
                            "99999999999999999999", "0x10", "4611686018427387903" /* ticks past 9999 */}) {
        EXPECT_FALSE(FromBinaryTimeText(bad).has_value()) << '"' << bad << '"';
    }
}

}  // namespace
}  // namespace velmora
