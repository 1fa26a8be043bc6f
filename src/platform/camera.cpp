/*
 * Maps between world units and screen pixels for an orthographic view, and lets a scene component
 * drive the engine's single camera. The component keeps its own size and colour and copies them,
 * with its object's position, to the engine camera on enable; later setters and transform changes
 * go straight through while it is live. Its getters then read the engine camera, so changes made
 * there directly show up too.
 */
#include "platform/camera.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/resources.h"

namespace velmora {

Camera::Camera(Engine& e)
    : engine_(e),
      screenWidth_(std::max(1, e.config().screenWidth)),
      screenHeight_(std::max(1, e.config().screenHeight)) {}

void Camera::setOrthographicSize(float s) {
    // Zero would make pixelsPerUnit() divide by zero; the comparison also turns away NaN.
    if (s > 0) orthographicSize_ = s;
}

void Camera::setScreenSize(int width, int height) {
    screenWidth_ = std::max(1, width);
    screenHeight_ = std::max(1, height);
}

Aabb2 Camera::viewRect() const {
    Vec2 half{orthographicSize_ * aspect(), orthographicSize_};
    return {position_ - half, position_ + half};
}

Vec2 Camera::screenToWorld(Vec2 px) const {
    // With size 5 and a 2000 x 1000 screen this is 100 pixels per unit, so pixel (0, 0) lies 10
    // units left of and 5 above the camera position.
    float ppu = pixelsPerUnit();
    return {position_.x + (px.x - 0.5f * static_cast<float>(screenWidth_)) / ppu,
            position_.y + (0.5f * static_cast<float>(screenHeight_) - px.y) / ppu};
}

Vec2 Camera::worldToScreen(Vec2 w) const {
    float ppu = pixelsPerUnit();
    return {0.5f * static_cast<float>(screenWidth_) + (w.x - position_.x) * ppu,
            0.5f * static_cast<float>(screenHeight_) - (w.y - position_.y) * ppu};
}

// ---------------------------------------------------------------- CameraComponent

Camera* CameraComponent::camera() const {
    if (!gameObject() || !gameObject()->scene() || !isActiveAndEnabled()) return nullptr;
    return &engine().camera();
}

float CameraComponent::orthographicSize() const {
    Camera* c = camera();
    return c ? c->orthographicSize() : orthographicSize_;
}

void CameraComponent::setOrthographicSize(float s) {
    // Tested before storing, so OnEnable() has a usable size to hand over.
    if (!(s > 0)) return;
    orthographicSize_ = s;
    if (Camera* c = camera()) c->setOrthographicSize(s);
}

Color CameraComponent::backgroundColor() const {
    Camera* c = camera();
    return c ? c->backgroundColor() : background_;
}

void CameraComponent::setBackgroundColor(Color col) {
    background_ = col;
    if (Camera* c = camera()) c->setBackgroundColor(col);
}

void CameraComponent::OnEnable() {
    Camera* c = camera();
    if (!c) return;
    c->setOrthographicSize(orthographicSize_);
    c->setBackgroundColor(background_);
    c->setPosition(gameObject()->position().xy());
}

void CameraComponent::OnTransformChanged() {
    if (Camera* c = camera()) c->setPosition(gameObject()->position().xy());
}

}  // namespace velmora
