/*
 * Plays videos in the scene and passes their output on. play() opens a VideoStream, and each
 * Update adds real elapsed time to the playback clock, moves the picture due by then into a
 * VideoFrame and queues the decoded sound on one sink shared by the players. The stream exists
 * only while a video plays: stop(), a failure or the last picture of a video that does not loop
 * releases it.
 */
#include "platform/video.h"

#include <mutex>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/video_decoder.h"

namespace velmora {

namespace {

// Held both while the sink is replaced and while it takes samples, so a sink's queue() must not
// call setAudioSink(): the mutex is not recursive.
std::mutex sinkMutex;
std::shared_ptr<VideoAudioSink>& sinkSlot() {
    static std::shared_ptr<VideoAudioSink> sink;
    return sink;
}

}  // namespace

void VideoFrame::show(std::shared_ptr<const VideoPicture> p) {
    picture_ = std::move(p);
    ++serial_;
}

// An already empty frame keeps its serial, so repeated clears cause no texture update.
void VideoFrame::clear() {
    if (!picture_) return;
    picture_.reset();
    ++serial_;
}

// A copy (an instantiated template) starts stopped, with a stream of its own when it plays.
VideoPlayer::VideoPlayer(const VideoPlayer& o)
    : ComponentOf<VideoPlayer>(o),
      url(o.url),
      isLooping(o.isLooping),
      mute(o.mute),
      playOnAwake(o.playOnAwake),
      targetFrame(o.targetFrame) {}

VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::setAudioSink(std::shared_ptr<VideoAudioSink> sink) {
    std::lock_guard lock(sinkMutex);
    sinkSlot() = std::move(sink);
}

VideoFrame* VideoPlayer::frame() const {
    if (VideoFrame* f = targetFrame.get()) return f;
    return gameObject() ? gameObject()->getComponent<VideoFrame>() : nullptr;
}

void VideoPlayer::play() {
    stream_.reset();
    error_.clear();
    time_ = 0;
    framesShown_ = 0;
    if (url.empty()) {
        playing_ = false;
        error_ = "no video set";
        log::warn("video: play without a source");
        return;
    }
    // Kept for the log line in Update, because `url` is public and may change while this video is
    // playing.
    playing_url_ = url;
    stream_ = std::make_unique<VideoStream>(url, isLooping, !mute);
    playing_ = true;
}

void VideoPlayer::stop() {
    stream_.reset();
    playing_ = false;
    time_ = 0;
}

bool VideoPlayer::isPrepared() const {
    return stream_ && stream_->state() != VideoStream::State::Opening &&
           stream_->state() != VideoStream::State::Failed;
}

void VideoPlayer::Update() {
    if (!playing_ || !stream_) return;
    const VideoStream::State st = stream_->state();
    if (st == VideoStream::State::Opening) return;  // the clock starts with the first picture
    if (st == VideoStream::State::Failed) {
        // The text is copied before stop() destroys the stream that holds it; stop() leaves error_
        // alone, so error() still answers afterwards.
        error_ = stream_->error();
        log::warn("video: cannot play " + playing_url_ + ": " + error_);
        stop();
        return;
    }
    // Video runs on real time: a paused game (time scale 0) still shows the promotion moving.
    time_ += engine().time().unscaledDeltaTime;
    if (auto p = stream_->take(time_)) {
        if (VideoFrame* f = frame()) f->show(std::make_shared<const VideoPicture>(std::move(*p)));
        ++framesShown_;
    }
    std::vector<std::int16_t> sound = stream_->takeAudio();
    if (!sound.empty() && !mute) {
        std::lock_guard lock(sinkMutex);
        if (auto& sink = sinkSlot()) sink->queue(sound);
    }
    // True only once the queue is empty too, so the last decoded pictures are shown before the
    // stream goes. The frame keeps the final picture.
    if (stream_->finished()) {
        playing_ = false;
        stream_.reset();
    }
}

void VideoPlayer::OnEnable() {
    if (playOnAwake && !url.empty()) play();
}

void VideoPlayer::OnDisable() {
    stop();
}

void VideoPlayer::OnDestroy() {
    stop();
}

void VideoPlayer::references(RefTable& t) {
    t.ref("targetFrame", targetFrame);
}

void registerVideoComponents(ComponentRegistry& r) {
    r.add<VideoFrame>([](Component& c, const nlohmann::json& j, LoadContext&) {
        auto& f = static_cast<VideoFrame&>(c);
        f.setColor(jsonColor(jsonMember(j, "color"), f.color()));
        f.raycastTarget = jsonValue(j, "raycastTarget", false);
    });
    r.add<VideoPlayer>([](Component& c, const nlohmann::json& j, LoadContext&) {
        auto& p = static_cast<VideoPlayer&>(c);
        p.url = jsonValue(j, "url", p.url);
        p.isLooping = jsonValue(j, "isLooping", p.isLooping);
        p.mute = jsonValue(j, "mute", p.mute);
        p.playOnAwake = jsonValue(j, "playOnAwake", p.playOnAwake);
    });
}

}  // namespace velmora
