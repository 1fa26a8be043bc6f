/*
 * Turns a file or link into timed RGBA pictures and stereo samples with FFmpeg. VideoDecoder::open
 * builds the demuxer and codecs, and next() feeds packets to them until a picture comes out,
 * collecting converted sound on the way. VideoStream runs that decoder on a worker thread, which
 * fills a bounded picture queue and a sound buffer that take() and takeAudio() empty from another
 * thread. One mutex guards the queue, the sound, the info and the error text, while the state and
 * the stop flag are atomic. The worker writes info or error text before the state that announces
 * it.
 */
#include "platform/video_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <fmt/format.h>

#include <utility>

namespace velmora {

namespace {

std::string averror(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

bool isLink(const std::string& s) {
    return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0;
}

}  // namespace

struct VideoDecoder::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    SwsContext* scale = nullptr;
    SwrContext* resample = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int videoIndex = -1, audioIndex = -1;
    bool drained = false;  // the demuxer ended; the codec is being flushed
    std::vector<std::int16_t> samples;
    std::function<bool()> interrupted;

    // Also runs when open() gives up halfway: these free functions accept null pointers, so no
    // step needs to know how far the setup got.
    ~Impl() {
        sws_freeContext(scale);
        swr_free(&resample);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
    }

    // FFmpeg calls this during blocking input and output, and 1 aborts the operation. `self` is
    // the Impl, whose address stays the same when its unique_ptr moves into the decoder.
    static int interruptCb(void* self) {
        auto* impl = static_cast<Impl*>(self);
        return impl->interrupted && impl->interrupted() ? 1 : 0;
    }

    // The caller owns the returned context. `error` may be null, for a stream the video can do
    // without.
    AVCodecContext* openCodec(int index, std::string* error) {
        const AVCodecParameters* par = format->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) {
            if (error) *error = "no decoder for the stream";
            return nullptr;
        }
        AVCodecContext* c = avcodec_alloc_context3(codec);
        if (!c || avcodec_parameters_to_context(c, par) < 0 || avcodec_open2(c, codec, nullptr) < 0) {
            avcodec_free_context(&c);
            if (error) *error = "cannot open the decoder";
            return nullptr;
        }
        return c;
    }

    void convertAudio(const AVFrame* f) {
        // The resampler is set up from the first sound frame and kept for later ones. If the setup
        // fails, it is freed back to null, so the next frame tries again.
        if (!resample) {
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            if (swr_alloc_set_opts2(&resample, &stereo, AV_SAMPLE_FMT_S16, kAudioRate,
                                    const_cast<AVChannelLayout*>(&f->ch_layout),
                                    static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) < 0 ||
                swr_init(resample) < 0) {
                swr_free(&resample);
                return;
            }
        }
        // An upper bound in samples per channel, including what the resampler still holds. For
        // 1024 samples at 48000 Hz, about 941 come out at 44100 Hz, so the buffer first grows by
        // at least that many pairs and is then cut to the number really written.
        const int room = swr_get_out_samples(resample, f->nb_samples);
        if (room <= 0) return;
        const std::size_t at = samples.size();
        samples.resize(at + static_cast<std::size_t>(room) * 2);
        auto* out = reinterpret_cast<std::uint8_t*>(samples.data() + at);
        const int got = swr_convert(resample, &out, room, const_cast<const std::uint8_t**>(f->extended_data),
                                    f->nb_samples);
        // A negative result counts as zero, which removes the reserved space and leaves the
        // earlier samples as they were.
        samples.resize(at + static_cast<std::size_t>(std::max(got, 0)) * 2);
    }
};

VideoDecoder::VideoDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
VideoDecoder::~VideoDecoder() = default;

std::unique_ptr<VideoDecoder> VideoDecoder::open(const std::string& source, const Options& options,
                                                 std::string* error) {
    // FFmpeg's own lines would go to standard error: the reason of a failure comes back in `error`.
    static std::once_flag quiet;
    // The log level belongs to the whole process, so it is set once, however many decoders open.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    auto impl = std::make_unique<Impl>();
    impl->interrupted = options.interrupted;
    impl->format = avformat_alloc_context();
    if (!impl->format) return nullptr;
    // Must be in place before avformat_open_input, so that a slow open can be interrupted as well
    // as a later read.
    impl->format->interrupt_callback = {&Impl::interruptCb, impl.get()};
    AVDictionary* opts = nullptr;
    if (isLink(source)) {
        // Microseconds; a stalled server ends the read instead of holding the worker forever.
        const auto us = static_cast<long long>(options.networkTimeoutSeconds * 1e6);
        // The default of 10 seconds becomes "10000000" here.
        av_dict_set(&opts, "rw_timeout", fmt::format("{}", us).c_str(), 0);
        av_dict_set(&opts, "reconnect", "1", 0);
    }
    // Only the containers and protocols the promotion videos come in: no concatenation lists
    // or playlists that could make the demuxer open other files.
    av_dict_set(&opts, "protocol_whitelist", "file,http,https,tcp,tls", 0);
    int rc = avformat_open_input(&impl->format, source.c_str(), nullptr, &opts);
    // FFmpeg leaves the options it did not use in the dictionary, so it is freed on success and on
    // failure.
    av_dict_free(&opts);
    if (rc < 0) {
        // avformat_open_input frees the context on failure.
        impl->format = nullptr;
        if (error) *error = "cannot open " + source + ": " + averror(rc);
        return nullptr;
    }
    if ((rc = avformat_find_stream_info(impl->format, nullptr)) < 0) {
        if (error) *error = "no stream information: " + averror(rc);
        return nullptr;
    }
    impl->videoIndex = av_find_best_stream(impl->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (impl->videoIndex < 0) {
        if (error) *error = "no video stream in " + source;
        return nullptr;
    }
    if (!(impl->video = impl->openCodec(impl->videoIndex, error))) return nullptr;
    // The limit also bounds memory: a 4096 by 4096 picture takes 64 MiB as RGBA, and VideoStream
    // queues several.
    if (impl->video->width <= 0 || impl->video->height <= 0 || impl->video->width > 4096 ||
        impl->video->height > 4096) {
        if (error) *error = "unusable picture size";
        return nullptr;
    }
    // Passing the video's index makes FFmpeg prefer sound that belongs with that picture stream.
    const int audioIndex =
        av_find_best_stream(impl->format, AVMEDIA_TYPE_AUDIO, -1, impl->videoIndex, nullptr, 0);
    if (options.decodeAudio && audioIndex >= 0) {
        // Sound is optional: if its codec cannot open, audioIndex stays -1, no reason is reported,
        // and the video plays silently.
        impl->audio = impl->openCodec(audioIndex, nullptr);
        if (impl->audio) impl->audioIndex = audioIndex;
    }
    impl->packet = av_packet_alloc();
    impl->frame = av_frame_alloc();
    if (!impl->packet || !impl->frame) return nullptr;

    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<VideoDecoder> d(new VideoDecoder(std::move(impl)));
    const AVStream* vs = d->impl_->format->streams[d->impl_->videoIndex];
    d->info_.width = d->impl_->video->width;
    d->info_.height = d->impl_->video->height;
    // Tells whether the source has sound, even when decodeAudio is off and none will be decoded.
    d->info_.hasAudio = audioIndex >= 0;
    if (d->impl_->format->duration > 0)
        d->info_.duration = static_cast<double>(d->impl_->format->duration) / AV_TIME_BASE;
    const AVRational fr = av_guess_frame_rate(d->impl_->format, const_cast<AVStream*>(vs), nullptr);
    // A rate of 30000/1001 becomes about 29.97. An unknown rate stays 0, and VideoStream then
    // assumes 30.
    if (fr.num > 0 && fr.den > 0) d->info_.frameRate = av_q2d(fr);
    return d;
}

// Asks the codec for a picture first and reads one more packet only when it needs input. One call
// may therefore read many packets, and the sound among them collects in `samples` until
// takeAudio().
std::optional<VideoPicture> VideoDecoder::next() {
    Impl& m = *impl_;
    for (;;) {
        const int got = avcodec_receive_frame(m.video, m.frame);
        if (got == 0) {
            VideoPicture p;
            p.width = m.frame->width;
            p.height = m.frame->height;
            const AVStream* vs = m.format->streams[m.videoIndex];
            const std::int64_t ts = m.frame->best_effort_timestamp;
            const std::int64_t start = vs->start_time == AV_NOPTS_VALUE ? 0 : vs->start_time;
            // Times count from the stream's own start. With a time base of 1/90000, a start of
            // 9000 and a timestamp of 99000, the picture is due at 1.0 second. A picture without a
            // timestamp gets 0.
            p.time = ts == AV_NOPTS_VALUE ? 0 : static_cast<double>(ts - start) * av_q2d(vs->time_base);
            // Returns the same converter while size and pixel format stay the same, and replaces
            // it when either changes in the middle of a stream.
            m.scale = sws_getCachedContext(m.scale, p.width, p.height,
                                           static_cast<AVPixelFormat>(m.frame->format), p.width, p.height,
                                           AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!m.scale) {
                error_ = "cannot convert the picture";
                return std::nullopt;
            }
            p.rgba.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4);
            std::uint8_t* dst[4] = {p.rgba.data(), nullptr, nullptr, nullptr};
            int stride[4] = {p.width * 4, 0, 0, 0};
            sws_scale(m.scale, m.frame->data, m.frame->linesize, 0, p.height, dst, stride);
            av_frame_unref(m.frame);
            return p;
        }
        if (got == AVERROR_EOF) return std::nullopt;
        if (got != AVERROR(EAGAIN)) {
            error_ = "decode error: " + averror(got);
            return std::nullopt;
        }
        // After the flush there is nothing left to feed, so the demuxer is not read again until
        // rewind() clears the flag.
        if (m.drained) return std::nullopt;
        const int rd = av_read_frame(m.format, m.packet);
        if (rd < 0) {
            if (rd != AVERROR_EOF) error_ = "read error: " + averror(rd);
            // A read error takes this path too: the error text is kept, but pictures already
            // inside the codec still come out before next() returns nullopt.
            m.drained = true;
            avcodec_send_packet(m.video, nullptr);  // flush the pictures still inside
            continue;
        }
        if (m.packet->stream_index == m.videoIndex) {
            avcodec_send_packet(m.video, m.packet);
        } else if (m.packet->stream_index == m.audioIndex && m.audio) {
            // The frame is shared with the video path. It is free here, because the video codec
            // has just asked for more input instead of filling it.
            if (avcodec_send_packet(m.audio, m.packet) == 0)
                while (avcodec_receive_frame(m.audio, m.frame) == 0) {
                    m.convertAudio(m.frame);
                    av_frame_unref(m.frame);
                }
        }
        // Packets of other streams are released here as well, before the packet is used for the
        // next read.
        av_packet_unref(m.packet);
    }
}

std::vector<std::int16_t> VideoDecoder::takeAudio() {
    return std::exchange(impl_->samples, {});
}

bool VideoDecoder::rewind() {
    Impl& m = *impl_;
    if (av_seek_frame(m.format, m.videoIndex, 0, AVSEEK_FLAG_BACKWARD) < 0) return false;
    // Flushing discards what the codecs hold from before the seek and ends their drained state;
    // without it they would go on reporting the end of the stream.
    avcodec_flush_buffers(m.video);
    if (m.audio) avcodec_flush_buffers(m.audio);
    m.drained = false;
    error_.clear();
    return true;
}

// ---------------------------------------------------------------- VideoStream

VideoStream::VideoStream(std::string source, bool loop, bool decodeAudio, std::size_t ahead)
    : source_(std::move(source)),
      loop_(loop),
      decodeAudio_(decodeAudio),
      ahead_(std::max<std::size_t>(ahead, 1)) {
    // Started in the constructor's body, when the members that run() uses have been built.
    worker_ = std::thread([this] { run(); });
}

VideoStream::~VideoStream() {
    stop_ = true;
    space_.notify_all();
    worker_.join();
}

VideoInfo VideoStream::info() const {
    std::lock_guard lock(mutex_);
    return info_;
}

std::string VideoStream::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

bool VideoStream::finished() const {
    std::lock_guard lock(mutex_);
    // The worker sets Ended while pictures may still wait in the queue, so the state alone does
    // not mean that everything has been shown.
    return state_ == State::Ended && pictures_.empty();
}

std::optional<VideoPicture> VideoStream::take(double time) {
    std::optional<VideoPicture> due;
    {
        std::lock_guard lock(mutex_);
        // With pictures at 0.00, 0.04 and 0.08 and a time of 0.05, the first is dropped, the
        // second is returned and the third stays. A slow caller thus skips pictures instead of
        // falling behind.
        while (!pictures_.empty() && pictures_.front().time <= time) {
            due = std::move(pictures_.front());
            pictures_.pop_front();
        }
    }
    // Signalled after the lock is released, so the woken worker does not at once block on the
    // mutex. Nothing is signalled when no picture left the queue.
    if (due) space_.notify_all();
    return due;
}

std::vector<std::int16_t> VideoStream::takeAudio() {
    std::lock_guard lock(mutex_);
    return std::exchange(audio_, {});
}

void VideoStream::run() {
    VideoDecoder::Options o;
    o.decodeAudio = decodeAudio_;
    // The flag is polled inside blocking reads, so a stop can end an open that waits on the
    // network.
    o.interrupted = [this] { return stop_.load(); };
    std::string err;
    auto d = VideoDecoder::open(source_, o, &err);
    if (!d) {
        std::lock_guard lock(mutex_);
        // Written before the state, so whoever sees Failed also finds the reason.
        error_ = err;
        state_ = State::Failed;
        return;
    }
    {
        std::lock_guard lock(mutex_);
        info_ = d->info();
    }
    // Set after info_, so whoever sees Playing can read the size.
    state_ = State::Playing;
    double offset = 0, last = 0;  // a repeat goes on from where the last one ended
    const double step = d->info().frameRate > 0 ? 1.0 / d->info().frameRate : 1.0 / 30;
    bool any = false;
    while (!stop_) {
        std::optional<VideoPicture> p = d->next();
        if (!p) {
            // An error is a failure only before the first picture. Later it ends the pass as the
            // end of the stream does: a looping video tries to rewind, and another one goes to
            // Ended.
            if (!d->error().empty() && !any) {
                std::lock_guard lock(mutex_);
                error_ = d->error();
                state_ = State::Failed;
                return;
            }
            // Without a picture so far, rewinding could repeat forever, so `any` must be true. A
            // source that cannot seek ends here even when looping.
            if (!loop_ || !any || !d->rewind()) break;
            // At 25 pictures a second, a pass whose last picture was at 9.96 makes the next one
            // start at 10.00, so the player's clock never has to go back.
            offset = last + step;
            continue;
        }
        any = true;
        p->time += offset;
        last = p->time;
        std::vector<std::int16_t> a = d->takeAudio();
        std::unique_lock lock(mutex_);
        if (!a.empty()) audio_.insert(audio_.end(), a.begin(), a.end());
        // Sound nobody takes (no mixer) is not kept beyond a few seconds.
        constexpr std::size_t kMaxSamples = VideoDecoder::kAudioRate * 2 * 4;
        // The limit is 352800 values, four seconds of stereo. With 400000 values the oldest 47200
        // go; both sizes are even, so left and right stay paired.
        if (audio_.size() > kMaxSamples)
            audio_.erase(audio_.begin(),
                         audio_.begin() + static_cast<std::ptrdiff_t>(audio_.size() - kMaxSamples));
        // Waiting releases the mutex, so the other thread can take pictures. The sound was added
        // before the wait and is available even while the picture queue is full.
        space_.wait(lock, [this] { return stop_ || pictures_.size() < ahead_; });
        if (stop_) return;
        pictures_.push_back(std::move(*p));
    }
    if (!stop_) state_ = State::Ended;
}

}  // namespace velmora
