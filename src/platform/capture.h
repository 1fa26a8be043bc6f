// Pictures of the screen for the game: a request now, the picture after the next rendered frame.
//
// Only a drawing backend can read pixels, and the engine layer never sees one, so a capture is a
// hand-over: game code asks (request); at frame step 10 the backend's presenter, having drawn the
// frame and before presenting it, sees that a picture is wanted, writes it out and delivers a
// sprite of it; right after the presenter the engine answers every request of that frame.
//
//     engine.screenCapture().request([](SpriteRef picture) { image->sprite = picture; });
//
// The picture is a Sprite of the whole screen: rect (0, 0, screen width, screen height) in
// pixels, pivot at the centre, 100 pixels per unit, imagePath the PNG the backend wrote.
// Without a backend that delivers (headless runs, tests, a simulator run without pictures) the
// requests are answered all the same, at the same moment, with a sprite of the right size and
// no image: game logic that waits for a capture completes the same way everywhere.
// Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/sprite.h"

namespace velmora {

class Engine;

class ScreenCapture {
public:
    using Callback = std::function<void(SpriteRef)>;

    explicit ScreenCapture(Engine& e) : engine_(e) {}

    // Asks for a picture of the next rendered frame; `done` runs once, after that frame was
    // presented. A request made while requests are being answered waits for the next frame.
    void request(Callback done);
    // Requests waiting for a picture.
    std::size_t pending() const { return requests_.size(); }

    // For a backend, while it draws a frame: true when a picture of this frame is wanted.
    bool wanted() const { return !requests_.empty(); }
    // For a backend: the picture of the frame it has just drawn.
    void deliver(SpriteRef picture) { delivered_ = std::move(picture); }

    // Frame step 10, after the presenter: answers the waiting requests with the delivered
    // picture, or with a blank sprite of the screen's size.
    void answer();

    // A sprite of the whole screen (w × h pixels) over the given image file ("" for none).
    static SpriteRef screenSprite(int width, int height, std::string imagePath);

private:
    Engine& engine_;
    std::vector<Callback> requests_;
    SpriteRef delivered_;
};

}  // namespace velmora
