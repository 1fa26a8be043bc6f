#include "rewards/activity.h"

#include <cstdint>
#include <optional>

#include "platform/engine.h"
#include "platform/prefs.h"
#include "services/bridge.h"
#include "state/date_forms.h"
#include "state/global_var.h"
#include "state/global_var_define.h"

namespace velmora {

namespace {
constexpr std::int64_t kDay = 86400;

std::int64_t dayNumber(const LocalDateTime& t) {
    return toEpochSeconds({t.year, t.month, t.day, 0, 0, 0}) / kDay;
}

// Stores the flag and reports, the first time only.
template <class Report>
void once(PrefStore& prefs, const char* flag, Report report) {
    if (prefs.hasKey(flag)) return;
    prefs.setInt(flag, 1);
    report();
}
}  // namespace

void TrackActivity(Engine& e) {
    using K = GlobalVarDefine;
    PrefStore& prefs = e.prefs();
    Bridge* bridge = Bridge::instance;
    auto report = [bridge](void (Bridge::*fn)()) {
        return [bridge, fn] {
            if (bridge) (bridge->*fn)();
        };
    };
    const LocalDateTime now = e.clock().now();
    const std::string today = ShortDateText(now);

    if (!prefs.hasKey(K::ACTIVED_COUNT)) {
        prefs.setInt(K::ACTIVED_COUNT, 1);
        prefs.setString(K::FIRST_DAY_ACTIVED, ToBinaryTimeText(now));
    }
    // Calendar days since the first start; unknown when the stored moment does not read back,
    // and then no week milestone can be due.
    std::optional<std::int64_t> days;
    if (auto first = FromBinaryTimeText(prefs.getString(K::FIRST_DAY_ACTIVED)))
        days = dayNumber(now) - dayNumber(*first);
    if (!prefs.hasKey(K::LAST_DAY_ONLINE)) prefs.setString(K::LAST_DAY_ONLINE, today);
    const std::string lastDay = prefs.getString(K::LAST_DAY_ONLINE);
    const bool newDay = today != lastDay;

    int count = prefs.getInt(K::ACTIVED_COUNT);
    if (newDay) prefs.setInt(K::ACTIVED_COUNT, ++count);
    if (count >= 5 && days == 6) once(prefs, K::ACTIVED_5D_PER_WEEK, report(&Bridge::Active5DPerWeek));
    if (count >= 7 && days == 6) once(prefs, K::ACTIVED_7D_PER_WEEK, report(&Bridge::Active7DPerWeek));
    if (count >= 10 && days == 13)
        once(prefs, K::ACTIVED_10D_PER_2WEEK, report(&Bridge::Active10DPerTwoWeek));

    // Consecutive days: a first start, or a day after a day with a start, continues the run; a
    // day after a gap starts a new run of one.
    int consecutive = prefs.getInt(K::ACTIVED_COUNT_CONSECUTIVE);
    if (consecutive <= 0) {
        consecutive = 1;
        prefs.setInt(K::ACTIVED_COUNT_CONSECUTIVE, consecutive);
    } else if (newDay) {
        const bool yesterday = lastDay == ShortDateText(fromEpochSeconds(toEpochSeconds(now) - kDay));
        consecutive = yesterday ? consecutive + 1 : 1;
        prefs.setInt(K::ACTIVED_COUNT_CONSECUTIVE, consecutive);
    }
    if (consecutive >= 3) once(prefs, K::ACTIVED_3D_CONSECUTIVE, report(&Bridge::Active3DConsecutive));
    if (consecutive >= 5) once(prefs, K::ACTIVED_5D_CONSECUTIVE, report(&Bridge::Active5DConsecutive));

    // Starts of the day, this one included: a new day begins again at 1.
    if (!GlobalVar::isOnline) {
        prefs.setInt(K::SESSION_COUNT, newDay ? 1 : prefs.getInt(K::SESSION_COUNT) + 1);
        GlobalVar::isOnline = true;
    }
    const int sessions = prefs.getInt(K::SESSION_COUNT);
    if (sessions >= 3) once(prefs, K::THREE_TIMES_PER_DAY, report(&Bridge::Active3rdPerDay));
    if (sessions >= 5) once(prefs, K::FIVE_TIMES_PER_DAY, report(&Bridge::Active5rdPerDay));
    if (sessions >= 7) once(prefs, K::SEVEN_TIMES_PER_DAY, report(&Bridge::Active7rdPerDay));

    prefs.setString(K::LAST_DAY_ONLINE, today);
    if (bridge) bridge->LoggingPlayedTime();
}

}  // namespace velmora
