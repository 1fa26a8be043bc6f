/*
 * Plays engine voices on SDL_mixer channels. play() and playOneShot() both go through start(),
 * which fetches the cached chunk, takes a free channel and records the pairing in channels_ (voice
 * to channel) and owners_ (channel to voice). Channels are reused once a sound ends, so later
 * calls look a voice up through channelOf(), which trusts a pairing when both tables agree.
 */
#include "backend/sdl/mixer_audio.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>

#include "platform/log.h"

namespace velmora::sdl {

namespace {
constexpr int kChannels = 32;
// Mute wins over volume; 0.5 gives 64 of SDL_mixer's 128.
int mixVolume(float volume, bool mute) {
    return mute ? 0 : static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}
}  // namespace

std::unique_ptr<MixerBackend> MixerBackend::open(std::string* why) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (why) *why = std::string("no audio: ") + SDL_GetError();
        return nullptr;
    }
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        if (why) *why = std::string("no audio device: ") + Mix_GetError();
        // Undoes the earlier steps in reverse, since no object exists yet whose destructor would.
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    std::unique_ptr<MixerBackend> b(new MixerBackend());
    Uint16 format = 0;
    int channels = 2;
    // The device's actual format is what clipLength() must divide by; 16-bit stereo gives 2 * 2 =
    // 4 bytes per frame.
    if (Mix_QuerySpec(&b->frequency_, &format, &channels))
        b->bytesPerFrame_ = std::max(1, channels * static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8));
    // Sized by what the mixer really allocated; 0 marks a channel without an owner.
    b->owners_.assign(static_cast<std::size_t>(Mix_AllocateChannels(kChannels)), 0);
    return b;
}

MixerBackend::~MixerBackend() {
    // Playback stops before the chunks it reads are freed, and the chunks go before the device
    // closes.
    Mix_HaltChannel(-1);
    for (auto& [path, c] : chunks_)
        if (c) Mix_FreeChunk(c);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* MixerBackend::chunk(const std::string& path) {
    if (path.empty()) return nullptr;
    auto it = chunks_.find(path);
    if (it != chunks_.end()) return it->second;
    Mix_Chunk* c = Mix_LoadWAV(path.c_str());
    if (!c) log::warn("audio: cannot load " + path + ": " + Mix_GetError());
    chunks_.emplace(path, c);  // failures too: reported once
    return c;
}

// If voice 7 ended on channel 3 and voice 9 now plays there, channels_ still sends 7 to 3 but
// owners_[3] is 9, so 7 gets -1 and cannot stop or change the newer sound.
int MixerBackend::channelOf(VoiceId voice) const {
    auto it = channels_.find(voice);
    if (it == channels_.end()) return -1;
    int ch = it->second;
    return ch >= 0 && static_cast<std::size_t>(ch) < owners_.size() &&
                   owners_[static_cast<std::size_t>(ch)] == voice
               ? ch
               : -1;
}

void MixerBackend::start(VoiceId voice, const AudioClip& clip, int loops, float volume, bool mute) {
    Mix_Chunk* c = chunk(clip.path);
    if (!c) return;
    int ch = Mix_PlayChannel(-1, c, loops);
    if (ch < 0) {
        // Every channel busy: grow the pool once rather than drop the sound.
        owners_.resize(static_cast<std::size_t>(Mix_AllocateChannels(static_cast<int>(owners_.size()) * 2)),
                       0);
        ch = Mix_PlayChannel(-1, c, loops);
        if (ch < 0) return;
    }
    // A channel keeps the volume of its previous sound, so it is set on every start.
    Mix_Volume(ch, mixVolume(volume, mute));
    owners_[static_cast<std::size_t>(ch)] = voice;
    channels_[voice] = ch;
}

void MixerBackend::play(VoiceId voice, const AudioClip& clip, bool loop, float volume, bool mute) {
    start(voice, clip, loop ? -1 : 0, volume, mute);
}

void MixerBackend::playOneShot(VoiceId voice, const AudioClip& clip, float volume, bool mute) {
    start(voice, clip, 0, volume, mute);
}

void MixerBackend::stop(VoiceId voice) {
    int ch = channelOf(voice);
    if (ch >= 0) {
        Mix_HaltChannel(ch);
        owners_[static_cast<std::size_t>(ch)] = 0;
    }
    // With the entry gone, isPlaying() answers nullopt for this voice rather than false.
    channels_.erase(voice);
}

void MixerBackend::setVolume(VoiceId voice, float volume, bool mute) {
    int ch = channelOf(voice);
    if (ch >= 0) Mix_Volume(ch, mixVolume(volume, mute));
}

std::optional<bool> MixerBackend::isPlaying(VoiceId voice) const {
    if (!channels_.count(voice)) return std::nullopt;  // never started here: the clip length decides
    int ch = channelOf(voice);
    return ch >= 0 && Mix_Playing(ch) != 0;
}

float MixerBackend::clipLength(const std::string& path) {
    Mix_Chunk* c = chunk(path);
    if (!c || frequency_ <= 0) return 0;
    // alen counts bytes in the device's format: 176400 / 4 / 44100 is one second.
    return static_cast<float>(c->alen) / static_cast<float>(bytesPerFrame_) / static_cast<float>(frequency_);
}

}  // namespace velmora::sdl
