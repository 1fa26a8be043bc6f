// Art for the teaching levels: the curved "drag here" arrows, the glowing frame decoration
// and the speech bubble behind the step texts.
#pragma once

#include <string>

#include "geometry.h"
#include "image.h"

namespace velmora::content {

struct SpriteImage {
    std::string name;
    Image image;
    double pivotX = 0.5, pivotY = 0.5;  // normalised, y from the bottom
    double pixelsPerUnit = 100;
};

// A curved arrow from near `from` to near `to` (world units). `position` receives the world
// point where the sprite's pivot (its centre) must stand.
SpriteImage arrowSprite(const std::string& name, Vec2 from, Vec2 to, double ppu, Vec2& position);
// A short straight arrow pointing down at `at`, standing above it.
SpriteImage pointerSprite(const std::string& name, Vec2 at, double ppu, Vec2& position);
// A dashed, softly glowing border that sits just inside a frame of `frameSize` world units.
SpriteImage frameDecoration(const std::string& name, Vec2 frameSize, double ppu);
// A rounded card for a line of text, w x h pixels (UI sprite).
SpriteImage bubbleSprite(const std::string& name, int w, int h);

}  // namespace velmora::content
