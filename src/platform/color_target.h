// Anything whose colour a tween can drive (sprites, UI images, texts).
#pragma once

#include "platform/math.h"

namespace velmora {

class ColorTarget {
public:
    virtual ~ColorTarget() = default;
    virtual Color color() const = 0;
    virtual void setColor(Color) = 0;
};

}  // namespace velmora
