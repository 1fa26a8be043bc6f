// Fits the 16:9 design to the screen once at start-up.
#pragma once

#include <vector>

#include "platform/object.h"

namespace velmora {

class CanvasScaler;
class Image;

class MainCameraScript : public ComponentOf<MainCameraScript> {
public:
    static constexpr const char* kTypeName = "MainCameraScript";
    static MainCameraScript* instance;
    static constexpr float kDesignAspect = 1.7777778f;

    std::vector<CanvasScaler*> canvasScalers;
    bool grab = false;
    Image* image = nullptr;
    GameObject* objDisable = nullptr;
    float scaleheight = 1;
    std::vector<GameObject*> anims;
    int targetFrameRate = 0;

    void Awake() override;
    void OnDestroy() override;
    void MultiScreen();
    void RescaleNewCanvas(CanvasScaler* newCanvasScaler);

    void remap(const Remapper& r) override;
};

}  // namespace velmora
