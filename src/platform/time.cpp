/*
 * Converts local date-times to seconds since the start of year 1 and back, reads the machine's
 * clock and draws random numbers. Both conversions start their years on 1 March, which puts the
 * leap day last, and work in 400-year blocks of 146097 days. No time zone enters that arithmetic.
 */
#include "platform/time.h"

#include <ctime>

namespace velmora {

namespace {
// Days from 0001-01-01 to y-m-d (Howard Hinnant's days_from_civil, shifted to year 1).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February become months 10 and 11 of the previous year, March month 0. So
    // 2000-03-01 has era 5 and doe 0, and gives 5 * 146097 - 719468 = 11017.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;  // days since 1970-01-01
}
constexpr std::int64_t kDaysYear1To1970 = 719162;
}  // namespace

std::int64_t toEpochSeconds(const LocalDateTime& t) {
    std::int64_t days = daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) +
                        kDaysYear1To1970;
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

LocalDateTime fromEpochSeconds(std::int64_t s) {
    std::int64_t days = s / 86400;
    std::int64_t rem = s % 86400;
    // Division rounds toward zero, so negative input needs a floor: s = -1 becomes day -1, second
    // 86399.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    std::int64_t z = days - kDaysYear1To1970 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Leap days come out first, or a leap year's last day would start a new year: doe 1460 gives
    // (1460 - 1) / 365 = 3, not 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    LocalDateTime t;
    t.year = static_cast<int>(y + (m <= 2));
    t.month = static_cast<int>(m);
    t.day = static_cast<int>(d);
    t.hour = static_cast<int>(rem / 3600);
    t.minute = static_cast<int>(rem % 3600 / 60);
    t.second = static_cast<int>(rem % 60);
    return t;
}

LocalDateTime SystemClock::now() const {
    std::time_t raw = std::time(nullptr);
    std::tm tm{};
    localtime_r(&raw, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

int Random::range(int minInclusive, int maxExclusive) {
    // An empty range draws nothing from gen_, so it does not shift later numbers.
    if (maxExclusive <= minInclusive) return minInclusive;
    std::uniform_int_distribution<int> dist(minInclusive, maxExclusive - 1);
    return dist(gen_);
}

float Random::range(float minInclusive, float maxInclusive) {
    if (maxInclusive <= minInclusive) return minInclusive;
    std::uniform_real_distribution<float> dist(minInclusive, maxInclusive);
    return dist(gen_);
}

}  // namespace velmora
