// The house palette and units of the UI art, shared by every drawing file.
#pragma once

#include "paper.h"

namespace velmora::uiart {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kUnit = 72;  // design pixels per world unit
inline const Rgba kWhite{1, 1, 1, 1};
inline const Rgba kPaper = hex(0xFFFEFA);
inline const Rgba kInk = hex(0x5E3F2D);
inline const Rgba kCoralDark = hex(0xD9573F);
inline const Rgba kCoral = hex(0xF2705F);
inline const Rgba kTealDark = hex(0x3A9A8E);
inline const Rgba kTeal = hex(0x4DB3A6);
inline const Rgba kStarDark = hex(0xEFA126);
inline const Rgba kStar = hex(0xFFC940);
inline const Rgba kCardBorder = hex(0xDFC7A6);
inline const Rgba kButton = hex(0xFFF9F1);
inline const Rgba kButter = hex(0xF4C563);
inline const Rgba kButterDark = hex(0xE3A948);
inline const Rgba kBorderTone{0.875, 0.793, 0.680, 1};
inline const Rgba kSoftInk = hex(0x9A7B62);
inline const Rgba kSky = hex(0xA9CBEA);
inline const Rgba kLipTone{0.906, 0.832, 0.726, 1};
inline const Rgba kLip = hex(0xE7CFAF);
inline const Rgba kCard = hex(0xFFFBF4);

}  // namespace velmora::uiart
