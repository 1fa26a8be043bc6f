/*
 * Collects callbacks that want a picture of the screen and answers them together once per frame. A
 * delivered sprite serves one answer() call and is shared by every callback in that batch; when
 * none was delivered, a sprite with an empty image path stands in.
 */
#include "platform/capture.h"

#include <memory>
#include <string>
#include <utility>

#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace velmora {

void ScreenCapture::request(Callback done) {
    if (done) requests_.push_back(std::move(done));
}

void ScreenCapture::answer() {
    if (requests_.empty()) {
        // A picture nobody waits for is dropped, lest it answer a request from a later frame.
        delivered_.reset();
        return;
    }
    SpriteRef picture = std::exchange(delivered_, nullptr);
    if (!picture) picture = screenSprite(engine_.camera().screenWidth(), engine_.camera().screenHeight(), "");
    // Taken first: a callback may ask again, for the next frame.
    auto answering = std::exchange(requests_, {});
    for (auto& done : answering) {
        // One receiver's std::exception is logged and the remaining receivers still get the
        // picture.
        try {
            done(picture);
        } catch (const std::exception& ex) {
            log::error(std::string("screen capture: a receiver failed: ") + ex.what());
        }
    }
}

SpriteRef ScreenCapture::screenSprite(int width, int height, std::string imagePath) {
    auto s = std::make_shared<Sprite>();
    s->name = "screen";
    s->imagePath = std::move(imagePath);
    s->rectX = 0;
    s->rectY = 0;
    s->rectW = width;
    s->rectH = height;
    s->pixelsPerUnit = 100;
    // In world units: 1920 pixels become 19.2.
    s->size = {static_cast<float>(width) / s->pixelsPerUnit, static_cast<float>(height) / s->pixelsPerUnit};
    s->pivot = {0.5f, 0.5f};
    return s;
}

}  // namespace velmora
