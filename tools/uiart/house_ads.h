// The house ads velmora-server's ad networks serve (server/house_ads.h): a few creatives of the
// game's own packs in its paper-craft style, and the list naming them, under content/house_ads/.
#pragma once

#include "atlas.h"

namespace velmora::uiart {

// Adds house_ads/*.png and house_ads/ads.json to `files`.
void addHouseAds(Files& files);

}  // namespace velmora::uiart
