/*
 * Finds sound files and their lengths, and tracks what each source plays. A source takes a voice
 * number from AudioSystem, passes it to the backend if there is one, and records an event either
 * way, so playback can be followed without any sound output. Later volume changes and stops reach
 * a sound through its voice number, with 0 meaning none. When the backend cannot tell whether a
 * voice still sounds, the start time and clip length decide, which is why lengths are worked out
 * while loading.
 */
#include "platform/audio.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/refs.h"
#include "platform/resources.h"

namespace velmora {

namespace fs = std::filesystem;
using nlohmann::json;

// ---------------------------------------------------------------- clips

namespace {

// Builds the value byte by byte, so the host's byte order does not matter: 44 AC 00 00 in hex
// gives 44100.
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Seconds of sound in a RIFF/WAVE file; 0 when it cannot tell.
float wavLength(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char head[12];
    if (!in.read(reinterpret_cast<char*>(head), 12)) return 0;
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return 0;
    std::uint32_t byteRate = 0;
    unsigned char chunk[8];
    // Walks the chunks until the sound data. Chunks of odd size are followed by a padding byte,
    // hence the size & 1 in each skip.
    while (in.read(reinterpret_cast<char*>(chunk), 8)) {
        std::uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            unsigned char fmt[16];
            if (!in.read(reinterpret_cast<char*>(fmt), 16)) return 0;
            byteRate = le32(fmt + 8);
            in.seekg(size - 16 + (size & 1), std::ios::cur);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Bytes of sound divided by bytes per second: 176400 at 88200 gives 2 seconds. A data
            // chunk that comes before the format gives 0.
            return byteRate ? static_cast<float>(static_cast<double>(size) / byteRate) : 0;
        } else {
            in.seekg(size + (size & 1), std::ios::cur);
        }
    }
    return 0;
}

}  // namespace

// Returns a clip object even on failure, then with the name but no path. A JSON record takes
// precedence over a plain sound file; if the record exists but cannot be read, the search by
// extension still runs.
AudioClipRef loadAudioClip(const Resources& res, const std::string& name) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    const std::string base = "Sounds/" + name;
    // Clip names come from content too: they stay inside the content folder.
    if (ContentPath record = res.resolve(base + ".json"); !record.refused.empty()) {
        log::error("content: sound clip '" + name + "': " + record.refused);
        return clip;
    } else if (record.exists) {
        if (auto j = res.readJson(base + ".json")) {
            try {
                jsonExpect(*j, JsonKind::Object);
                const std::string file = jsonValue(*j, "path", std::string());
                if (!file.empty()) {
                    // The path is relative to the record's own folder: record ui/click with path
                    // a.wav leads to Sounds/ui/a.wav. It is resolved again because it could point
                    // outside the content folder.
                    ContentPath sound = res.resolve((fs::path(base).parent_path() / file).string());
                    if (!sound.refused.empty()) jsonFail(jsonMember(*j, "path"), sound.refused);
                    clip->path = sound.file;
                }
                clip->length = jsonValue(*j, "length", 0.0f);
            } catch (const ContentValueError& e) {
                std::string member = jsonPathOf(*j, e.at()).value_or("");
                log::error("content: " + base + ".json: " + (member.empty() ? "" : member + ": ") + e.what());
                // Drops what was read before the error, so a half-read record does not yield a
                // playable clip.
                clip->path.clear();
                clip->length = 0;
                return clip;
            }
            // A length given in the record wins; the file header is read only when there is none.
            if (clip->length <= 0 && !clip->path.empty() && fs::path(clip->path).extension() == ".wav")
                clip->length = wavLength(clip->path);
            return clip;
        }
    }
    for (const char* ext : {".ogg", ".wav", ".mp3"}) {
        ContentPath file = res.resolve(base + ext);
        if (!file.refused.empty()) {
            log::error("content: sound clip '" + name + "': " + file.refused);
            return clip;
        }
        if (file.exists) {
            clip->path = file.file;
            if (std::strcmp(ext, ".wav") == 0) clip->length = wavLength(file.file);
            return clip;
        }
    }
    log::warn("content: no sound file for clip '" + name + "'");
    return clip;
}

// Null and an empty name both mean no clip. Each call loads a new object without using the cache
// of AudioSystem, and setClip() compares objects, not names.
AudioClipRef jsonAudioClip(const json& j, const LoadContext& ctx) {
    if (j.is_null()) return nullptr;
    jsonExpect(j, JsonKind::Text);
    const std::string& name = j.get_ref<const std::string&>();
    if (name.empty()) return nullptr;
    // A clip named outside the content folder is a fault of the file that names it.
    if (ContentPath p = ctx.resources().resolve("Sounds/" + name + ".json"); !p.refused.empty())
        jsonFail(j, p.refused);
    return loadAudioClip(ctx.resources(), name);
}

// ---------------------------------------------------------------- system

AudioSystem::AudioSystem(Engine& e) : engine_(e) {}
AudioSystem::~AudioSystem() = default;

// Unscaled time, so slowing or pausing the game clock does not shift the computed end of a sound.
double AudioSystem::now() const {
    return engine_.time().unscaledTime;
}

AudioClipRef AudioSystem::clip(const std::string& name) {
    // Failed lookups are cached as well, so a missing file is searched for and reported once.
    if (auto it = clips_.find(name); it != clips_.end()) return it->second;
    AudioClipRef c = loadAudioClip(engine_.resources(), name);
    if (c->length <= 0 && !c->path.empty() && backend_) {
        // Fills the length in a copy, leaving the loaded object as it was. The backend is asked
        // only when the clip first enters the cache.
        auto filled = std::make_shared<AudioClip>(*c);
        filled->length = backend_->clipLength(c->path);
        c = filled;
    }
    clips_[name] = c;
    return c;
}

void AudioSystem::record(const AudioSource& s, const AudioClip* clip, AudioEventKind kind, float volume) {
    AudioEvent e;
    e.time = now();
    e.frame = engine_.time().frameCount;
    // Stores the path as text, so the event stays readable after the object is gone.
    e.source = s.gameObject() ? s.gameObject()->path() : std::string();
    e.clip = clip ? clip->name : std::string();
    e.kind = kind;
    e.volume = volume;
    e.mute = s.mute();
    events_.push_back(std::move(e));
}

// ---------------------------------------------------------------- source

AudioSystem* AudioSource::system() const {
    // Sources in templates (not in a scene) stay silent.
    if (!gameObject() || !gameObject()->scene()) return nullptr;
    return &engine().audio();
}

// Stops the main voice and records the stop while clip_ still holds the old clip, so the event
// names the right one. One-shots play on, and the new clip waits for play().
void AudioSource::setClip(AudioClipRef c) {
    if (c == clip_) return;
    if (isPlaying()) {
        if (auto* sys = system()) {
            if (sys->backend()) sys->backend()->stop(playback_.voice);
            sys->record(*this, clip_.get(), AudioEventKind::Stop, volume_);
        }
    }
    playback_.voice = 0;
    clip_ = std::move(c);
}

void AudioSource::setMute(bool m) {
    if (m == mute_) return;
    mute_ = m;
    applyVolume();
}

void AudioSource::setVolume(float v) {
    // Clamped before the comparison, so setting 1.5 on a source at full volume changes nothing.
    v = std::clamp(v, 0.0f, 1.0f);
    if (v == volume_) return;
    volume_ = v;
    applyVolume();
}

void AudioSource::applyVolume() {
    auto* sys = system();
    if (!sys || !sys->backend()) return;
    if (playback_.voice) sys->backend()->setVolume(playback_.voice, volume_, mute_);
    // Each one-shot keeps its own scale: volume 0.5 and scale 0.4 give 0.2.
    for (auto& o : playback_.oneShots) sys->backend()->setVolume(o.voice, volume_ * o.scale, mute_);
}

// Restarts from the beginning under a new voice number after stopping the old one. Loop and length
// are copied, so changing the loop field later does not affect isPlaying() for this run.
void AudioSource::play() {
    auto* sys = system();
    if (!sys || !clip_) return;
    if (playback_.voice && sys->backend()) sys->backend()->stop(playback_.voice);
    playback_.voice = sys->nextVoice();
    playback_.startedAt = sys->now();
    playback_.length = clip_->length;
    playback_.loop = loop;
    if (sys->backend()) sys->backend()->play(playback_.voice, *clip_, loop, volume_, mute_);
    sys->record(*this, clip_.get(), AudioEventKind::Play, volume_);
}

void AudioSource::playOneShot(const AudioClipRef& c, float volumeScale) {
    auto* sys = system();
    if (!sys || !c) return;
    double t = sys->now();
    // Forget finished one-shots; those of unknown length are kept only up to a bound.
    std::erase_if(playback_.oneShots, [t](const OneShot& o) { return o.endsAt > 0 && o.endsAt <= t; });
    // Dropping the oldest entry only forgets it: the sound is not stopped, but volume changes and
    // stops no longer reach it.
    if (playback_.oneShots.size() >= 32) playback_.oneShots.erase(playback_.oneShots.begin());
    // An end of 0 stands for an unknown length. A clip of 0.5 seconds started at 10 ends at 10.5
    // and is forgotten by the first one-shot from then on.
    OneShot o{sys->nextVoice(), volumeScale, c->length > 0 ? t + c->length : 0};
    playback_.oneShots.push_back(o);
    if (sys->backend()) sys->backend()->playOneShot(o.voice, *c, volume_ * volumeScale, mute_);
    sys->record(*this, c.get(), AudioEventKind::OneShot, volume_ * volumeScale);
}

// The backend's answer wins if it has one. Otherwise a looping sound or one of unknown length
// counts as playing until it is stopped.
bool AudioSource::isPlaying() const {
    if (!playback_.voice) return false;
    auto* sys = system();
    if (!sys) return false;
    if (sys->backend())
        if (auto p = sys->backend()->isPlaying(playback_.voice)) return *p;
    if (playback_.loop || playback_.length <= 0) return true;
    return sys->now() - playback_.startedAt < playback_.length;
}

void AudioSource::stopVoices(bool record) {
    auto* sys = system();
    double t = sys ? sys->now() : 0;
    // Worked out before the voices are cleared. A second call then finds nothing sounding, so
    // disabling and then destroying a source records one stop, not two.
    bool sounding =
        isPlaying() || std::any_of(playback_.oneShots.begin(), playback_.oneShots.end(),
                                   [t](const OneShot& o) { return o.endsAt <= 0 || o.endsAt > t; });
    if (sys && sys->backend()) {
        if (playback_.voice) sys->backend()->stop(playback_.voice);
        for (auto& o : playback_.oneShots) sys->backend()->stop(o.voice);
    }
    playback_.voice = 0;
    playback_.oneShots.clear();
    if (sys && record && sounding) sys->record(*this, clip_.get(), AudioEventKind::Stop, volume_);
}

void AudioSource::stop() {
    stopVoices(true);
}

void AudioSource::OnEnable() {
    // Runs on each enable, so a source that is disabled and enabled again starts its clip anew.
    if (playOnAwake && clip_) play();
}

void AudioSource::OnDisable() {
    stopVoices(true);
}
void AudioSource::OnDestroy() {
    stopVoices(true);
}

// ---------------------------------------------------------------- loading

// Loading assigns the clip before anything can play, so it goes straight into the field.
void AudioSource::references(RefTable& t) {
    t.ref("clip", clip_);
}

void registerAudioComponents(ComponentRegistry& r) {
    r.add<AudioSource>([](Component& c, const json& j, LoadContext&) {
        auto& s = static_cast<AudioSource&>(c);
        s.loop = jsonValue(j, "loop", s.loop);
        // Mute and volume go through the setters, which clamps a loaded volume to 0..1. The clip
        // is not read here but through references().
        s.setMute(jsonValue(j, "mute", s.mute()));
        s.setVolume(jsonValue(j, "volume", s.volume()));
        s.playOnAwake = jsonValue(j, "playOnAwake", s.playOnAwake);
    });
}

}  // namespace velmora
