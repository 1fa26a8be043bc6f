// Video playback in the scene: the VideoPlayer component plays a local file or an http(s)
// link into a VideoFrame, a UI graphic whose picture a drawing backend shows like an image.
//
// Decoding runs on the stream's own thread (platform/video_decoder.h); the player's Update takes
// the picture due at the playback time and hands it to its frame. Sound goes to the audio
// system's video sink when one is set and the player is not muted; without one it is dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "platform/video_decoder.h"

namespace velmora {

class ComponentRegistry;

// The picture a VideoPlayer shows, drawn in its rectangle.
class VideoFrame : public GraphicOf<VideoFrame> {
public:
    static constexpr const char* kTypeName = "VideoFrame";

    // The picture shown; null before the first one (nothing is drawn then).
    const std::shared_ptr<const VideoPicture>& picture() const { return picture_; }
    // Rises with every new picture: a backend updates its texture when it changes.
    std::uint64_t serial() const { return serial_; }
    void show(std::shared_ptr<const VideoPicture> p);
    void clear();

private:
    std::shared_ptr<const VideoPicture> picture_;
    std::uint64_t serial_ = 0;
};

// Where the sound of videos goes (the app's mixer); 16-bit stereo at VideoDecoder::kAudioRate.
class VideoAudioSink {
public:
    virtual ~VideoAudioSink() = default;
    virtual void queue(const std::vector<std::int16_t>& samples) = 0;
};

class VideoPlayer : public ComponentOf<VideoPlayer> {
public:
    static constexpr const char* kTypeName = "VideoPlayer";

    // A file path, or an http or https link (streamed). Set before play().
    std::string url;
    bool isLooping = true;
    bool mute = false;
    bool playOnAwake = false;
    Ref<VideoFrame> targetFrame;  // null: the VideoFrame on the player's own object

    VideoPlayer() = default;
    VideoPlayer(const VideoPlayer& o);
    VideoPlayer& operator=(const VideoPlayer&) = delete;
    ~VideoPlayer() override;

    // Starts playing `url` from its start (a new url: the old one stops).
    void play();
    void stop();
    // Between play() and stop() or the end of a video that does not loop.
    bool isPlaying() const { return playing_; }
    // The stream is open and its size known.
    bool isPrepared() const;
    // Pictures handed to the frame since play().
    std::uint64_t framesShown() const { return framesShown_; }
    // Why the last play failed (empty when it did not).
    const std::string& error() const { return error_; }
    double time() const { return time_; }

    void Update() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void references(RefTable& t) override;

    // Where the sound of every player goes; null drops it.
    static void setAudioSink(std::shared_ptr<VideoAudioSink> sink);

private:
    VideoFrame* frame() const;

    std::unique_ptr<VideoStream> stream_;
    std::string playing_url_;
    bool playing_ = false;
    double time_ = 0;
    std::uint64_t framesShown_ = 0;
    std::string error_;
};

void registerVideoComponents(ComponentRegistry& r);

}  // namespace velmora
