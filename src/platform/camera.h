// The main camera: orthographic, looking straight along the depth axis.
//
// World units are y up; screen pixels have their origin at the top-left corner of the screen,
// y down. The view is centred on the camera position and is 2 × orthographicSize world units
// high; its width follows the screen's aspect ratio.
#pragma once

#include "platform/aabb.h"
#include "platform/math.h"
#include "platform/object.h"

namespace velmora {

class Engine;

class Camera {
public:
    // Screen size from the engine's configuration.
    explicit Camera(Engine& e);

    Vec2 position() const { return position_; }
    void setPosition(Vec2 p) { position_ = p; }
    // Half the view height in world units (values <= 0 are ignored).
    float orthographicSize() const { return orthographicSize_; }
    void setOrthographicSize(float s);
    Color backgroundColor() const { return background_; }
    void setBackgroundColor(Color c) { background_ = c; }

    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }
    // For a resized window; sizes below one pixel count as one.
    void setScreenSize(int width, int height);

    // Screen width / height.
    float aspect() const { return static_cast<float>(screenWidth_) / static_cast<float>(screenHeight_); }
    // Screen pixels per world unit.
    float pixelsPerUnit() const { return static_cast<float>(screenHeight_) / (2.0f * orthographicSize_); }
    // The world rectangle the screen shows.
    Aabb2 viewRect() const;

    Vec2 screenToWorld(Vec2 screenPx) const;
    Vec2 worldToScreen(Vec2 world) const;

private:
    Engine& engine_;
    Vec2 position_{};
    float orthographicSize_ = 5;
    Color background_{0, 0, 0, 1};
    int screenWidth_;
    int screenHeight_;
};

// Scene-side face of the main camera: when it becomes active it hands its object's position,
// its orthographic size and background colour to the engine camera, and keeps the position in
// step with its object. While it is live, the size and colour it reports are the camera's.
class CameraComponent : public ComponentOf<CameraComponent> {
public:
    static constexpr const char* kTypeName = "Camera";

    float orthographicSize() const;
    void setOrthographicSize(float s);
    Color backgroundColor() const;
    void setBackgroundColor(Color c);
    // The engine camera while this component is live, else null.
    Camera* camera() const;

    void OnEnable() override;
    void OnTransformChanged() override;
    bool listensToTransform() const override { return true; }

private:
    float orthographicSize_ = 5;
    Color background_{0, 0, 0, 1};
};

}  // namespace velmora
