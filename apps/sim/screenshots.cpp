/*
 * Takes pictures of a headless run and counts the frames that changed. The command line fills the
 * list of wanted pictures, then attach hooks into the engine's presenter, which checks on the
 * frames it is given whether a timed picture is due. Timed and final pictures share one offscreen
 * renderer, made on first need. The first failure is kept in error_ and decides what finish
 * returns, so finish belongs after the last frame.
 */
#include "screenshots.h"
#include "script.h"

#include <fmt/format.h>

#include "backend/sdl/capture.h"
#include "backend/sdl/offscreen.h"
#include "platform/camera.h"
#include "platform/capture.h"
#include "platform/drawn_state.h"

#include <cstdio>

namespace velmora::sim {

// Constructor and destructor are defined here because the header only declares OffscreenRenderer,
// and the unique_ptr needs the full type to delete it.
Screenshots::Screenshots() = default;
Screenshots::~Screenshots() = default;

void Screenshots::addOptions(cli::Parser& p) {
    p.option("--screenshot", "FILE", "write a PNG of the final frame", cli::outputFile(finalFile_));
    p.flag("--stats",
           "print drawing figures: per picture draw calls, pixels and share redrawn; frames that changed",
           stats_);
    p.option("--screenshot-at", "SECONDS FILE",
             "write a PNG of the first frame at SECONDS of game time (repeatable)",
             [this](const std::vector<std::string>& v) {
                 double seconds = 0;
                 cli::Problem problem = cli::readNumber(v[0], 0, kMaxSeconds, "seconds", seconds);
                 if (problem.empty()) problem = cli::checkOutputFile(v[1]);
                 // A request is stored only when both the time and the file pass their checks;
                 // otherwise the first problem found is returned.
                 if (problem.empty()) at_.emplace_back(seconds, v[1]);
                 return problem;
             });
}

// Call it after the command line is read, since taken_ gets its size from at_ here. With neither
// pictures nor figures wanted, the engine's presenter is left alone.
void Screenshots::attach(Engine& e) {
    taken_.assign(at_.size(), false);
    if (!wanted() && !stats_) return;
    e.setPresenter([this](Engine& eng) {
        if (stats_) {
            const std::uint64_t s = drawnStateSignature(eng);
            // The first frame counts as changed whatever its signature, as there is no earlier one
            // to compare with.
            if (s != lastSignature_ || eng.time().frameCount <= 1) ++changedFrames_;
            lastSignature_ = s;
        }
        for (std::size_t i = 0; i < at_.size(); ++i) {
            // The small tolerance absorbs rounding in summed frame times: a picture for 2 s is
            // taken at 1.9999995 s, not one frame later.
            if (taken_[i] || eng.time().time + 1e-6 < at_[i].first) continue;
            // Marked before the attempt, so a picture that fails is not tried again on the next
            // frame.
            taken_[i] = true;
            capture(eng, at_[i].second);
        }
        // A run that takes pictures also gives the game its screen captures (else they are blank).
        if (!wanted()) return;
        if (eng.screenCapture().wanted() && ensureRenderer(eng)) {
            renderer_->draw(eng);
            sdl::deliverScreenCapture(eng, renderer_->surface());
        }
    });
}

// Makes the renderer anew when the camera's screen size has changed. It leaves renderer_ set even
// on failure, so capture can read the error from it.
bool Screenshots::ensureRenderer(Engine& e) {
    Camera& cam = e.camera();
    if (!renderer_ || renderer_->width() != cam.screenWidth() || renderer_->height() != cam.screenHeight())
        renderer_ = std::make_unique<sdl::OffscreenRenderer>(cam.screenWidth(), cam.screenHeight());
    return renderer_->ok();
}

bool Screenshots::capture(Engine& e, const std::string& file) {
    if (ensureRenderer(e)) {
        renderer_->draw(e);
        if (stats_) {
            const auto& last = renderer_->scene()->lastFrameStats();
            std::fprintf(stderr,
                         "velmora-sim: picture %s at %.2f s: %llu draw calls, %.2f Mpx filled, %.0f %% of "
                         "the picture redrawn\n",
                         file.c_str(), e.time().time, static_cast<unsigned long long>(last.drawCalls),
                         last.pixels / 1e6, 100 * renderer_->scene()->redrawnShare());
        }
        if (renderer_->savePng(file)) return true;
    }
    // Only the first error is kept; later ones don't replace it.
    if (error_.empty()) error_ = renderer_->error();
    return false;
}

void Screenshots::printStats(const Engine& e) const {
    if (!stats_) return;
    std::fprintf(stderr, "velmora-sim: %llu frames, %llu changed the picture (a window presents those)\n",
                 static_cast<unsigned long long>(e.time().frameCount),
                 static_cast<unsigned long long>(changedFrames_));
}

// A time the run never reached is an error: ending at 4 s with a picture asked for at 10 s returns
// false. The final picture is still attempted then.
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
