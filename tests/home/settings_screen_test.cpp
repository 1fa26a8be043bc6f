// The settings screen, reached from the chapter screen and worked by taps through the UI: the
// language picker, the sound and music switches, full screen, restoring purchases, privacy.
#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "flow/game_init.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/links.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "services/service_links.h"
#include "state/global_var_define.h"
#include "support/game_fixture.h"
#include "ui/audio_manager.h"
#include "ui/localization_manager.h"

namespace velmora::test {
namespace {

using GVD = GlobalVarDefine;
// The trailing slash lets a test add a child's name directly, as in kCard + "BtnClose".
const std::string kCard = "Main/Canvas/PanelSettings/Card/";

// Whether the content folder holds a text table for this code. A language without one can still be
// picked, so the language test expects different results depending on the answer.
bool hasTable(const std::string& code) {
    return std::filesystem::exists(std::string(VELMORA_CONTENT_DIR) + "/Language/" + code + ".txt");
}

// Starts a game, presses Play and opens the settings through the gear, so a test begins with the
// screen already up. The helpers find objects by full scene path, and tap works through touch
// input rather than by calling a button's handler.
struct Settings {
    explicit Settings(GameOptions o = {}) : g(std::move(o)) {
        // A returning player: Play opens the chapter screen.
        g.prefs().setInt(GVD::IS_SAVE_CHAPTER_KEY, 0);
        GameInit::instance->Play();
        g.frames(2);
        tap("Main/Canvas/Chapters/TopBar/BtnSettings");
        g.seconds(0.5);
    }
    // A missing object is a non-fatal failure that names the path. Null still comes back, which
    // tap turns into an early return.
    GameObject* at(const std::string& path) {
        GameObject* o = g.e().scene().findPath(path);
        EXPECT_NE(o, nullptr) << path;
        return o;
    }
    bool shown(const std::string& path) { return at(path)->activeInHierarchy(); }
    // A finger down and up at the middle of the object on screen.
    void tap(const std::string& path) {
        GameObject* o = at(path);
        // A fatal check returns from tap alone; the test that called it carries on to its own
        // checks.
        ASSERT_NE(o, nullptr);
        ASSERT_TRUE(o->activeInHierarchy()) << path << " is not on screen";
        const Aabb2 r = g.e().ui().screenRect(*o);
        const Vec2 p = (r.min + r.max) * 0.5f;
        g.e().input().touchDown(1, p);
        // The press gets a frame of its own before the release, and two more frames run afterwards
        // so that the caller's checks see the result.
        g.frames(1);
        g.e().input().touchUp(1, p);
        g.frames(2);
    }
    // Joins the names of the active markers. With one lit it gives, say, "Lang_en"; two lit at
    // once would give "Lang_enLang_vn" and fail the comparison, and none gives an empty string.
    std::string shownLanguage() {
        std::string out;
        for (auto& on : GameInit::instance->btnLangsOn)
            if (on && on->activeSelf()) out += on->name();
        return out;
    }
    Game g;
};

TEST(SettingsScreen, TheChapterScreensGearOpensItAndTheCrossClosesIt) {
    Settings s;
    EXPECT_TRUE(s.shown("Main/Canvas/PanelSettings"));
    s.tap(kCard + "BtnClose");
    s.g.seconds(0.5);
    EXPECT_FALSE(s.shown("Main/Canvas/PanelSettings"));
}

TEST(SettingsScreen, TheArrowsStepThroughTheLanguagesAndStopAtEitherEnd) {
    Settings s;
    GameInit& gi = *GameInit::instance;
    const std::string lang = kCard + "Language/";
    EXPECT_FALSE(s.shown(lang + "BtnBack")) << "nothing before English";
    EXPECT_EQ(s.shownLanguage(), "Lang_en");

    s.tap(lang + "BtnNext");
    // The index, the saved code and the lit marker must move together.
    EXPECT_EQ(gi.curLang, 1);
    EXPECT_EQ(s.g.prefs().getString(GVD::CURRENT_LANGUAGE), "vn");
    EXPECT_EQ(s.shownLanguage(), "Lang_vn");
    EXPECT_TRUE(s.shown(lang + "BtnBack"));
    // The screen's texts are registered and take the language's words and fonts once it has a
    // table; until then the loaded one stays.
    LocalizationManager& loc = *LocalizationManager::instance;
    auto* title = s.at(kCard + "Ribbon/TextTitle")->getComponent<Text>();
    auto* titleLoc = title->gameObject()->getComponent<LocalizationStaticText>();
    EXPECT_NE(std::find(loc.localizationStaticTexts.begin(), loc.localizationStaticTexts.end(),
                        Ref<LocalizationStaticText>(titleLoc)),
              loc.localizationStaticTexts.end());
    if (hasTable("vn")) {
        EXPECT_EQ(loc.currentLanguage, "vn");
        EXPECT_EQ(title->font, loc.otherFont);
        EXPECT_EQ(title->fontStyle, FontStyle::Bold);
        EXPECT_EQ(title->text, loc.GetLocalizedValue("st_title"));
    } else {
        EXPECT_EQ(loc.currentLanguage, "en");
    }

    // The picker stands at index 1, so ten taps bring it to the last language at 11.
    for (int i = 2; i <= 11; ++i) s.tap(lang + "BtnNext");
    EXPECT_EQ(gi.curLang, 11);
    EXPECT_EQ(s.g.prefs().getString(GVD::CURRENT_LANGUAGE), "tk");
    EXPECT_EQ(s.shownLanguage(), "Lang_tk");
    s.g.seconds(1);  // the press bounce ends
    GameObject* next = s.at(lang + "BtnNext");
    EXPECT_FALSE(next->activeSelf()) << "nothing after Turkish";
    // The scale is compared exactly, so the wait above has to outlast the bounce. A button hidden
    // by its own press must still end at full size.
    EXPECT_EQ(next->localScale(), (Vec3{1, 1, 1}));
    // Called directly, because the button is hidden and tap would fail its on-screen check. The
    // index must stay at 11 instead of running past the end or wrapping to 0.
    gi.NextLanguage();
    EXPECT_EQ(gi.curLang, 11);

    // Eleven taps, from 11 down to 0.
    for (int i = 10; i >= 0; --i) s.tap(lang + "BtnBack");
    EXPECT_EQ(gi.curLang, 0);
    EXPECT_EQ(s.g.prefs().getString(GVD::CURRENT_LANGUAGE), "en");
    EXPECT_EQ(s.shownLanguage(), "Lang_en");
    EXPECT_FALSE(s.shown(lang + "BtnBack"));
    EXPECT_TRUE(s.shown(lang + "BtnNext"));
    EXPECT_EQ(LocalizationManager::instance->currentLanguage, "en");
    // The title must get back both font and words, whichever branch was taken above.
    EXPECT_EQ(title->font, LocalizationManager::instance->enFont1);
    EXPECT_EQ(title->text, "Settings");
}

TEST(SettingsScreen, SoundSwitchedOffStaysOffAfterARestartAndNoEffectIsHeard) {
    // Declared ahead of both games, so the folder outlives them. Passing the same options twice
    // lets the second game read what the first one saved.
    TempDir dir;
    GameOptions o;
    o.dataDir = dir.str();
    {
        // The enclosing block ends this game before the second one starts on the same folder.
        Settings s(o);
        s.tap(kCard + "Sound/SoundOn");
        EXPECT_EQ(s.g.prefs().getInt(GVD::IS_SOUND_KEY), 0);
        EXPECT_FALSE(s.shown(kCard + "Sound/SoundOn"));
        EXPECT_TRUE(s.shown(kCard + "Sound/SoundOff"));
        EXPECT_TRUE(s.shown(kCard + "Music/MusicOn")) << "music stays on";
        // Written out here, so that the second game's start does not depend on what shutting down
        // does.
        s.g.e().prefs().save();
    }
    Settings s(o);
    // Settings itself writes just the chapter preference, so the 0 must come from the saved file.
    EXPECT_EQ(AudioManager::instance->isSound, 0);
    EXPECT_TRUE(s.shown(kCard + "Sound/SoundOff"));
    EXPECT_FALSE(s.shown(kCard + "Sound/SoundOn"));
    // Every effect player is muted: the controller's and the chapter strip's tick.
    EXPECT_TRUE(AudioManager::instance->soundSource->mute());
    auto* tick = s.at("Main/Canvas/Chapters/ChapterStrip")->getComponent<AudioSource>();
    ASSERT_NE(tick, nullptr);
    EXPECT_TRUE(tick->mute());
    EXPECT_FALSE(AudioManager::instance->musicSource->mute());
    // And on again.
    s.tap(kCard + "Sound/SoundOff");
    EXPECT_EQ(s.g.prefs().getInt(GVD::IS_SOUND_KEY), 1);
    EXPECT_FALSE(AudioManager::instance->soundSource->mute());
    EXPECT_TRUE(s.shown(kCard + "Sound/SoundOn"));
}

TEST(SettingsScreen, FullScreenPrivacyAndRestoreGoToTheFrontEndTheLinkAndTheStore) {
    // The links are shared by the process and not owned by a game, so the address is cleared again
    // after use.
    serviceLinks().privacyPolicy = "https://example.test/privacy";
    Settings s;
    EXPECT_EQ(s.g.e().pendingFullscreenToggles(), 0);
    s.tap(kCard + "BtnFullScreen");
    // Taking the toggles returns their number and empties the count, as the next check shows.
    EXPECT_EQ(s.g.e().takeFullscreenToggles(), 1);
    EXPECT_EQ(s.g.e().pendingFullscreenToggles(), 0);

    s.tap(kCard + "BtnPrivacy");
    const auto opened = s.g.e().links().opened();
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.test/privacy"});
    serviceLinks().privacyPolicy.clear();

    // Cleared first, so that a matching line must come from this tap and not from start-up.
    log::clear();
    s.tap(kCard + "BtnRestore");
    const auto lines = log::lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("RestorePurchases") != std::string::npos;
    })) << "the store was not asked";
}

}  // namespace
}  // namespace velmora::test
