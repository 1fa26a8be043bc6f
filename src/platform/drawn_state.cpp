#include "platform/drawn_state.h"

#include <cstring>
#include <string>

#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/sprite_renderer.h"
#include "platform/ui.h"
#include "platform/video.h"

namespace velmora {

namespace {

// 64-bit FNV-1a over the bytes of the values fed in.
struct Hasher {
    std::uint64_t h = 14695981039346656037ull;
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <class T>
    void add(const T& v) {
        bytes(&v, sizeof v);
    }
    // Floats by value, so that 0 and -0 agree.
    void add(float f) {
        if (f == 0) f = 0;
        bytes(&f, sizeof f);
    }
    void add(Vec2 v) {
        add(v.x);
        add(v.y);
    }
    void add(Color c) {
        add(c.r);
        add(c.g);
        add(c.b);
        add(c.a);
    }
    void add(const std::string& s) {
        add(s.size());
        bytes(s.data(), s.size());
    }
    void add(const SpriteRef& s) {
        add(static_cast<const void*>(s.get()));
        if (!s) return;
        add(s->imagePath);
        add(s->rectX);
        add(s->rectY);
        add(s->rectW);
        add(s->rectH);
    }
};

void addSprite(Hasher& h, const SpriteRenderer& r) {
    h.add(static_cast<const void*>(&r));
    h.add(r.color());
    h.add(r.sortingOrder());
    h.add(r.flipX());
    h.add(r.flipY());
    h.add(r.sprite());
    const GameObject& o = *r.gameObject();
    Vec2 c[4];
    r.worldCorners(c);
    for (Vec2 p : c) h.add(p);
    if (r.sprite() && !r.sprite()->imagePath.empty()) return;
    // A placeholder card: shaped by the transform and the collision shapes, styled by the name.
    h.add(o.name());
    h.add(o.transformPoint({0, 0}));
    h.add(o.transformPoint({1, 0}));
    h.add(o.transformPoint({0, 1}));
    if (auto* poly = o.getComponent<PolygonCollider2D>()) {
        h.add(poly->offset());
        for (const auto& part : poly->convexParts())
            for (Vec2 p : part) h.add(p);
    } else if (auto* box = o.getComponent<BoxCollider2D>()) {
        h.add(box->offset());
        h.add(box->size());
    } else if (auto* cir = o.getComponent<CircleCollider2D>()) {
        h.add(cir->offset());
        h.add(cir->radius());
        h.add(o.lossyScale().x);
        h.add(o.lossyScale().y);
    }
}

void addUi(Hasher& h, const UISystem& ui, const UiDrawItem& item) {
    h.add(static_cast<const void*>(item.graphic));
    for (Vec2 c : item.corners) h.add(c);
    h.add(item.clip.has_value());
    if (item.clip) {
        h.add(item.clip->min);
        h.add(item.clip->max);
    }
    h.add(item.sortingOrder);
    h.add(item.overlay);
    if (!item.graphic) return;
    h.add(item.graphic->color());
    if (const auto* img = dynamic_cast<const Image*>(item.graphic)) {
        h.add(img->sprite);
        h.add(img->type);
        h.add(img->fillMethod);
        h.add(img->fillOrigin);
        h.add(img->fillClockwise);
        h.add(img->preserveAspect);
        h.add(img->fillAmount());
    } else if (const auto* txt = dynamic_cast<const Text*>(item.graphic)) {
        h.add(txt->text);
        h.add(txt->font);
        h.add(txt->fontSize);
        h.add(txt->fontStyle);
        h.add(txt->alignment);
        h.add(ui.scaleFactor(*txt->gameObject()));
    } else if (const auto* video = dynamic_cast<const VideoFrame*>(item.graphic)) {
        h.add(video->serial());
    }
}

}  // namespace

std::uint64_t drawnViewKey(Engine& e) {
    Hasher h;
    const Camera& cam = e.camera();
    h.add(cam.position());
    h.add(cam.orthographicSize());
    h.add(cam.backgroundColor());
    h.add(cam.screenWidth());
    h.add(cam.screenHeight());
    h.add(e.ui().screenSize());
    return h.h;
}

std::uint64_t drawnKey(const SpriteRenderer& r) {
    Hasher h;
    addSprite(h, r);
    return h.h;
}

std::uint64_t drawnKey(const UISystem& ui, const UiDrawItem& item) {
    Hasher h;
    addUi(h, ui, item);
    return h.h;
}

std::uint64_t drawnStateSignature(Engine& e) {
    Hasher h;
    h.add(drawnViewKey(e));
    e.scene().forEach([&](GameObject& o) {
        if (!o.activeInHierarchy()) return;
        for (auto& c : o.components())
            if (auto* r = dynamic_cast<SpriteRenderer*>(c.get()))
                if (r->enabled() && r->color().a > 0) addSprite(h, *r);
    });
    for (const UiDrawItem& item : e.ui().drawList()) addUi(h, e.ui(), item);
    return h.h;
}

}  // namespace velmora
