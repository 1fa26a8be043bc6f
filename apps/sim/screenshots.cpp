#include "screenshots.h"
#include "script.h"

#include <fmt/format.h>

#include "backend/sdl/capture.h"
#include "backend/sdl/offscreen.h"
#include "platform/camera.h"
#include "platform/capture.h"

namespace velmora::sim {

Screenshots::Screenshots() = default;
Screenshots::~Screenshots() = default;

void Screenshots::addOptions(cli::Parser& p) {
    p.option("--screenshot", "FILE", "write a PNG of the final frame", cli::outputFile(finalFile_));
    p.option("--screenshot-at", "SECONDS FILE",
             "write a PNG of the first frame at SECONDS of game time (repeatable)",
             [this](const std::vector<std::string>& v) {
                 double seconds = 0;
                 cli::Problem problem = cli::readNumber(v[0], 0, kMaxSeconds, "seconds", seconds);
                 if (problem.empty()) problem = cli::checkOutputFile(v[1]);
                 if (problem.empty()) at_.emplace_back(seconds, v[1]);
                 return problem;
             });
}

void Screenshots::attach(Engine& e) {
    taken_.assign(at_.size(), false);
    if (!wanted()) return;
    e.setPresenter([this](Engine& eng) {
        for (std::size_t i = 0; i < at_.size(); ++i) {
            if (taken_[i] || eng.time().time + 1e-6 < at_[i].first) continue;
            taken_[i] = true;
            capture(eng, at_[i].second);
        }
        // A run that takes pictures also gives the game its screen captures (else they are blank).
        if (eng.screenCapture().wanted() && ensureRenderer(eng)) {
            renderer_->draw(eng);
            sdl::deliverScreenCapture(eng, renderer_->surface());
        }
    });
}

bool Screenshots::ensureRenderer(Engine& e) {
    Camera& cam = e.camera();
    if (!renderer_ || renderer_->width() != cam.screenWidth() || renderer_->height() != cam.screenHeight())
        renderer_ = std::make_unique<sdl::OffscreenRenderer>(cam.screenWidth(), cam.screenHeight());
    return renderer_->ok();
}

bool Screenshots::capture(Engine& e, const std::string& file) {
    if (ensureRenderer(e)) {
        renderer_->draw(e);
        if (renderer_->savePng(file)) return true;
    }
    if (error_.empty()) error_ = renderer_->error();
    return false;
}

bool Screenshots::finish(Engine& e) {
    for (std::size_t i = 0; i < at_.size(); ++i)
        if (i >= taken_.size() || !taken_[i])
            if (error_.empty())
                error_ = fmt::format("the run ended at {:.2f} s of game time, before {} s: no picture {}",
                                     e.time().time, at_[i].first, at_[i].second);
    if (!finalFile_.empty()) capture(e, finalFile_);
    return error_.empty();
}

}  // namespace velmora::sim
