// The daily chapter's three puzzles a day: drawing a set from the not-drawn list, today's set,
// and the daily screen's buttons (LevelScreen::CreateDailyLV, daily_levels.cpp).
//
// The not-drawn list is stored under DAILY_PUZZLE_UNPASS as the level indices (0..45) joined by
// ", ". Each draw takes three: one from each third of the list as it is at that moment. A list of
// two or fewer (or one that cannot be read) is refilled with every daily level first.
#pragma once

#include <string>
#include <vector>

namespace velmora {

class ChapterScript;
class Engine;

inline constexpr int kDailyLevelCount = 46;

// The stored list read back: the pieces between commas as integers, leading spaces allowed. A
// piece that is not a whole number makes the whole list unreadable (empty).
std::vector<int> ReadNotDrawn(const std::string& text);
std::string JoinNotDrawn(const std::vector<int>& list);

// Draws today's set into GlobalVar::lvdaily and stores it, the shrunk list and today's date;
// deletes GIFT_READY. The very first draw (no DAILY_PUZZLE_TIME yet) uses the fixed ranges of
// the full list unless `generalRule` (a set bought by ad is always drawn by the general rule).
void DrawDailySet(Engine& e, const ChapterScript* cs, bool generalRule = false);
// Today's set: loaded when drawn today, else drawn.
void TodayDailySet(Engine& e, const ChapterScript* cs);

}  // namespace velmora
