/*
 * Fits the camera, canvases and listed objects to the screen's shape when Awake claims the single
 * instance, then serves screen captures. The ratio that MultiScreen leaves in scaleheight also
 * decides what RescaleNewCanvas does later. A capture runs from CaptureScreen, or from Update
 * while grab is set, through requestCapture to OnPostRender, which receives the picture in a
 * callback.
 */
#include "ui/main_camera_script.h"

#include "platform/camera.h"
#include "platform/capture.h"
#include "platform/engine.h"
#include "platform/refs.h"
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
    // A 1440 × 1080 screen gives 1.333 / 1.778 = 0.75, so an orthographic size of 6 becomes 8;
    // 2160 × 1080 gives 1.125, which widens the anims instead. Both branches build on the current
    // values, so a second call would scale them again.
    scaleheight =
        (static_cast<float>(cam.screenWidth()) / static_cast<float>(cam.screenHeight())) / kDesignAspect;
    if (scaleheight < 1) {
        // Narrower than 16:9: show more height so the whole design width stays visible.
        cam.setOrthographicSize(cam.orthographicSize() / scaleheight);
        for (const Ref<CanvasScaler>& s : canvasScalers)
            if (s) s->matchWidthOrHeight = 0;
        return;
    }
    for (const ObjectHandle& a : anims) {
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
    // One request at a time: a call while a picture is pending asks for nothing more, and a grab
    // still set lets Update try again.
    if (captureRequested_ || !gameObject() || !gameObject()->scene()) return;
    captureRequested_ = true;
    // The picture comes after the frame is presented; by then this object may be gone.
    engine().screenCapture().request([self = Ref<MainCameraScript>(this)](SpriteRef picture) {
        if (self) self->OnPostRender(std::move(picture));
    });
}

void MainCameraScript::OnPostRender(SpriteRef picture) {
    // Cleared before the grab test, so a picture that is dropped does not block the next request.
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

void MainCameraScript::references(RefTable& t) {
    t.ref("canvasScalers", canvasScalers);
    t.ref("image", image);
    t.ref("objDisable", objDisable);
    t.ref("anims", anims);
}

void registerMainCameraComponents(ComponentRegistry& r) {
    r.add<MainCameraScript>([](Component&, const nlohmann::json&, LoadContext&) {});
}

}  // namespace velmora
