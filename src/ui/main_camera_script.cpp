#include "ui/main_camera_script.h"

#include "platform/camera.h"
#include "platform/capture.h"
#include "platform/engine.h"
#include "platform/resources.h"
#include "platform/singleton.h"
#include "platform/ui.h"

namespace velmora {

MainCameraScript* MainCameraScript::instance = nullptr;

void MainCameraScript::Awake() {
    captureRequested_ = false;  // a copy's request belongs to the original
    if (!claimInstance(this)) return;
    MultiScreen();
    targetFrameRate = 60;
}

void MainCameraScript::OnDestroy() {
    releaseInstance(this);
}

void MainCameraScript::MultiScreen() {
    Camera& cam = engine().camera();
    scaleheight =
        (static_cast<float>(cam.screenWidth()) / static_cast<float>(cam.screenHeight())) / kDesignAspect;
    if (scaleheight < 1) {
        // Narrower than 16:9: show more height so the whole design width stays visible.
        cam.setOrthographicSize(cam.orthographicSize() / scaleheight);
        for (CanvasScaler* s : canvasScalers)
            if (s) s->matchWidthOrHeight = 0;
        return;
    }
    for (GameObject* a : anims) {
        if (!a) continue;
        Vec3 s = a->localScale();
        a->setLocalScale({s.x * scaleheight, s.y, 1});
    }
}

void MainCameraScript::RescaleNewCanvas(CanvasScaler* newCanvasScaler) {
    if (newCanvasScaler && scaleheight < 1) newCanvasScaler->matchWidthOrHeight = 0;
}

void MainCameraScript::CaptureScreen(GameObject* pnClose) {
    objDisable = pnClose;
    grab = true;
    requestCapture();
}

void MainCameraScript::Update() {
    if (grab) requestCapture();
}

void MainCameraScript::requestCapture() {
    if (captureRequested_ || !gameObject() || !gameObject()->scene()) return;
    captureRequested_ = true;
    // The picture comes after the frame is presented; by then this object may be gone.
    Engine& e = engine();
    ObjectId self = gameObject()->id();
    e.screenCapture().request([&e, self](SpriteRef picture) {
        GameObject* o = e.scene().byId(self);
        if (auto* m = o ? o->getComponent<MainCameraScript>() : nullptr) m->OnPostRender(std::move(picture));
    });
}

void MainCameraScript::OnPostRender(SpriteRef picture) {
    captureRequested_ = false;
    if (!grab) return;
    if (image) {
        image->sprite = std::move(picture);
        image->preserveAspect = true;
        image->setEnabled(true);
        image->gameObject()->setActive(true);
        if (auto* rt = image->gameObject()->getComponent<RectTransform>()) {
            rt->anchoredPosition = {0, 0};
            rt->setOffsetMin({0, 0});
            rt->setOffsetMax({1440, 720});
        }
    }
    if (objDisable) objDisable->setActive(false);
    grab = false;
}

void MainCameraScript::remap(const Remapper& r) {
    r(canvasScalers);
    r(image), r(objDisable);
    r(anims);
}

void registerMainCameraComponents(ComponentRegistry& r) {
    r.add<MainCameraScript>([](Component& c, const nlohmann::json& j, LoadContext& ctx) {
        auto& m = static_cast<MainCameraScript&>(c);
        m.canvasScalers = ctx.components<CanvasScaler>(j.value("canvasScalers", nlohmann::json::array()));
        m.image = ctx.component<Image>(j.value("image", nlohmann::json()));
        m.objDisable = ctx.object(j.value("objDisable", nlohmann::json()));
        m.anims = ctx.objects(j.value("anims", nlohmann::json::array()));
    });
}

}  // namespace velmora
