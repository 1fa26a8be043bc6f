// The sound and music switches: stored, applied at start-up, muting their players at once.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "state/global_var_define.h"
#include "support/game_fixture.h"
#include "ui/audio_manager.h"

namespace velmora::test {
namespace {

using GVD = GlobalVarDefine;

// Reads the instance anew on every call instead of keeping a reference: the restart tests build a
// second Game, and the checks after it must see that game's manager.
AudioManager& am() {
    EXPECT_NE(AudioManager::instance, nullptr);
    return *AudioManager::instance;
}

// An empty list answers false for either look, because all_of over nothing is true and would let a
// screen without buttons pass. A null handle fails both ways too.
bool allActive(const std::vector<ObjectHandle>& objs, bool active) {
    return !objs.empty() && std::all_of(objs.begin(), objs.end(), [active](const ObjectHandle& o) {
        return o && o->activeSelf() == active;
    });
}

// The player's cup body dropped into the frame, through the input layer: the drop sound plays.
void dropAPiece(Game& g) {
    g.loadTemplateAs("Prefabs/samples/cup", 1, 5);
    g.frames(1);
    GameObject* body = g.object("cupBody");
    // ASSERT_NE returns from this helper only, and the calling test runs on. The callers therefore
    // assert the number of drop events themselves.
    ASSERT_NE(body, nullptr);
    // Cleared after the load, so that only sounds from the drag onwards are left to count.
    g.e().audio().clearEvents();
    g.dragTouch(1, g.screenOf(body), g.screenOf(Vec2{-3.0f, 0.0f}));
    g.frames(5);
}

// Hands back copies in the order they were recorded, so the result stays valid when the event list
// is cleared or grows.
std::vector<AudioEvent> effects(Game& g, const std::string& clip) {
    std::vector<AudioEvent> out;
    for (const auto& e : g.e().audio().events())
        if (e.clip == clip) out.push_back(e);
    return out;
}

TEST(AudioSwitches, AFreshInstallStoresBothOnPlaysTheMusicAndShowsTheOnLooks) {
    Game g;
    // The fallback of -1 tells a stored 1 from a key that was never written.
    EXPECT_EQ(g.prefs().getInt(GVD::IS_SOUND_KEY, -1), 1);
    EXPECT_EQ(g.prefs().getInt(GVD::IS_MUSIC_KEY, -1), 1);
    ASSERT_TRUE(am().musicSource);
    EXPECT_TRUE(am().musicSource->isPlaying());
    EXPECT_FALSE(am().musicSource->mute());
    EXPECT_FALSE(am().soundSource->mute());
    EXPECT_TRUE(allActive(am().btnsSound, true));
    EXPECT_TRUE(allActive(am().btnsSoundOff, false));
    EXPECT_TRUE(allActive(am().btnsMusic, true));
    EXPECT_TRUE(allActive(am().btnsMusicOff, false));

    dropAPiece(g);
    auto drops = effects(g, "drop");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_FALSE(drops[0].mute);
}

TEST(AudioSwitches, SwitchesMuteAtOnceAndSurviveARestart) {
    // Declared before the games, so the folder outlives both of them. Sharing it is what carries
    // the stored switches from the first game to the second.
    TempDir dir;
    GameOptions o;
    o.dataDir = dir.str();
    {
        // The inner scope destroys this game before the next one is built on the same folder,
        // which stands for the restart.
        Game g(o);
        // The checks follow with no frame in between: the switch has to reach the player within
        // the call.
        am().SaveMusicState(0);
        EXPECT_TRUE(am().musicSource->mute());
        EXPECT_TRUE(am().musicSource->isPlaying()) << "muting silences the music without stopping it";
        EXPECT_EQ(g.prefs().getInt(GVD::IS_MUSIC_KEY), 0);
        am().SaveSoundState(0);
        EXPECT_TRUE(am().soundSource->mute());
        for (auto& s : am().otherSoundSources) EXPECT_TRUE(s && s->mute());
        g.frames(1);
    }
    Game g(o);
    EXPECT_EQ(am().isSound, 0);
    EXPECT_EQ(am().isMusic, 0);
    EXPECT_TRUE(am().musicSource->mute());
    EXPECT_TRUE(am().soundSource->mute());
    EXPECT_TRUE(allActive(am().btnsSound, false));
    EXPECT_TRUE(allActive(am().btnsSoundOff, true));
    EXPECT_TRUE(allActive(am().btnsMusic, false));
    EXPECT_TRUE(allActive(am().btnsMusicOff, true));
    // No effect is heard: the drop sound is recorded muted.
    dropAPiece(g);
    // A muted effect is still played and recorded, so the count stays 1 and only its mute flag
    // tells that nothing is heard.
    auto drops = effects(g, "drop");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_TRUE(drops[0].mute);
    // Music that plays later (a level's own) stays muted too.
    for (const auto& e : g.e().audio().events())
        if (e.source == am().musicSource->gameObject()->path()) EXPECT_TRUE(e.mute) << e.clip;
}

TEST(AudioSwitches, MusicSwitchedOnStartsAStoppedPlayerAndAnyValueButOneIsOff) {
    TempDir dir;
    GameOptions o;
    o.dataDir = dir.str();
    {
        Game g(o);
        // Written straight to the preferences, past the Save methods, so that the next start meets
        // a value that is neither 0 nor 1.
        g.prefs().setInt(GVD::IS_SOUND_KEY, 2);
        g.prefs().setInt(GVD::IS_MUSIC_KEY, 2);
        g.frames(1);
    }
    Game g(o);
    EXPECT_TRUE(am().soundSource->mute());
    EXPECT_TRUE(am().musicSource->mute());
    // Stopped first, because a muted player is still playing, and switching the music on would
    // then show no more than the unmuting.
    am().musicSource->stop();
    ASSERT_FALSE(am().musicSource->isPlaying());
    g.e().audio().clearEvents();
    am().SaveMusicState(1);
    EXPECT_FALSE(am().musicSource->mute());
    EXPECT_TRUE(am().musicSource->isPlaying());
    const auto& ev = g.e().audio().events();
    // One event only: the start of the music. It is recorded unmuted, so the mute has to be lifted
    // before the player starts.
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, AudioEventKind::Play);
    EXPECT_FALSE(ev[0].mute);
}

}  // namespace
}  // namespace velmora::test
