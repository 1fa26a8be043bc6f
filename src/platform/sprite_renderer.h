// Sprites placed in the scene: what a drawing backend draws, and the bounds game code measures.
#pragma once

#include <vector>

#include "platform/aabb.h"
#include "platform/color_target.h"
#include "platform/object.h"
#include "platform/sprite.h"

namespace velmora {

class SpriteRenderer : public ComponentOf<SpriteRenderer>, public ColorTarget {
public:
    static constexpr const char* kTypeName = "SpriteRenderer";

    const SpriteRef& sprite() const { return sprite_; }
    void setSprite(SpriteRef s) { sprite_ = std::move(s); }
    // Tint, alpha included.
    Color color() const override { return color_; }
    void setColor(Color c) override { color_ = c; }
    // Higher orders draw on top.
    int sortingOrder() const { return sortingOrder_; }
    void setSortingOrder(int o) { sortingOrder_ = o; }
    // Mirror the image about its pivot.
    bool flipX() const { return flipX_; }
    void setFlipX(bool f) { flipX_ = f; }
    bool flipY() const { return flipY_; }
    void setFlipY(bool f) { flipY_ = f; }

    // The sprite's own size in its units ((0, 0) without a sprite).
    Vec2 spriteSize() const;
    // The rectangle the image covers in the object's local space (about the pivot, flips
    // applied), before the object's scale. Its size is spriteSize().
    Aabb2 localBounds() const;
    // Size on screen in world units: sprite size × |lossy scale|.
    Vec2 drawnSize() const;
    // World corners of localBounds(): bottom-left, bottom-right, top-right, top-left (in local
    // terms), through the object's full transform.
    void worldCorners(Vec2 out[4]) const;
    // World axis-aligned box of the turned, scaled image.
    Aabb2 bounds() const;

    void references(RefTable& t) override;

private:
    SpriteRef sprite_;
    Color color_ = Color::white();
    int sortingOrder_ = 0;
    bool flipX_ = false;
    bool flipY_ = false;
};

// The sprites to draw this frame, back to front: active and enabled renderers with a sprite and
// a visible colour, by ascending sorting order, scene order among equals.
void collectDrawnSprites(const Scene& scene, std::vector<SpriteRenderer*>& out);

}  // namespace velmora
