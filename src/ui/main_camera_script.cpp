#include "ui/main_camera_script.h"

#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/resources.h"
#include "platform/singleton.h"
#include "platform/ui.h"

namespace velmora {

MainCameraScript* MainCameraScript::instance = nullptr;

void MainCameraScript::Awake() {
    if (!claimInstance(this)) return;
    MultiScreen();
    targetFrameRate = 60;
}

void MainCameraScript::OnDestroy() { releaseInstance(this); }

void MainCameraScript::MultiScreen() {
    Camera& cam = engine().camera();
    scaleheight = (static_cast<float>(cam.screenWidth()) / static_cast<float>(cam.screenHeight())) / kDesignAspect;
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
