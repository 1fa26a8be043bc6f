// Video decoding with FFmpeg's libraries: a file path or an http(s) link in, RGBA pictures of
// the stream's size and interleaved 16-bit stereo sound out.
//
// VideoDecoder decodes in the caller's thread (tests, benchmarks); VideoStream runs one on a
// worker thread of its own and keeps a few pictures ready, so the main thread only takes them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora {

struct VideoPicture {
    int width = 0, height = 0;
    double time = 0;                 // presentation time in seconds from the start
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top first
};

struct VideoInfo {
    int width = 0, height = 0;
    double duration = 0;  // seconds; 0 when the container does not say (a live link)
    double frameRate = 0;
    bool hasAudio = false;
};

class VideoDecoder {
public:
    static constexpr int kAudioRate = 44100;  // sound comes out at this rate, two channels

    struct Options {
        bool decodeAudio = false;
        double networkTimeoutSeconds = 10;
        // Asked while a network read blocks: true ends the open or the read (a player stopping).
        std::function<bool()> interrupted;
    };
    // Nullptr and a reason in `error` when the source cannot be opened or has no video.
    static std::unique_ptr<VideoDecoder> open(const std::string& source, const Options& options,
                                              std::string* error = nullptr);
    ~VideoDecoder();

    const VideoInfo& info() const { return info_; }
    // The next picture; nullopt at the end of the stream or on an error (error() then says).
    std::optional<VideoPicture> next();
    // Samples decoded since the last call (left, right, left, ...); empty without decodeAudio.
    std::vector<std::int16_t> takeAudio();
    const std::string& error() const { return error_; }
    // Back to the first picture; false when the source cannot seek (a stream).
    bool rewind();

private:
    struct Impl;
    explicit VideoDecoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    VideoInfo info_;
    std::string error_;
};

// A decoder on its own thread. The worker opens the source (which may be slow over a network),
// then decodes ahead up to `ahead` pictures. Destroying it stops the worker, even mid-read.
class VideoStream {
public:
    enum class State { Opening, Playing, Ended, Failed };

    VideoStream(std::string source, bool loop, bool decodeAudio, std::size_t ahead = 6);
    ~VideoStream();
    VideoStream(const VideoStream&) = delete;
    VideoStream& operator=(const VideoStream&) = delete;

    State state() const { return state_.load(); }
    // Ended and every picture taken.
    bool finished() const;
    // Size and length once open (zeros before).
    VideoInfo info() const;
    std::string error() const;
    // The latest picture due at `time` (seconds of playback), dropping those before it; nullopt
    // when none is due yet. With loop, times go on rising across repeats.
    std::optional<VideoPicture> take(double time);
    std::vector<std::int16_t> takeAudio();

private:
    void run();

    const std::string source_;
    const bool loop_, decodeAudio_;
    const std::size_t ahead_;
    std::atomic<State> state_{State::Opening};
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::condition_variable space_;
    std::deque<VideoPicture> pictures_;
    std::vector<std::int16_t> audio_;
    VideoInfo info_;
    std::string error_;
    std::thread worker_;
};

}  // namespace velmora
