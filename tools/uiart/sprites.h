// The sprites of the "ui" atlas, each drawn by its own function.
//
// UI images are stretched into their RectTransform, so a sprite with a shadow or a torn fringe
// is drawn with a margin around its body, and the scenes size those images to body + margin
// (the body sizes below are the design's: round buttons 96, pills 210 x 88, cards 536 x 604, ...).
// Sprites drawn in their final colours are used with colour white; the others are white-based
// and take the scene's colour as a tint.
#pragma once

#include <string>
#include <vector>

#include "raster.h"

namespace velmora::uiart {

struct Art {
    std::string name;
    Image image;
    V2 pivot{0.5, 0.5};
    double pixelsPerUnit = 72;  // output pixels per world unit (72 design pixels)
    bool world = false;         // a world sprite: its size is written out
    V2 size;                    // world units, when `world`
};

// Every sprite, in name order.
std::vector<Art> drawSprites();
// The hearts' sprites (sprites_hearts.cpp), in no particular order.
std::vector<Art> drawHeartSprites();
// The social buttons' glyphs (sprites_social.cpp).
std::vector<Art> drawSocialSprites();
// The daily screen's clock face and hand (sprites_daily.cpp).
std::vector<Art> drawDailySprites();
// The bonus calendar's and the daily task bar's sprites (sprites_bonus.cpp).
std::vector<Art> drawBonusSprites();
// The settings screen's sprites (sprites_settings.cpp).
std::vector<Art> drawSettingsSprites();
// The picture room's entry glyph (sprites_pictures.cpp).
std::vector<Art> drawPictureRoomSprites();
// The app's icon, shown by the desktop's notifications (sprites_icon.cpp).
std::vector<Art> drawIconSprites();
// The lucky spin's wheel, pointer, hub and offer icon (sprites_spin.cpp).
std::vector<Art> drawSpinSprites();

}  // namespace velmora::uiart
