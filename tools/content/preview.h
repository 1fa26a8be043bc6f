// A quick look at a level as a player would see it on a 1280x720 screen: the desk, the frame,
// the heap (or the finished picture), the teaching hints and stand-ins for the play controls.
// Only for reviewing content; nothing the game loads.
#pragma once

#include "image.h"
#include "level_writer.h"

namespace velmora::content {

Image previewLevel(const ChapterConfig& chapter, const BuiltLevel& level, bool solved);
// Several finished pictures side by side on a card, like the win popup shows one.
Image previewResults(const std::vector<const BuiltLevel*>& levels);
// One chapter at a glance: per level, its start (the heap beside the empty frame, pieces as
// they lie and turn) and its finished picture, with path, keyword and piece count.
Image contactSheet(const ChapterConfig& chapter, const std::vector<const BuiltLevel*>& levels);

}  // namespace velmora::content
