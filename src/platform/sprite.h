// Sprites: named images with a size in world units, grouped in atlases loaded from content.
#pragma once

#include <memory>
#include <string>

#include "platform/math.h"

namespace velmora {

struct Sprite {
    std::string name;       // name inside its atlas
    std::string atlas;      // atlas name
    std::string imagePath;  // image file, absolute, for a drawing backend; may be empty
    // Optional sub-rectangle of the image in pixels (w or h 0: the whole image).
    int rectX = 0, rectY = 0, rectW = 0, rectH = 0;
    Vec2 size{1, 1};        // extent in the sprite's own (world) units
    Vec2 pivot{0.5f, 0.5f}; // normalised pivot
    float pixelsPerUnit = 100;
};

using SpriteRef = std::shared_ptr<const Sprite>;

}  // namespace velmora
