/*
 * Holds the shared game state and its start values, which Reset puts back.
 */
#include "state/global_var.h"

namespace velmora {

std::vector<Chapter> GlobalVar::chapters;
std::int32_t GlobalVar::curChapterPlaying = 0;
std::int32_t GlobalVar::isRemoveAdsPressed = 0;
std::array<std::int32_t, 3> GlobalVar::lvdaily = {0, 0, 0};
bool GlobalVar::isShowvip_pack = false;
bool GlobalVar::isOnline = false;
std::int32_t GlobalVar::hintShowed = 0;

// Repeats the initial values above by hand, so a changed or added field needs both places updated.
void GlobalVar::Reset() {
    chapters.clear();
    curChapterPlaying = 0;
    isRemoveAdsPressed = 0;
    lvdaily = {0, 0, 0};
    isShowvip_pack = false;
    isOnline = false;
    hintShowed = 0;
}

}  // namespace velmora
