/*
 * Keeps two on/off switches, sound and music, in step with the stored preferences, the mute state
 * of the players and the objects that show each switch. Awake claims the shared instance and loads
 * both values; from then on a bound action finds the instance, stores the new value and reapplies
 * the muting. The fields isSound and isMusic are what the muting and the button display read, so
 * they are set before either runs.
 */
#include "ui/audio_manager.h"

#include <nlohmann/json.hpp>

#include "platform/audio.h"
#include "platform/bound_actions.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "state/global_var_define.h"

namespace velmora {

AudioManager* AudioManager::instance = nullptr;

void AudioManager::Awake() {
    if (!instance)
        instance = this;
    else if (instance != this)
        engine().scene().destroy(gameObject());
    InitializeAudioState();
}

void AudioManager::OnDestroy() {
    // A duplicate destroyed by Awake also ends up here, and the check keeps it from clearing the
    // pointer to the manager that stays.
    if (instance == this) instance = nullptr;
}

void AudioManager::InitializeAudioState() {
    PrefStore& prefs = engine().prefs();
    auto read = [&prefs](const char* key, int& field) {
        if (prefs.hasKey(key)) {
            field = prefs.getInt(key);
        } else {
            field = 1;
            prefs.setInt(key, 1);
        }
    };
    read(GlobalVarDefine::IS_SOUND_KEY, isSound);
    read(GlobalVarDefine::IS_MUSIC_KEY, isMusic);
    // Both fields must be read by now, since the two calls work from the fields and not from the
    // preferences.
    UpdateStateAudio();
    InitializeButtonState();
}

void AudioManager::UpdateStateAudio() {
    // Exactly 1 means on; a stored 0, 2 or -1 all mute.
    const bool soundOff = isSound != 1;
    if (soundSource) soundSource->setMute(soundOff);
    for (auto& s : otherSoundSources)
        if (s) s->setMute(soundOff);
    // This return comes after the effect players, so a scene without a music player still gets its
    // effects muted.
    if (!musicSource) return;
    if (isMusic != 1) {
        musicSource->setMute(true);
    } else {
        musicSource->setMute(false);
        // A change of the sound switch passes through here too, so play() is kept for a track that
        // is not already running.
        if (!musicSource->isPlaying()) musicSource->play();
    }
}

void AudioManager::InitializeButtonState() {
    auto show = [](std::vector<ObjectHandle>& objs, bool on) {
        for (auto& o : objs) setActive(o.get(), on);
    };
    // Each switch has two groups with opposite visibility: isSound 0 hides btnsSound and shows
    // btnsSoundOff.
    show(btnsSound, isSound == 1);
    show(btnsSoundOff, isSound != 1);
    show(btnsMusic, isMusic == 1);
    show(btnsMusicOff, isMusic != 1);
}

void AudioManager::SaveSoundState(int state) {
    engine().prefs().setInt(GlobalVarDefine::IS_SOUND_KEY, state);
    isSound = state;
    UpdateStateAudio();
}

void AudioManager::SaveMusicState(int state) {
    engine().prefs().setInt(GlobalVarDefine::IS_MUSIC_KEY, state);
    isMusic = state;
    UpdateStateAudio();
}

void AudioManager::references(RefTable& t) {
    t.ref("soundSource", soundSource);
    t.ref("musicSource", musicSource);
    t.ref("otherSoundSources", otherSoundSources);
    t.ref("btnsSound", btnsSound);
    t.ref("btnsSoundOff", btnsSoundOff);
    t.ref("btnsMusic", btnsMusic);
    t.ref("btnsMusicOff", btnsMusicOff);
}

void registerAudioManagerComponents(ComponentRegistry& r) {
    // Nothing is read from the content here: the players and buttons arrive through references(),
    // the switch values from the preferences.
    r.add<AudioManager>([](Component&, const nlohmann::json&, LoadContext&) {});
}

void registerAudioManagerActions(UiActions& a) {
    // The scene gives 1 or 0; anything else is stored as off.
    auto state = [](const nlohmann::json& arg) { return arg.is_number_integer() ? arg.get<int>() : 0; };
    // On any object: the switches sit on screens of their own scene files.
    bound::onInstance<AudioManager>(
        a, "SaveSoundState",
        [state](AudioManager& m, GameObject&, const nlohmann::json& arg) { m.SaveSoundState(state(arg)); });
    bound::onInstance<AudioManager>(
        a, "SaveMusicState",
        [state](AudioManager& m, GameObject&, const nlohmann::json& arg) { m.SaveMusicState(state(arg)); });
}

}  // namespace velmora
