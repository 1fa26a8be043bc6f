// The sound and music switches: each mutes its player and is stored, so it survives restarts.
#pragma once

#include <vector>

#include "platform/object.h"

namespace velmora {

class AudioSource;
class ComponentRegistry;
class UiActions;

class AudioManager : public ComponentOf<AudioManager> {
public:
    static constexpr const char* kTypeName = "AudioManager";
    static AudioManager* instance;

    Ref<AudioSource> soundSource;  // effects
    Ref<AudioSource> musicSource;  // background music
    // Effect players of single screens (the chapter strip's tick): the sound switch mutes them
    // as it mutes soundSource, so switching sound off silences every effect.
    std::vector<Ref<AudioSource>> otherSoundSources;
    std::vector<ObjectHandle> btnsSound, btnsSoundOff;
    std::vector<ObjectHandle> btnsMusic, btnsMusicOff;
    int isSound = 1;
    int isMusic = 1;

    void Awake() override;
    void OnDestroy() override;

    // Reads both switches (writing 1 for an absent one), applies them, shows their looks.
    void InitializeAudioState();
    void UpdateStateAudio();
    void InitializeButtonState();
    // The switches (bound in the scene with 1 or 0).
    void SaveSoundState(int state);
    void SaveMusicState(int state);

    void references(RefTable& t) override;
};

void registerAudioManagerComponents(ComponentRegistry& r);
// On any object: "SaveSoundState" / "SaveMusicState" (arg: 1 or 0).
void registerAudioManagerActions(UiActions& a);

}  // namespace velmora
