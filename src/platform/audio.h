// Sound: clip records, the AudioSource component and the system that plays and records them.
//
// Without a backend nothing is heard: every play, stop and one-shot is recorded as an event,
// which headless runs and tests read back. A backend (the app's mixer) is told about every
// voice and every volume or mute change of a playing source.
//
// Clips come from content "Sounds/NAME": either a record NAME.json ({"path": "file relative to
// the record", "length": seconds}) or the sound file itself (NAME.ogg, NAME.wav, NAME.mp3; the
// length of a wav file is read from its header). A clip whose length is unknown (0) plays
// until it is stopped, as far as isPlaying() can tell without a backend.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/object.h"

namespace velmora {

class AudioSystem;
class Engine;
class Resources;
class LoadContext;

struct AudioClip {
    std::string name;  // as asked for, e.g. "click" or "ui/click"
    std::string path;  // absolute file path for a backend; empty when no file was found
    float length = 0;  // seconds; 0 when unknown
};
using AudioClipRef = std::shared_ptr<const AudioClip>;

// The clip record for a name. Never null: a missing file gives a record without a path (and a
// warning), so games still run and record their sounds without the sound files. A name or a
// record path leading outside the content folder, or a broken record, gives a record without a
// path and a logged error.
AudioClipRef loadAudioClip(const Resources& res, const std::string& name);
// A clip reference in a content file (its name); null for JSON null or empty text. Anything but
// text, or a name leading outside the content folder, throws the JSON library's error.
AudioClipRef jsonAudioClip(const nlohmann::json& j, const LoadContext& ctx);

using VoiceId = std::uint64_t;

// What the app's mixer implements. Volumes given here already include the source's volume
// (and a one-shot's scale); a muted voice keeps playing silently.
class AudioBackend {
  public:
    virtual ~AudioBackend() = default;
    virtual void play(VoiceId voice, const AudioClip& clip, bool loop, float volume, bool mute) = 0;
    virtual void playOneShot(VoiceId voice, const AudioClip& clip, float volume, bool mute) = 0;
    virtual void stop(VoiceId voice) = 0;
    virtual void setVolume(VoiceId voice, float volume, bool mute) = 0;
    // Whether the voice still sounds; nullopt lets the clip length decide.
    virtual std::optional<bool> isPlaying(VoiceId) const { return std::nullopt; }
    // Length of a sound file in seconds, 0 when unknown; asked when a clip record has none.
    virtual float clipLength(const std::string& /*path*/) { return 0; }
};

enum class AudioEventKind { Play, Stop, OneShot };

struct AudioEvent {
    double time = 0;  // real time since start (audio ignores the time scale)
    std::uint64_t frame = 0;
    std::string source;  // object path of the source
    std::string clip;    // clip name (for a stop: the source's clip, if any)
    AudioEventKind kind = AudioEventKind::Play;
    float volume = 1;  // source volume, times the scale for a one-shot
    bool mute = false;
};

class AudioSource : public ComponentOf<AudioSource> {
  public:
    static constexpr const char* kTypeName = "AudioSource";

    bool loop = false;        // read by play()
    bool playOnAwake = true;  // plays the clip each time the source becomes enabled

    const AudioClipRef& clip() const { return clip_; }
    // A new clip stops the one playing.
    void setClip(AudioClipRef c);
    bool mute() const { return mute_; }
    void setMute(bool m);
    float volume() const { return volume_; }
    void setVolume(float v);  // clamped to [0, 1]

    // Starts the clip from its beginning (restarts it when playing). Nothing without a clip.
    void play();
    // Stops the clip and every one-shot of this source.
    void stop();
    // Plays a clip once over whatever plays, at volume x volumeScale; it does not count for
    // isPlaying().
    void playOneShot(const AudioClipRef& c, float volumeScale = 1);
    // The clip started by play() still sounds (muted counts as playing).
    bool isPlaying() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void references(RefTable& t) override;

  private:
    struct OneShot {
        VoiceId voice;
        float scale;
        double endsAt;  // 0: unknown
    };
    // Voices belong to the source in the scene; a copy starts silent.
    struct Playback {
        VoiceId voice = 0;
        double startedAt = 0;
        float length = 0;
        bool loop = false;
        std::vector<OneShot> oneShots;
        Playback() = default;
        Playback(const Playback&) {}
        Playback& operator=(const Playback&) { return *this; }
    };
    AudioSystem* system() const;
    void stopVoices(bool record);
    void applyVolume();

    AudioClipRef clip_;
    bool mute_ = false;
    float volume_ = 1;
    Playback playback_;
};

class AudioSystem {
  public:
    explicit AudioSystem(Engine& e);
    ~AudioSystem();

    // Cached clip record by name (see loadAudioClip); a backend fills in unknown lengths.
    AudioClipRef clip(const std::string& name);

    void setBackend(std::unique_ptr<AudioBackend> b) { backend_ = std::move(b); }
    AudioBackend* backend() const { return backend_.get(); }

    const std::vector<AudioEvent>& events() const { return events_; }
    void clearEvents() { events_.clear(); }

    // Real time as audio sees it.
    double now() const;
    Engine& engine() const { return engine_; }

  private:
    friend class AudioSource;
    VoiceId nextVoice() { return ++lastVoice_; }
    void record(const AudioSource& s, const AudioClip* clip, AudioEventKind kind, float volume);

    Engine& engine_;
    std::unique_ptr<AudioBackend> backend_;
    std::unordered_map<std::string, AudioClipRef> clips_;
    std::vector<AudioEvent> events_;
    VoiceId lastVoice_ = 0;
};

}  // namespace velmora
