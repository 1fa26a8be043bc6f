/*
 * Checks how audio sources behave without a sound device, by reading back what the audio system
 * records or tells its backend. The fixture writes a small content folder, starts an engine on it
 * and hands out sources attached to scene objects. Most checks turn the event log into text lines
 * and compare the whole list, so an extra, missing or reordered event fails. One test installs a
 * recording backend instead, which shows the voice numbers and volumes a mixer would receive. Time
 * moves through the engine's advance, so clip lengths are tested without waiting.
 */
#include "platform/audio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/resources.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A mono 8-bit wav of the given length at 8000 Hz.
void writeWav(const fs::path& file, float seconds) {
    // Writes the low byte first, the order wav headers use: 4036 is 0x0FC4, so four bytes come out
    // as C4 0F 00 00.
    auto le = [](std::ofstream& o, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) o.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    // One byte per sample at 8000 samples a second, so half a second takes 4000 bytes.
    std::uint32_t data = static_cast<std::uint32_t>(8000 * seconds);
    std::ofstream o(file, std::ios::binary);
    o << "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36, plus the samples. For 4000 samples that is 4036.
    le(o, 36 + data, 4);
    o << "WAVEfmt ";
    le(o, 16, 4);
    le(o, 1, 2);     // PCM
    le(o, 1, 2);     // mono
    le(o, 8000, 4);  // sample rate
    le(o, 8000, 4);  // byte rate
    le(o, 1, 2);     // block align
    le(o, 8, 2);     // bits
    o << "data";
    le(o, data, 4);
    // Samples of 8 bits are unsigned, so 128 is the middle level and the clip is silent.
    for (std::uint32_t i = 0; i < data; ++i) o.put(static_cast<char>(128));
}

// Records what a mixer would be told.
class FakeBackend : public AudioBackend {
  public:
    std::vector<std::string>* log;
    explicit FakeBackend(std::vector<std::string>* l) : log(l) {}
    void play(VoiceId v, const AudioClip& c, bool loop, float vol, bool mute) override {
        log->push_back(line("play", v, c.name, vol, mute) + (loop ? " loop" : ""));
    }
    void playOneShot(VoiceId v, const AudioClip& c, float vol, bool mute) override {
        log->push_back(line("oneShot", v, c.name, vol, mute));
    }
    void stop(VoiceId v) override { log->push_back("stop " + std::to_string(v)); }
    void setVolume(VoiceId v, float vol, bool mute) override {
        log->push_back(line("volume", v, "", vol, mute));
    }
    static std::string line(const char* what, VoiceId v, const std::string& clip, float vol, bool mute) {
        char buf[96];
        // The cast makes the id match %llu whatever integer type VoiceId is. snprintf cuts a line
        // that would overrun the buffer.
        std::snprintf(buf, sizeof buf, "%s %llu%s%s %.2f%s", what, static_cast<unsigned long long>(v),
                      clip.empty() ? "" : " ", clip.c_str(), vol, mute ? " muted" : "");
        return buf;
    }
};

// Owns the content folder and the engine reading it. The files are written before the engine is
// made.
class AudioTest : public ::testing::Test {
  public:
    AudioTest() {
        // The process id keeps test programs running at the same time out of each other's folder.
        content_ = fs::temp_directory_path() / ("velmora-audio-" + std::to_string(::getpid()));
        fs::create_directories(content_ / "Sounds" / "music");
        writeWav(content_ / "Sounds" / "click.wav", 0.5f);
        // A json record stands in for the sound itself: it names a path below Sounds and a length,
        // and no bgm.ogg is written.
        std::ofstream(content_ / "Sounds" / "bgm.json") << R"({"path": "music/bgm.ogg", "length": 3})";
        EngineConfig c;
        c.contentDir = content_.string();
        engine_ = std::make_unique<Engine>(c);
    }
    ~AudioTest() override {
        // The engine goes first, while the folder it was given still exists.
        engine_.reset();
        fs::remove_all(content_);
    }
    Engine& engine() { return *engine_; }
    AudioSystem& audio() { return engine_->audio(); }
    AudioSource* source(const std::string& name, GameObject* parent = nullptr) {
        return engine().scene().create(name, parent)->addComponent<AudioSource>();
    }
    std::vector<std::string> eventLines() {
        std::vector<std::string> out;
        for (auto& e : audio().events()) {
            // Indexed by the enum's value, so these names must stay in the order of
            // AudioEventKind.
            static const char* kinds[] = {"Play", "Stop", "OneShot"};
            char buf[160];
            std::snprintf(buf, sizeof buf, "%s %s %s %.2f%s", kinds[static_cast<int>(e.kind)],
                          e.source.c_str(), e.clip.c_str(), e.volume, e.mute ? " muted" : "");
            out.push_back(buf);
        }
        return out;
    }

  private:
    fs::path content_;
    std::unique_ptr<Engine> engine_;
};

TEST_F(AudioTest, ClipRecordsComeFromContent) {
    auto click = audio().clip("click");
    EXPECT_EQ(click->name, "click");
    EXPECT_NEAR(click->length, 0.5f, 1e-4f);
    EXPECT_TRUE(click->path.ends_with("Sounds/click.wav"));
    EXPECT_EQ(audio().clip("click"), click);  // cached

    auto bgm = audio().clip("bgm");
    EXPECT_TRUE(bgm->path.ends_with("Sounds/music/bgm.ogg"));
    EXPECT_EQ(bgm->length, 3);

    auto missing = audio().clip("nothing");  // still a record: the game runs without the files
    EXPECT_EQ(missing->name, "nothing");
    EXPECT_TRUE(missing->path.empty());
    EXPECT_EQ(missing->length, 0);
}

TEST_F(AudioTest, EveryPlayStopAndOneShotIsRecorded) {
    GameObject* root = engine().scene().create("Audio");
    AudioSource* music = source("Music", root);
    AudioSource* sound = source("Sound", root);
    music->setClip(audio().clip("bgm"));
    music->loop = true;
    music->setVolume(0.8f);

    music->play();
    music->setMute(true);  // muting does not stop it
    EXPECT_TRUE(music->isPlaying());
    sound->setVolume(0.5f);
    // The recorded volume is the source's times the call's: 0.5 × 0.5 gives 0.25.
    sound->playOneShot(audio().clip("click"), 0.5f);
    sound->playOneShot(nullptr);       // nothing
    EXPECT_FALSE(sound->isPlaying());  // one-shots are not the source's clip
    music->stop();
    music->stop();  // already stopped: nothing more to record
    sound->play();  // no clip: nothing

    // Lines carry the object's path and the state at that moment, so the Stop says muted although
    // the Play did not.
    EXPECT_EQ(eventLines(),
              (std::vector<std::string>{"Play Audio/Music bgm 0.80", "OneShot Audio/Sound click 0.25",
                                        "Stop Audio/Music bgm 0.80 muted"}));
    audio().clearEvents();
    EXPECT_TRUE(audio().events().empty());
}

TEST_F(AudioTest, PlayingFollowsTheClipLengthInRealTime) {
    AudioSource* s = source("Sound");
    s->setClip(audio().clip("click"));  // 0.5 s
    engine().setTimeScale(0);           // a paused game does not pause sound
    s->play();
    engine().advance(0.4);
    EXPECT_TRUE(s->isPlaying());
    // 0.6 s have now passed, beyond the 0.5 s clip.
    engine().advance(0.2);
    EXPECT_FALSE(s->isPlaying());

    s->loop = true;
    s->play();
    engine().advance(2);
    EXPECT_TRUE(s->isPlaying());

    s->setClip(audio().clip("nothing"));  // a new clip stops the old one
    EXPECT_FALSE(s->isPlaying());
    s->play();  // unknown length: plays until stopped
    engine().advance(10);
    EXPECT_TRUE(s->isPlaying());
    ASSERT_GE(audio().events().size(), 2u);
    // The last event is the Play of "nothing"; the one before it is the Stop caused by changing
    // the clip.
    auto& stopped = audio().events()[audio().events().size() - 2];
    EXPECT_EQ(stopped.kind, AudioEventKind::Stop);
    EXPECT_EQ(stopped.clip, "click");
}

TEST_F(AudioTest, BackendHearsVoicesAndLiveVolumeChanges) {
    std::vector<std::string> calls;
    audio().setBackend(std::make_unique<FakeBackend>(&calls));
    AudioSource* s = source("Music");
    s->setClip(audio().clip("bgm"));
    s->loop = true;
    s->play();
    s->playOneShot(audio().clip("click"), 0.5f);
    s->setVolume(0.6f);
    s->setMute(true);
    s->stop();
    // The one-shot has a voice of its own and keeps its 0.5 factor, so setting the source to 0.6
    // sends 0.60 to voice 1 and 0.5 × 0.6 = 0.30 to voice 2. Muting leaves the volumes as they
    // are, and stop ends both voices.
    EXPECT_EQ(calls, (std::vector<std::string>{"play 1 bgm 1.00 loop", "oneShot 2 click 0.50",
                                               "volume 1 0.60", "volume 2 0.30", "volume 1 0.60 muted",
                                               "volume 2 0.30 muted", "stop 1", "stop 2"}));
    calls.clear();
    s->setVolume(0.2f);  // nothing playing: nothing to tell
    EXPECT_TRUE(calls.empty());
}

TEST_F(AudioTest, ContentSourcesPlayOnEnableAndStopWhenDisabledOrDestroyed) {
    auto tree = engine().resources().build(nlohmann::json::parse(R"({
        "name": "Jingle",
        "components": [{"type": "AudioSource", "clip": "click", "loop": true, "volume": 0.3, "mute": true}]
    })"));
    auto* tmpl = tree->getComponent<AudioSource>();
    ASSERT_TRUE(tmpl->clip());
    EXPECT_TRUE(tmpl->loop);
    EXPECT_TRUE(tmpl->playOnAwake);
    EXPECT_TRUE(audio().events().empty());  // a template stays silent
    // An explicit play on a template is ignored too.
    tmpl->play();
    EXPECT_TRUE(audio().events().empty());

    GameObject* o = engine().scene().instantiate(*tree);
    auto* s = o->getComponent<AudioSource>();
    EXPECT_TRUE(s->isPlaying());
    o->setActive(false);
    EXPECT_FALSE(s->isPlaying());
    o->setActive(true);
    engine().scene().destroy(o);
    // The frame lets the destruction finish before the events are read.
    engine().frame();
    // Two rounds: enabled and disabled, then enabled again and destroyed while playing.
    EXPECT_EQ(eventLines(),
              (std::vector<std::string>{"Play Jingle click 0.30 muted", "Stop Jingle click 0.30 muted",
                                        "Play Jingle click 0.30 muted", "Stop Jingle click 0.30 muted"}));
}

}  // namespace
}  // namespace velmora
