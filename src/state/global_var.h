// Process-wide game state shared by every screen. Nothing here is stored directly; it starts
// from the values below at each process start.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "state/catalogue.h"

namespace velmora {

struct GlobalVar {
    // The catalogue by chapter index; replaced only by ChapterScript::InitChapter.
    static std::vector<Chapter> chapters;
    // Chapter index being played or last selected.
    static std::int32_t curChapterPlaying;
    // Mirror of IS_REMOVEADS_PRESSED.
    static std::int32_t isRemoveAdsPressed;
    // Level indices, in the daily chapter, of today's three daily puzzles.
    static std::array<std::int32_t, 3> lvdaily;
    // The chapter screen already showed its once-per-run subscription or pack offer.
    static bool isShowvip_pack;
    // This run was already counted in SESSION_COUNT.
    static bool isOnline;
    // Hints shown in this run.
    static std::int32_t hintShowed;

    // Back to the process-start values (tests; a new session in one process).
    static void Reset();
};

}  // namespace velmora
