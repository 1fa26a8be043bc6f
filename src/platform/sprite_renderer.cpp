/*
 * Works out how much space a sprite takes up, picks the renderers to draw, and reads renderer and
 * camera settings from JSON. The measurements build on one another: localBounds() places the
 * rectangle about the pivot, worldCorners() takes it through the object's transform, and bounds()
 * boxes the result. They are computed on call, so a change of sprite, flip or transform needs no
 * refresh.
 */
#include "platform/sprite_renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/camera.h"
#include "platform/refs.h"
#include "platform/resources.h"

namespace velmora {

Vec2 SpriteRenderer::spriteSize() const {
    return sprite_ ? sprite_->size : Vec2{};
}

Aabb2 SpriteRenderer::localBounds() const {
    if (!sprite_) return {};
    Vec2 size = sprite_->size;
    Vec2 pivot = sprite_->pivot;
    // The pivot stays at the local origin, so a flip mirrors the rectangle around it: with width 4
    // and pivot.x 0.25, x runs from -1 to 3, and flipped from -3 to 1.
    if (flipX_) pivot.x = 1 - pivot.x;
    if (flipY_) pivot.y = 1 - pivot.y;
    Vec2 min{-pivot.x * size.x, -pivot.y * size.y};
    return {min, min + size};
}

Vec2 SpriteRenderer::drawnSize() const {
    Vec2 size = spriteSize();
    if (!gameObject()) return size;
    Vec3 s = gameObject()->lossyScale();
    // A negative scale mirrors the image, so the absolute value keeps the size from going
    // negative.
    return {size.x * std::fabs(s.x), size.y * std::fabs(s.y)};
}

void SpriteRenderer::worldCorners(Vec2 out[4]) const {
    Aabb2 b = localBounds();
    Vec2 local[4] = {b.min, {b.max.x, b.min.y}, b.max, {b.min.x, b.max.y}};
    for (int i = 0; i < 4; ++i) out[i] = gameObject() ? gameObject()->transformPoint(local[i]) : local[i];
}

Aabb2 SpriteRenderer::bounds() const {
    Vec2 c[4];
    worldCorners(c);
    // Starting from a real corner keeps the box to the four corners; for a turned sprite it is
    // larger than the image.
    Aabb2 box = Aabb2::around(c[0]);
    for (int i = 1; i < 4; ++i) box.include(c[i]);
    return box;
}

void collectDrawnSprites(const Scene& scene, std::vector<SpriteRenderer*>& out) {
    out.clear();
    scene.forEach([&](GameObject& o) {
        if (!o.activeInHierarchy()) return;
        for (auto& c : o.components())
            if (auto* r = dynamic_cast<SpriteRenderer*>(c.get()))
                if (r->enabled() && r->sprite() && r->color().a > 0) out.push_back(r);
    });
    // The sort has to be stable, or sprites of equal order could swap their overlap.
    std::stable_sort(out.begin(), out.end(), [](const SpriteRenderer* a, const SpriteRenderer* b) {
        return a->sortingOrder() < b->sortingOrder();
    });
}

// ---------------------------------------------------------------- content

void SpriteRenderer::references(RefTable& t) {
    t.ref("sprite", sprite_);
}

void registerRenderComponents(ComponentRegistry& reg) {
    reg.add<SpriteRenderer>([](Component& c, const nlohmann::json& j, LoadContext&) {
        auto& r = static_cast<SpriteRenderer&>(c);
        if (!j.is_object()) return;
        if (auto it = j.find("color"); it != j.end()) r.setColor(jsonColor(*it, r.color()));
        r.setSortingOrder(jsonValue(j, "sortingOrder", r.sortingOrder()));
        r.setFlipX(jsonValue(j, "flipX", r.flipX()));
        r.setFlipY(jsonValue(j, "flipY", r.flipY()));
    });
    reg.add<CameraComponent>([](Component& c, const nlohmann::json& j, LoadContext&) {
        auto& cam = static_cast<CameraComponent&>(c);
        if (!j.is_object()) return;
        // A null size counts as absent and leaves the camera's current value.
        if (auto it = j.find("orthographicSize"); it != j.end() && !it->is_null())
            cam.setOrthographicSize(jsonNumber<float>(*it));
        if (auto it = j.find("backgroundColor"); it != j.end())
            cam.setBackgroundColor(jsonColor(*it, cam.backgroundColor()));
    });
}

}  // namespace velmora
