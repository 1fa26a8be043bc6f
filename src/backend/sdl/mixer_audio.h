// The engine's sound on SDL_mixer: each voice the engine starts plays on a mixer channel, a
// looping voice (music) on a channel that loops. Clips are decoded once per file and kept.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <SDL_mixer.h>

#include "platform/audio.h"

namespace velmora::sdl {

class MixerBackend : public AudioBackend {
public:
    // Opens the default audio device. Null (with the reason in *why) when there is none, as on
    // build machines: the engine then only records its sounds, and the game runs the same.
    static std::unique_ptr<MixerBackend> open(std::string* why = nullptr);
    ~MixerBackend() override;

    void play(VoiceId voice, const AudioClip& clip, bool loop, float volume, bool mute) override;
    void playOneShot(VoiceId voice, const AudioClip& clip, float volume, bool mute) override;
    void stop(VoiceId voice) override;
    void setVolume(VoiceId voice, float volume, bool mute) override;
    std::optional<bool> isPlaying(VoiceId voice) const override;
    float clipLength(const std::string& path) override;

private:
    MixerBackend() = default;
    Mix_Chunk* chunk(const std::string& path);
    void start(VoiceId voice, const AudioClip& clip, int loops, float volume, bool mute);
    int channelOf(VoiceId voice) const;  // -1 when the voice no longer owns a channel

    std::unordered_map<std::string, Mix_Chunk*> chunks_;
    std::unordered_map<VoiceId, int> channels_;
    std::vector<VoiceId> owners_;  // by channel
    int frequency_ = 44100;
    int bytesPerFrame_ = 4;
};

}  // namespace velmora::sdl
