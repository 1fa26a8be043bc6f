// Fits the 16:9 design to the screen once at start-up, and captures the screen into an image.
#pragma once

#include <vector>

#include "platform/object.h"
#include "platform/sprite.h"

namespace velmora {

class ComponentRegistry;

class CanvasScaler;
class Image;

class MainCameraScript : public ComponentOf<MainCameraScript> {
public:
    static constexpr const char* kTypeName = "MainCameraScript";
    static MainCameraScript* instance;
    static constexpr float kDesignAspect = 1.7777778f;

    std::vector<Ref<CanvasScaler>> canvasScalers;
    bool grab = false;
    Ref<Image> image;
    ObjectHandle objDisable;
    float scaleheight = 1;
    std::vector<ObjectHandle> anims;
    int targetFrameRate = 0;

    void Awake() override;
    void OnDestroy() override;
    void MultiScreen();
    void RescaleNewCanvas(CanvasScaler* newCanvasScaler);
    // Asks for a picture of the screen after the next rendered frame; pnClose is hidden then.
    void CaptureScreen(GameObject* pnClose);
    // After a rendered frame, with its picture: when `grab` is set, `image` shows the picture
    // over the 1440 × 720 design area, objDisable is hidden and grab cleared.
    void OnPostRender(SpriteRef picture);

    // A set grab asks the engine for the picture (CaptureScreen, or grab set directly).
    void Update() override;

    void references(RefTable& t) override;

private:
    void requestCapture();
    bool captureRequested_ = false;
};

// Content loader of MainCameraScript.
void registerMainCameraComponents(ComponentRegistry& r);

}  // namespace velmora
