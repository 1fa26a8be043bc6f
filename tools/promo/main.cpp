// velmora-promo: the cross-promotion videos. Each is a few seconds of torn paper pieces drifting
// onto a card with the promoted game's name, drawn with Cairo and encoded (MPEG-4 part 2 in an
// MP4 with its index first, so a player can start while the file still streams in).
//
//   velmora-promo --out build/default/promo_videos [--seconds 3] [--fps 15] [--width 320 --height 180]
//
// Writes promoN.mp4 for every game of the list below and videos.json ([{"id", "name", "file"}]).
#include <cairo.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    double r, g, b;
};
// Splits 0xRRGGBB into channels from 0 to 1, the range Cairo expects: 0xF2 becomes 242 / 255,
// about 0.949.
Rgb hex(unsigned v) {
    return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}

// The id must be unique: it names the video file and seeds the outlines of the pieces.
struct Game {
    int id;
    std::string name;
    Rgb sky, pieceA, pieceB;
};

const std::vector<Game> kGames = {
    {1, "Paper Garden", hex(0xA9CBEA), hex(0x4DB3A6), hex(0xF2705F)},
    {2, "Paper Harbour", hex(0xCFE3F2), hex(0x3A9A8E), hex(0xFFC940)},
    {3, "Paper Sky", hex(0xF4E1C6), hex(0xF2705F), hex(0x4DB3A6)},
};

// A torn-edged quadrilateral: corners pushed in and out along its sides.
void tornPiece(cairo_t* cr, double w, double h, std::mt19937& rng) {
    // Offsets are a share of the piece's size, up to 6% of its width or height each way. The path
    // is centred on the current origin, so the caller places and turns it with the Cairo
    // transform.
    std::uniform_real_distribution<double> jitter(-0.06, 0.06);
    const double corners[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
    for (int side = 0; side < 4; ++side) {
        const double* a = corners[side];
        const double* b = corners[(side + 1) % 4];
        // Stops at t = 7/8, because the next side begins with the shared corner; 32 points in all.
        for (int i = 0; i < 8; ++i) {
            const double t = i / 8.0;
            const double x = a[0] + (b[0] - a[0]) * t + jitter(rng) * w;
            const double y = a[1] + (b[1] - a[1]) * t + jitter(rng) * h;
            if (side == 0 && i == 0)
                cairo_move_to(cr, x, y);
            else
                cairo_line_to(cr, x, y);
        }
    }
    cairo_close_path(cr);
}

// Repaints the whole picture from `t` alone, so no frame depends on the one before.
void drawFrame(cairo_t* cr, int w, int h, const Game& g, double t, double seconds) {
    cairo_set_source_rgb(cr, g.sky.r, g.sky.g, g.sky.b);
    cairo_paint(cr);
    // The card the picture is rebuilt on.
    const double cw = w * 0.62, ch = h * 0.6, cx = w * 0.5, cy = h * 0.52;
    cairo_set_source_rgba(cr, 0.37, 0.25, 0.18, 0.18);
    cairo_rectangle(cr, cx - cw / 2 + 3, cy - ch / 2 + 5, cw, ch);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1.0, 0.984, 0.957);
    cairo_rectangle(cr, cx - cw / 2, cy - ch / 2, cw, ch);
    cairo_fill(cr);
    // Six pieces glide from outside onto their places, one after the other, turning as they come.
    std::mt19937 rng(static_cast<unsigned>(g.id * 7919));
    for (int i = 0; i < 6; ++i) {
        // Starts are a ninth of the clip apart and each flight takes a third. In a 3 second video
        // the last piece leaves at 1.67 s and lands at 2.67 s, which leaves a moment with the
        // finished picture.
        const double start = i * seconds / 9.0, dur = seconds / 3.0;
        const double k = std::clamp((t - start) / dur, 0.0, 1.0);
        // Fast at first and slow on arrival: halfway through its flight a piece has covered 0.875
        // of the way.
        const double e = 1 - std::pow(1 - k, 3);
        const int col = i % 3, row = i / 3;
        const double tx = cx - cw / 3 + col * cw / 3, ty = cy - ch / 4 + row * ch / 2;
        // Odd pieces come from the left and even ones from the right, the upper row from above and
        // the lower from below.
        const double fx = (i % 2 ? -0.2 : 1.2) * w, fy = (i < 3 ? -0.3 : 1.3) * h;
        const Rgb c = i % 2 ? g.pieceA : g.pieceB;
        cairo_save(cr);
        cairo_translate(cr, fx + (tx - fx) * e, fy + (ty - fy) * e);
        // The turn fades out with the remaining distance, so each piece lands upright.
        cairo_rotate(cr, (1 - e) * (i % 2 ? 1.4 : -1.1) * kPi);
        tornPiece(cr, cw / 3 * 0.94, ch / 2 * 0.92, rng);
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_fill_preserve(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    // The game's name on a ribbon.
    cairo_select_font_face(cr, "Quicksand", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, h * 0.11);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, g.name.c_str(), &ext);
    cairo_set_source_rgb(cr, 0.369, 0.247, 0.176);
    // Centres the inked box of the text, not its baseline. The bearings give the offset from the
    // pen position to that box, and `y_bearing` is normally negative, which moves the baseline
    // down.
    cairo_move_to(cr, (w - ext.width) / 2 - ext.x_bearing, h * 0.13 - ext.y_bearing / 2);
    cairo_show_text(cr, g.name.c_str());
    // Progress along the bottom, so every frame differs.
    cairo_set_source_rgb(cr, 0.937, 0.631, 0.149);
    cairo_rectangle(cr, 0, h - 4, w * t / seconds, 4);
    cairo_fill(cr);
}

// Encodes one video and returns false on failure. Once `ok` is false the later encoding steps are
// skipped, but control still reaches the clean-up at the end; the caller deletes the unfinished
// file.
bool encode(const fs::path& file, const Game& g, int w, int h, int fps, double seconds) {
    AVFormatContext* fmt = nullptr;
    if (avformat_alloc_output_context2(&fmt, nullptr, "mp4", file.c_str()) < 0) return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVStream* st = avformat_new_stream(fmt, nullptr);
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    bool ok = codec && st && c;
    if (ok) {
        c->width = w;
        c->height = h;
        // One tick is one frame, so the frame number serves as the timestamp. The group size below
        // gives at least one key frame per second.
        c->time_base = {1, fps};
        c->framerate = {fps, 1};
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->gop_size = fps;
        c->bit_rate = 300000;
        // MP4 keeps the codec's setup data in the file header, so the flag has to be set before
        // the encoder is opened.
        if (fmt->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(c, codec, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, c) >= 0;
        st->time_base = c->time_base;
    }
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "movflags", "+faststart", 0);
    ok = ok && avio_open(&fmt->pb, file.c_str(), AVIO_FLAG_WRITE) >= 0 &&
         avformat_write_header(fmt, &opts) >= 0;
    av_dict_free(&opts);

    // On little-endian machines this format lies in memory as blue, green, red and an unused byte,
    // hence BGRA as the scaler's input.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                     nullptr, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    if (ok && frame && pkt && sws) {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = w;
        frame->height = h;
        ok = av_frame_get_buffer(frame, 0) >= 0;
    }
    // Writes out the packets that are ready, which may be none after a given frame. The muxer may
    // have replaced the stream's time base when the header was written, so times are rescaled: at
    // 1/15360, one frame of 1/15 s becomes 1024 ticks.
    auto drain = [&] {
        while (ok && avcodec_receive_packet(c, pkt) == 0) {
            // Every picture lasts one frame: without it the last one has no length and players drop it.
            pkt->duration = 1;
            av_packet_rescale_ts(pkt, c->time_base, st->time_base);
            pkt->stream_index = st->index;
            ok = av_interleaved_write_frame(fmt, pkt) >= 0;
        }
    };
    // Rounds to the nearest frame, halves upwards, so the shortest setting, 0.5 s at 1 fps, still
    // gives one frame.
    const int frames = static_cast<int>(std::lround(seconds * fps));
    for (int i = 0; ok && i < frames; ++i) {
        drawFrame(cr, w, h, g, static_cast<double>(i) / fps, seconds);
        // Cairo must finish pending drawing before its pixels are read directly.
        cairo_surface_flush(surface);
        const std::uint8_t* src[1] = {cairo_image_surface_get_data(surface)};
        const int stride[1] = {cairo_image_surface_get_stride(surface)};
        // The encoder may still hold the previous picture's buffer; in that case the frame gets a
        // new one instead of overwriting it.
        ok = av_frame_make_writable(frame) >= 0;
        sws_scale(sws, src, stride, 0, h, frame->data, frame->linesize);
        frame->pts = i;
        ok = ok && avcodec_send_frame(c, frame) >= 0;
        drain();
    }
    // A null frame marks the end of input and releases the packets the encoder held back; they
    // must be written before the trailer.
    if (ok) avcodec_send_frame(c, nullptr);
    drain();
    if (ok) ok = av_write_trailer(fmt) >= 0;
    if (fmt && fmt->pb) avio_closep(&fmt->pb);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    sws_freeContext(sws);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    avcodec_free_context(&c);
    avformat_free_context(fmt);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Velmora cross-promotion videos"};
    std::string out;
    double seconds = 3;
    int fps = 15, width = 320, height = 180;
    app.add_option("--out", out, "folder for the videos and videos.json")->required();
    app.add_option("--seconds", seconds, "length of each video")->check(CLI::Range(0.5, 30.0));
    app.add_option("--fps", fps, "frames per second")->check(CLI::Range(1, 60));
    app.add_option("--width", width, "picture width (even)")->check(CLI::Range(16, 1920));
    app.add_option("--height", height, "picture height (even)")->check(CLI::Range(16, 1080));
    CLI11_PARSE(app, argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    // YUV 4:2:0 stores colour at half the width and height, so both must divide by two.
    if (width % 2 || height % 2) {
        std::cerr << "velmora-promo: width and height must be even\n";
        return 2;
    }
    std::error_code ec;
    fs::create_directories(out, ec);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Game& g : kGames) {
        const std::string name = "promo" + std::to_string(g.id) + ".mp4";
        const fs::path file = fs::path(out) / name;
        // Encoding goes to a temporary name that is renamed only on success, so a failed run does
        // not leave a broken video under the final name.
        const fs::path part = fs::path(out) / (name + ".part.mp4");
        if (!encode(part, g, width, height, fps, seconds)) {
            std::cerr << "velmora-promo: cannot encode " << file << "\n";
            fs::remove(part, ec);
            return 1;
        }
        fs::rename(part, file, ec);
        list.push_back({{"id", g.id}, {"name", g.name}, {"file", name}});
    }
    // Reached only when every video was encoded; an earlier failure returns without touching the
    // list.
    std::ofstream(fs::path(out) / "videos.json") << list.dump(1) << "\n";
    return 0;
}
