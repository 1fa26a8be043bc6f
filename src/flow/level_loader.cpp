// Loading and leaving levels: the curtain, the level start from a level button, the template
// lookup and the level creation, the return to the selection screen, the reset of a level.
#include "flow/level_loader.h"

#include <charconv>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/level_script.h"
#include "core/play_manager.h"
#include "core/progess_bar.h"
#include "downloads/bundle_downloads.h"
#include "economy/hearts.h"
#include "flow/game_init.h"
#include "flow/level_flow.h"
#include "flow/level_screen.h"
#include "flow/life_time_puzzle.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/callback_event.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/singleton.h"
#include "platform/skeleton.h"
#include "platform/sprite_renderer.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "services/bridge.h"
#include "state/catalogue.h"
#include "state/global_var.h"
#include "state/global_var_define.h"
#include "ui/ui_manager.h"

namespace velmora {

using nlohmann::json;

// ---------------------------------------------------------------- direct creation

namespace {

// Both indices count from zero, and an index out of range gives null. Callers holding one-based
// numbers subtract one first, so chapter 0 arrives here as -1 and finds nothing. The pointer leads
// into GlobalVar::chapters, so it should not be kept while those lists may change.
const Level* levelRecord(int chapterIndex, int levelIndex) {
    auto& chapters = GlobalVar::chapters;
    if (chapterIndex < 0 || chapterIndex >= static_cast<int>(chapters.size())) return nullptr;
    auto& levels = chapters[static_cast<std::size_t>(chapterIndex)].lv;
    if (levelIndex < 0 || levelIndex >= static_cast<int>(levels.size())) return nullptr;
    return &levels[static_cast<std::size_t>(levelIndex)];
}

// The special chapter indices, from the catalogue owner when there is one.
struct SpecialChapters {
    // Zero-based indices, used as they stand when there is no ChapterScript: christmas = 10 means
    // the chapter that LevelFlow's methods call number 11.
    int christmas = 10, animals = 12, vehicles = 13, daily = 11, maxNormal = 10;
};
SpecialChapters specialChapters(const ChapterScript* cs) {
    SpecialChapters s;
    if (cs) {
        s.christmas = cs->CHRISMAS;
        s.animals = cs->ANIMALs;
        s.vehicles = cs->VEHICLE;
        s.daily = cs->DAILY;
        // Zero or a negative value keeps the default of 10; the other four fields are copied
        // whatever they hold.
        if (cs->MAX_NORMAL > 0) s.maxNormal = cs->MAX_NORMAL;
    }
    return s;
}

}  // namespace

// Takes zero-based indices and looks in the resource folder only. No bundle is consulted and
// nothing is fetched, so null here does not mean that the level cannot be had by LevelFlow's own
// lookup.
GameObject* FindLevelTemplate(Engine& e, int chapterIndex, int levelIndex) {
    const Level* level = levelRecord(chapterIndex, levelIndex);
    return level ? e.resources().loadTemplate("Prefabs/" + level->lvLoadInfo) : nullptr;
}

// Creates the level at once, with no curtain, coroutine or isChangingLevel. The indices count from
// zero while the flow counts from one, so (0, 2) asks for chapter 1, level 3. The template is
// looked up before anything is torn down: when there is none, the current level and the menus stay
// as they were.
GameObject* CreateLevel(Engine& /*e*/, LevelFlow& flow, int chapterIndex, int levelIndex) {
    bool final = false;
    GameObject* tmpl = flow.FindLvTemplateNoDownload(chapterIndex + 1, levelIndex + 1, true, final);
    if (!tmpl) {
        log::warn(fmt::format("no level template for chapter {} level {}", chapterIndex + 1, levelIndex + 1));
        return nullptr;
    }
    flow.DestroyCurrentLevel();
    HideMenusForLevel(flow);
    flow.SetGamePlayActive(true);
    return flow.CreateLvObject(tmpl, chapterIndex + 1, levelIndex + 1);
}

void HideMenusForLevel(LevelFlow& flow) {
    // Straight into the level: whatever menu shows goes.
    for (const ObjectHandle& menu :
         {flow.lvPanelCanvas, flow.pnDailyLvScreen, flow.canvasChapter, flow.pm().panelWin})
        setActive(menu.get(), false);
    if (GameInit::instance) setActive(GameInit::instance->titleScreen.get(), false);
}

// ---------------------------------------------------------------- shared steps

void LevelFlow::PlayMusic(const std::string& clip) {
    // An empty clip name leaves whatever is playing alone, so a scene that names no clip for a
    // screen does not cut the music.
    if (!musicSource || clip.empty()) return;
    musicSource->setClip(engine().audio().clip(clip));
    musicSource->play();
}

void LevelFlow::PlaySoundOnce(const std::string& clip) {
    if (pm().soundSource && !clip.empty()) pm().soundSource->playOneShot(engine().audio().clip(clip));
}

void LevelFlow::SetGamePlayActive(bool active) {
    for (const ObjectHandle& o : pm().GamePlayObj) setActive(o.get(), active);
}

void LevelFlow::PlayLevelScreenEnable() {
    if (!levelScreen) return;
    if (auto* anim = levelScreen->gameObject()->getComponent<Animator>()) anim->Play("LevelScreenEnable2");
}

void LevelFlow::DestroyCurrentLevel() {
    // Popups belong to the level that opened them, so they close with it, and they close even when
    // there is no current level to destroy.
    CloseLevelPopups();
    if (GameObject* level = pm().objCurLevel.get()) engine().scene().destroy(level);
}

void LevelFlow::CloseLevelPopups() {
    // The controller's own UIManager reference comes first; the global instance is only the
    // fallback.
    UIManager* ui = pm().uIManager ? pm().uIManager.get() : UIManager::instance;
    for (const ObjectHandle& handle : levelPopups_) {
        GameObject* popup = handle.get();
        if (!popup) continue;
        if (ui) ui->RemovePanel(popup);
        popup->setActive(false);
    }
    levelPopups_.clear();
}

// ---------------------------------------------------------------- the curtain

void LevelFlow::ShowTransition() {
    // The level changes that show the curtain wait about half a second before they swap screens,
    // which is the length of the fade-in below. Changing either duration alone would let the swap
    // be seen.
    if (!imageTransition) return;
    Image* curtain = imageTransition.get();
    GameObject* obj = curtain->gameObject();
    TweenManager& tm = engine().tweens();
    // A curtain still clearing from the last change starts over instead of hiding this one.
    tm.killTarget(obj->id());
    obj->setActive(true);
    // The fade just stopped may have left the curtain partly opaque, so the alpha goes back to 0
    // before the new fade starts.
    Color c = curtain->color();
    c.a = 0;
    curtain->setColor(c);
    // Half a second up to opaque, then half a second back, one second in all. The object is
    // switched off only when the second fade is done.
    tm.fade(curtain, 1, 0.5f).onComplete([&tm, curtain, obj] {
        tm.fade(curtain, 0, 0.5f).onComplete([obj] { obj->setActive(false); });
    });
}

// ---------------------------------------------------------------- starting a level

void LevelFlow::LoadGameUseHeart(GameObject* btn) {
    if (isChangingLevel) return;
    // This only shows the heart bar effect; no heart is counted or taken in this method. The level
    // then loads through LoadGame whether or not the effect was shown.
    if (Bridge::instance && Bridge::instance->isUseHeart && SelectLvHeartBarEffect) {
        SelectLvHeartBarEffect->setActive(true);
        PlayPanelTween(SelectLvHeartBarEffect.get(), "enable");
    }
    LoadGame(btn);
}

// Reads the level number from the button's own label, raises the curtain and leaves the rest to
// WaitForLoadGamePLay. A button without a readable number changes nothing, because the label is
// checked before isChangingLevel is set.
void LevelFlow::LoadGame(GameObject* btn) {
    if (!btn || isChangingLevel) return;
    auto* button = btn->getComponent<ButtonLevel>();
    const std::string text = button && button->textLv ? button->textLv->text : std::string();
    int lv = 0;
    // The whole label has to be a number. "12" gives 12; "12a" stops at the letter, so end falls
    // short of the label's end; an empty label or one with a leading space gives an error code.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), lv);
    if (ec != std::errc() || end != text.data() + text.size()) {
        log::warn("LoadGame: level button '" + btn->name() + "' has no level number");
        return;
    }
    // The level panel is the screen the button sits on: the selection screen (ordinary or
    // daily) among its ancestors, else the object five parents up.
    GameObject* panelLevel = nullptr;
    for (GameObject* p = btn->parent(); p && !panelLevel; p = p->parent())
        if (p == lvPanelCanvas || p == pnDailyLvScreen) panelLevel = p;
    if (!panelLevel) {
        panelLevel = btn;
        // With fewer than five parents this ends as null. The level still loads, but then there is
        // no screen to go back to if the chapter cannot be fetched.
        for (int i = 0; i < 5 && panelLevel; ++i) panelLevel = panelLevel->parent();
    }
    // Set before the wait, so that a second press during the curtain is dropped. It stays set
    // through WaitForLoadGamePLay and LoadLv until WaitForLoadLv clears it.
    isChangingLevel = true;
    ShowTransition();
    StartCoroutine(this, WaitForLoadGamePLay(0.5f, panelLevel, lv));
}

void LevelFlow::LoadDailyLv(GameObject* btn) {
    if (isChangingLevel) return;
    // The saved heart count is tested before loading, without asking Bridge::isUseHeart, because
    // OnLevelStarted makes no heart check for a daily level.
    if (engine().prefs().getInt(GlobalVarDefine::HEART_AMOUNT) > 0) {
        LoadGame(btn);
        return;
    }
    if (Hearts* hearts = Hearts::instance) hearts->ShowOutOfHearts();
}

void LevelFlow::RebuildDailyScreen() {
    // The daily screen has a LevelScreen component of its own, separate from the levelScreen
    // member that serves the ordinary chapters.
    LevelScreen* daily = pnDailyLvScreen ? pnDailyLvScreen->getComponent<LevelScreen>() : nullptr;
    if (daily) daily->CreateDailyLV();
}

// Swaps the menu for the play screen once the curtain has had time to close. The panel is taken as
// a handle by value, since the coroutine runs on after LoadGame has returned.
Routine LevelFlow::WaitForLoadGamePLay(float time, ObjectHandle panelLevel, int lv) {
    co_await WaitForSeconds(time);
    // Remembered for WaitForLoadLv, which shows this panel again if the chapter cannot be fetched.
    startedFrom_ = panelLevel;
    setActive(panelLevel.get(), false);
    // The menus draw over the play screen, so the chapter screen under the selection screen
    // goes too; the selection screen's own back button brings it back.
    setActive(canvasChapter.get(), false);
    SetGamePlayActive(true);
    if (pm().progessBar) pm().progessBar->UpdateProgressWithoutEffect(0);
    PlayMusic(musicGamePlay);
    // currChapter counts from zero and LoadLv from one: currChapter 2 with label 5 loads chapter
    // 3, level 5.
    const int chapterIndex = levelScreen ? levelScreen->currChapter : GlobalVar::curChapterPlaying;
    LoadLv(chapterIndex + 1, lv);
}

// Takes one-based numbers and starts loading without a curtain and without testing
// isChangingLevel. WaitForLoadGamePLay arrives here with that flag already set.
void LevelFlow::LoadLv(int chapter, int lv) {
    StartCoroutine(this, WaitForLoadLv(chapter, lv));
}

Routine LevelFlow::WaitForLoadLv(int chapter, int lv) {
    co_await NextFrame();
    setActive(pm().panelWin.get(), false);
    GameObject* tmpl = nullptr;
    // Cleared before the lookup, so that a failure left from an earlier attempt is not taken for
    // one of this load.
    if (BundleDownloads::instance) BundleDownloads::instance->lastChapterFailed = false;
    // tmpl is filled in by reference. It lives in this coroutine's frame, which stays alive while
    // the lookup is awaited, even across a download.
    co_await FindLvTemplate(chapter, lv, tmpl);
    if (tmpl) {
        // Only one level at a time, whatever path led here.
        DestroyCurrentLevel();
        CreateLvObject(tmpl, chapter, lv);
    } else {
        log::warn(fmt::format("no level template for chapter {} level {}", chapter, lv));
        // A chapter that could not be fetched leaves no empty play screen: the player is back
        // where the level was opened, under the failure panel, and may retry from there.
        BundleDownloads* d = BundleDownloads::instance;
        // The return to the menu needs both a failed fetch and a remembered screen. A level with
        // no catalogue record, or a load not begun from a level button, goes on to the common
        // ending below instead.
        if (d && d->lastChapterFailed && startedFrom_) {
            SetGamePlayActive(false);
            setActive(startedFrom_.get(), true);
            PlayMusic(musicMainMenu);
            startedFrom_ = nullptr;
            // This early exit has to clear the flag itself; left set, it would make LoadGame and
            // GoHome ignore every later press.
            isChangingLevel = false;
            co_return;
        }
    }
    startedFrom_ = nullptr;
    if (pm().progessBar) pm().progessBar->UpdateProgress(0);
    PlaySoundOnce(musicNewLv);
    isChangingLevel = false;
}

void LevelFlow::LoadGameTutorial() {
    // The tutorial starts without a curtain and does not set startedFrom_, as no level button was
    // pressed.
    SetGamePlayActive(true);
    if (pm().progessBar) pm().progessBar->UpdateProgressWithoutEffect(0);
    PlayMusic(musicGamePlay);
    StartCoroutine(this, WaitForLoadLv(1, 1));
}

// ---------------------------------------------------------------- template lookup

GameObject* LevelFlow::FindLvTemplateNoDownload(int chapter, int lv, bool usePackBundle, bool& final) {
    // final tells FindLvTemplate whether a download could still help. True means the answer is
    // settled, even when it is null; false with a null result means the chapter may be fetched. A
    // template found in the resource folder leaves it false, so the caller tests the result first.
    final = false;
    const Level* level = levelRecord(chapter - 1, lv - 1);
    if (!level) {
        final = true;
        return nullptr;
    }
    const std::string& path = level->lvLoadInfo;
    // 1. The resource folder.
    if (GameObject* t = engine().resources().loadTemplate("Prefabs/" + path)) return t;
    // 2. A pack chapter takes its levels from the pack bundle, and only from there.
    const SpecialChapters sc = specialChapters(pm().cs.get());
    const int ci = chapter - 1;
    BundleDownloads* d = BundleDownloads::instance;
    // With the default indices these are chapters 11, 13 and 14. When usePackBundle is false, as
    // for trial levels, a pack chapter skips this step and is looked up like an ordinary one.
    if (usePackBundle && (ci == sc.christmas || ci == sc.animals || ci == sc.vehicles)) {
        // Set before the pack is looked at, so a pack bundle that is not loaded gives null and
        // starts no chapter download.
        final = true;
        AssetBundle* pack = d ? d->assetBundleExtentChapter.get() : nullptr;
        // Pack assets are named by level number alone, "lv4" for level 4; lvLoadInfo plays no part
        // here.
        return pack ? pack->LoadAsset("lv" + std::to_string(lv)) : nullptr;
    }
    // 3. The first chapter bundle fetched for this chapter.
    const auto slash = path.find('/');
    // Only the part up to the first slash is dropped: "a/b" becomes "b", "a/b/c" becomes "b/c",
    // and a path without a slash is used whole.
    const std::string asset = slash == std::string::npos ? path : path.substr(slash + 1);
    AssetBundle* b = d ? d->ChapterBundle(chapter) : nullptr;
    return b ? b->LoadAsset(asset) : nullptr;
}

// Tries the places at hand first and downloads only if they leave the question open. The result is
// written through a reference, so the caller's variable has to outlive the wait; the callers here
// await this with a local of their own.
Routine LevelFlow::FindLvTemplate(int chapter, int lv, GameObject*& result, bool usePackBundle) {
    bool final = false;
    result = FindLvTemplateNoDownload(chapter, lv, usePackBundle, final);
    if (result || final) co_return;
    // 4. Fetch the chapter, whatever the outcome, and look in the chapter bundles once more.
    co_await DownLoadChapter(chapter, lv);
    // A missing record would have set final and ended the routine above. The record is looked up
    // again by index, so no pointer into the catalogue is held across the download.
    const Level* level = levelRecord(chapter - 1, lv - 1);
    const std::string& path = level->lvLoadInfo;
    const auto slash = path.find('/');
    const std::string asset = slash == std::string::npos ? path : path.substr(slash + 1);
    BundleDownloads* d = BundleDownloads::instance;
    AssetBundle* b = d ? d->ChapterBundle(chapter) : nullptr;
    // Only the chapter bundles are searched again, as the resource folder has already been tried.
    // Null here is the final answer, and the caller reports it.
    result = b ? b->LoadAsset(asset) : nullptr;
}

Routine LevelFlow::DownLoadChapter(int chapter, int lv) {
    // Without BundleDownloads the routine ends at once, and the lookup that follows finds no
    // bundle and gives null.
    if (BundleDownloads* d = BundleDownloads::instance) {
        co_await d->DownLoadChapter(chapter, lv);
    } else {
        log::warn("no downloads: chapter " + std::to_string(chapter) + " cannot be fetched");
    }
}

GameObject* LevelFlow::CreateLvObject(GameObject* tmpl, int chapter, int lv) {
    if (!tmpl) return nullptr;
    // The numbers go into the copy before it enters the scene, where its set-up reads them.
    auto tree = Scene::cloneTree(*tmpl);
    // chapter and lv are stored one-based, which is why WaitForGoHome subtracts one before it
    // rebuilds the selection screen.
    if (auto* ls = tree->getComponent<LevelScript>()) {
        ls->chapter = chapter;
        ls->lv = lv;
        // Every level of the daily chapter is a daily puzzle, whatever its template says.
        if (chapter - 1 == specialChapters(pm().cs.get()).daily) ls->isDailyLV = true;
    } else {
        // The copy still enters the scene, but without its chapter and level numbers.
        log::warn("level template '" + tmpl->name() + "' has no LevelScript");
    }
    // The tree is moved into the scene, which holds it from here on; tree must not be used after
    // this line.
    return engine().scene().adopt(std::move(tree), pm().gamePlayRoot.get());
}

// ---------------------------------------------------------------- leaving a level

void LevelFlow::GoHome(GameObject* panelActive) {
    if (isChangingLevel) return;
    LevelScript* level = pm().levelScriptCur.get();
    // Trial levels leave by their own route, which ends at the pack's offer and the chapter
    // screen. This test comes before isChangingLevel is set, because GoHomeTrial sets it itself.
    if (level && level->isTrial) {
        GoHomeTrial();
        return;
    }
    // A daily level returns to the daily screen, whatever panel the button named.
    if (level && level->isDailyLV) panelActive = pnDailyLvScreen.get();
    isChangingLevel = true;
    ShowTransition();
    StartCoroutine(this, WaitForGoHome(0.5f, panelActive));
}

Routine LevelFlow::WaitForGoHome(float time, ObjectHandle panelActive) {
    co_await WaitForSeconds(time);
    SetGamePlayActive(false);
    // Read after the wait and before the level is destroyed, as it decides which screen is
    // rebuilt. A level of chapter 3 rebuilds index 2; with no level, the +1 and -1 cancel out and
    // curChapterPlaying is used as it is.
    LevelScript* level = pm().levelScriptCur.get();
    if (level && level->isDailyLV)
        RebuildDailyScreen();
    else if (levelScreen)
        levelScreen->CreateLv((level ? level->chapter : GlobalVar::curChapterPlaying + 1) - 1);
    PlayLevelScreenEnable();
    setActive(panelActive.get(), true);
    setActive(panelPause.get(), false);
    setActive(utilityWinBtn.get(), false);
    setActive(pm().panelWin.get(), false);
    PlayMusic(musicMainMenu);
    // The level goes only after the selection screen has been rebuilt from its chapter and
    // isDailyLV.
    DestroyCurrentLevel();
    isChangingLevel = false;
}

void LevelFlow::DestroyGamePlay() {
    // Leaves play at once, with no curtain and no wait. No menu is shown in its place, so the
    // caller chooses the next screen.
    SetGamePlayActive(false);
    setActive(panelPause.get(), false);
    setActive(pm().panelWin.get(), false);
    PlayMusic(musicMainMenu);
    DestroyCurrentLevel();
}

// ---------------------------------------------------------------- trial levels

namespace {
// Takes a one-based chapter, hence the +1 on each index: by default 11, 13 and 14 have an offer.
// Any other chapter gives null, and so does the 0 passed when no level is running.
GameObject* packOffer(const LevelFlow& flow, int chapter) {
    const SpecialChapters sc = specialChapters(flow.pm().cs.get());
    if (chapter == sc.christmas + 1) return flow.panelChristmas.get();
    if (chapter == sc.animals + 1) return flow.panelAnimal.get();
    if (chapter == sc.vehicles + 1) return flow.panelVehicle.get();
    return nullptr;
}
}  // namespace

void LevelFlow::LoadTrial(int chapter) {
    if (!Bridge::instance) return;
    // Only the chapter number is captured, not `this`: the flow may be gone by the time the event
    // is raised, so the steps look up the instances again.
    CallbackEvent e([chapter] {
        // Possibly off the main thread: the steps wait on the controller's queue.
        PlayManagerScript* pm = PlayManagerScript::instance;
        if (!pm) return;
        pm->ExecuteOnMainThread.enqueue([chapter] {
            LevelFlow* flow = instance;
            // Tested when the queued steps run, not when the button is pressed, since another
            // level change may have begun in between.
            if (!flow || flow->isChangingLevel) return;
            flow->isChangingLevel = true;
            flow->ShowTransition();
            for (const ObjectHandle& offer : {flow->panelChristmas, flow->panelAnimal, flow->panelVehicle})
                if (offer && offer->activeSelf()) PlayPanelTween(offer.get(), "close");
            UIManager* ui = flow->pm().uIManager ? flow->pm().uIManager.get() : UIManager::instance;
            // From inside a level (a pack's offer over the play screen) the popups queued for
            // that level go; from the menus the queue waits for the player's return.
            GameObject* level = flow->pm().objCurLevel.get();
            if (ui && level && level->activeInHierarchy()) ui->uiPanelStack.clear();
            StartCoroutine(flow, flow->WaitForLoadTrial(chapter));
            // Reported once the load has been started, before the level exists. The Bridge is
            // checked again because this runs later than the check at the top of LoadTrial.
            if (Bridge::instance) Bridge::instance->WatchAdsFreeTrialSuccess();
        });
    });
    Bridge::instance->FreeTrial(std::move(e));
}

Routine LevelFlow::WaitForLoadTrial(int chapter) {
    // Ends just before the curtain's half-second fade-in does, so the screens change while it is
    // nearly closed.
    co_await WaitForSecondsRealtime(0.45f);
    setActive(canvasChapter.get(), false);
    for (const ObjectHandle& offer : {panelChristmas, panelAnimal, panelVehicle})
        setActive(offer.get(), false);
    DestroyCurrentLevel();
    SetGamePlayActive(true);
    if (pm().progessBar) pm().progessBar->UpdateProgressWithoutEffect(0);
    PlayMusic(musicGamePlay);
    // The first level straight from the lookup without the pack bundle: a pack not bought has none.
    GameObject* tmpl = nullptr;
    // With false the pack step is passed over: the resource folder, the chapter bundle and then a
    // download are tried, as for an ordinary chapter.
    co_await FindLvTemplate(chapter, 1, tmpl, false);
    if (tmpl) {
        CreateLvObject(tmpl, chapter, 1);
        PlaySoundOnce(musicNewLv);
    } else {
        log::warn(fmt::format("no trial level for chapter {}", chapter));
    }
    isChangingLevel = false;
    co_await WaitForSecondsRealtime(0.25f);
    // The mark goes on the controller's current level script, not on the object CreateLvObject
    // returned, hence the short wait after creation. GoHome reads isTrial to pick the trial route.
    if (tmpl && pm().levelScriptCur) pm().levelScriptCur->isTrial = true;
}

void LevelFlow::GoHomeTrial() {
    // Tests no flag of its own, because GoHome has already turned away a call made during a
    // change.
    isChangingLevel = true;
    ShowTransition();
    StartCoroutine(this, WaitForGoHomeTrial(0.5f));
}

Routine LevelFlow::WaitForGoHomeTrial(float time) {
    co_await WaitForSeconds(time);
    // The chapter is read while the level still exists, since it selects the offer to show; the
    // level is destroyed further down.
    const int chapter = pm().levelScriptCur ? pm().levelScriptCur->chapter : 0;
    if (GameObject* offer = packOffer(*this, chapter)) {
        offer->setActive(true);
        PlayPanelTween(offer, "enable");
    }
    SetGamePlayActive(false);
    setActive(canvasChapter.get(), true);
    setActive(panelPause.get(), false);
    setActive(utilityWinBtn.get(), false);
    setActive(pm().panelWin.get(), false);
    PlayMusic(musicMainMenu);
    DestroyCurrentLevel();
    isChangingLevel = false;
}

Routine LevelFlow::WairForLoadNextTrial(float time) {
    // Clears isChangingLevel on each way out but does not set it, so the caller has to set it
    // before starting this routine.
    co_await WaitForSeconds(time);
    const int chapter = pm().levelScriptCur ? pm().levelScriptCur->chapter : 0;
    const int lv = pm().levelScriptCur ? pm().levelScriptCur->lv : 0;
    // lv is the level just finished: after 1 or 2 the next one loads, after 3 the trial ends. With
    // no current level both numbers are 0, the lookup finds no record, and no level is created.
    if (lv > 2) {
        // The three trial levels are over: the pack's offer instead of a fourth.
        if (GameObject* offer = packOffer(*this, chapter)) {
            offer->setActive(true);
            PlayPanelTween(offer, "enable");
        }
        SetGamePlayActive(false);
        setActive(canvasChapter.get(), true);
        setActive(pm().panelWin.get(), false);
        PlayMusic(musicMainMenu);
        DestroyCurrentLevel();
        isChangingLevel = false;
        co_return;
    }
    GameObject* next = nullptr;
    // The next template is found before the old level is destroyed, so the finished level stays in
    // place while a download runs.
    co_await FindLvTemplate(chapter, lv + 1, next, false);
    DestroyCurrentLevel();
    setActive(pm().panelWin.get(), false);
    isChangingLevel = false;
    if (!next) co_return;
    PlaySoundOnce(musicNewLv);
    CreateLvObject(next, chapter, lv + 1);
    co_await WaitForSecondsRealtime(0.2f);
    // As in WaitForLoadTrial, each new trial level is marked afresh; an unmarked one would leave
    // through the ordinary GoHome route.
    if (pm().levelScriptCur) pm().levelScriptCur->isTrial = true;
}

// ---------------------------------------------------------------- reset

void LevelFlow::Refresh() {
    // Restarts the level in place: the pieces glide back to their stored origins over timeReset
    // and the level object is kept. With no current level only the progress bar is reset.
    if (pm().progessBar) pm().progessBar->UpdateProgress(0);
    GameObject* levelObj = pm().objCurLevel.get();
    if (levelObj) {
        LevelScript* level = levelObj->getComponent<LevelScript>();
        // Chapter 1 from level 3 on puts the layers back too; the tutorial levels and every
        // other chapter keep the layers the player gave the pieces.
        const bool resetLayers = level && level->chapter == 1 && level->lv >= 3;
        TweenManager& tm = engine().tweens();
        std::vector<MoveableObj*> pieces;
        // Inactive pieces are left out and stay where they are.
        levelObj->getComponentsInChildren(pieces, /*includeInactive=*/false);
        for (MoveableObj* m : pieces) {
            GameObject* o = m->gameObject();
            if (!o->activeInHierarchy()) continue;
            tm.move(o, m->originPostion, timeReset);
            tm.rotate(o, m->originAngel.z, timeReset);
            if (resetLayers)
                if (auto* sr = o->getComponent<SpriteRenderer>()) sr->setSortingOrder(m->originLayer);
        }
        // Waits as long as the pieces take to travel, so isPlayedWinEffect is cleared only when
        // they are due back in place.
        StartCoroutine(this, WaitForReset(timeReset));
    }
    if (pm().progessBar) pm().progessBar->UpdateProgress(0);
}

Routine LevelFlow::WaitForReset(float time) {
    // The level is remembered by id, with 0 for none. If it is destroyed during the wait, the
    // search by id finds nothing and a level started since is not touched.
    const ObjectId levelId = pm().objCurLevel ? pm().objCurLevel->id() : 0;
    co_await WaitForSeconds(time);
    GameObject* levelObj = levelId ? engine().scene().byId(levelId) : nullptr;
    if (auto* level = levelObj ? levelObj->getComponent<LevelScript>() : nullptr)
        level->isPlayedWinEffect = false;
}

// ---------------------------------------------------------------- the component

LevelFlow* LevelFlow::instance = nullptr;

PlayManagerScript& LevelFlow::pm() const {
    // Looked up once: the controller on this object outlives every call the flow makes.
    if (!pm_) {
        // The controller on the flow's own object is preferred to the global instance. One of the
        // two has to exist by the first call, because the result is dereferenced without a check.
        PlayManagerScript* own = gameObject()->getComponent<PlayManagerScript>();
        pm_ = own ? own : PlayManagerScript::instance;
    }
    return *pm_;
}

void LevelFlow::Awake() {
    // A flow that fails to claim the instance stops here and installs no hooks, so those of the
    // first one stay in force.
    if (!claimInstance(this)) return;
    PlayHooks& h = pm().hooks;
    // Through the instance, not `this`: the hooks must not call into a flow that has gone.
    h.levelStarted = [](LevelScript& l) {
        if (instance) instance->OnLevelStarted(l);
    };
    h.levelWon = [](LevelScript& l) {
        if (instance) instance->OnLevelWon(l);
    };
    h.winSequenceEnded = [](LevelScript& l) {
        if (instance) instance->OnWinSequenceEnded(l);
    };
    if (UIManager* ui = pm().uIManager ? pm().uIManager.get() : UIManager::instance) {
        ui->panelPopped = [](GameObject& panel) {
            if (instance) instance->OnPanelPopped(panel);
        };
    }
    LinkHearts(true);
}

void LevelFlow::OnPanelPopped(GameObject& panel) {
    UIManager* ui = pm().uIManager ? pm().uIManager.get() : UIManager::instance;
    // The picture panel is recognised by name, not by identity. Other panels, or an empty picture
    // stack, are ignored.
    if (!ui || !panelPicture || panel.name() != panelPicture->name() || ui->pictureStack.empty()) return;
    const int picture = ui->pictureStack.back();
    // The newest picture is taken first: with 3 and 7 on the stack, 7 is updated and 3 stays. The
    // entry is removed even when there is no GameInit to update.
    ui->pictureStack.pop_back();
    if (GameInit::instance) GameInit::instance->UpdatePicture(picture);
}

void LevelFlow::OnDestroy() {
    // Only the flow that claimed the instance undoes what Awake set up; a rejected copy must not
    // clear the hooks of the live one.
    if (instance != this) return;
    // Uses the global instance where Awake used pm(), so a controller already gone at teardown is
    // simply passed over.
    if (PlayManagerScript::instance) PlayManagerScript::instance->hooks = PlayHooks{};
    if (UIManager::instance) UIManager::instance->panelPopped = nullptr;
    LinkHearts(false);
    releaseInstance(this);
}

void LevelFlow::OnLevelStarted(LevelScript& level) {
    // A daily level runs against the countdown and an ordinary one against hearts. The countdown
    // object is switched off for ordinary levels, as it may still be on from a daily one.
    if (level.isDailyLV) {
        if (lifeTimePuzzle) {
            lifeTimePuzzle->gameObject()->setActive(true);
            lifeTimePuzzle->LoadLV();
        }
    } else {
        if (lifeTimePuzzle) lifeTimePuzzle->gameObject()->setActive(false);
        if (Bridge::instance && Bridge::instance->isUseHeart) level.CheckHeartEnough();
    }
}

void LevelFlow::OnWinSequenceEnded(LevelScript& level) {
    // A level being left (the curtain is up) or no longer the current one opens no popup.
    if (isChangingLevel || &level != pm().levelScriptCur) return;
    ShowWinPopup();
}

void LevelFlow::OnLevelWon(LevelScript& level) {
    // A won daily puzzle stops its countdown at once.
    if (level.isDailyLV && lifeTimePuzzle) lifeTimePuzzle->isCD = false;
}

// ---------------------------------------------------------------- scene references

void LevelFlow::references(RefTable& t) {
    // The strings are the names the references are listed under, so a member can be renamed in
    // code only if its string here stays the same.
    t.ref("imageTransition", imageTransition);
    t.ref("imageTransition2", imageTransition2);
    t.ref("panelPause", panelPause);
    t.ref("utilityWinBtn", utilityWinBtn);
    t.ref("musicSource", musicSource);
    t.ref("levelScreen", levelScreen);
    t.ref("lvPanelCanvas", lvPanelCanvas);
    t.ref("pnDailyLvScreen", pnDailyLvScreen);
    t.ref("canvasChapter", canvasChapter);
    t.ref("SelectLvHeartBarEffect", SelectLvHeartBarEffect);
    t.ref("lifeTimePuzzle", lifeTimePuzzle);
    t.ref("imageResult", imageResult);
    t.ref("panelChristmas", panelChristmas);
    t.ref("panelAnimal", panelAnimal);
    t.ref("panelVehicle", panelVehicle);
    t.ref("panelPiece", panelPiece);
    t.ref("panelPicture", panelPicture);
    t.ref("pnRate", pnRate);
    t.ref("gameInit", gameInit);
    t.ref("effUnlockChapter", effUnlockChapter);
    t.ref("bannerNewChapter", bannerNewChapter);
    t.ref("bannerLight", bannerLight);
    t.ref("imgNewChapter", imgNewChapter);
    t.ref("rectAnchor1", rectAnchor1);
    t.ref("rectAnchor2", rectAnchor2);
    t.ref("lightRun", lightRun);
    t.ref("Win_ReduceHeartEffect", Win_ReduceHeartEffect);
}

void registerLevelFlowComponents(ComponentRegistry& r) {
    r.add<LifeTimePuzzle>([](Component&, const json&, LoadContext&) {});  // references only
    r.add<LevelFlow>([](Component& c, const json& j, LoadContext& ctx) {
        auto& p = static_cast<LevelFlow&>(c);
        // A missing clip name becomes an empty string, which PlayMusic and PlaySoundOnce take as
        // nothing to play.
        p.musicGamePlay = jsonValue(j, "musicGamePlay", std::string());
        p.musicMainMenu = jsonValue(j, "musicMainMenu", std::string());
        p.musicNewLv = jsonValue(j, "musicNewLv", std::string());
        // When the key is absent, the value the component was constructed with stays.
        p.timeReset = jsonValue(j, "timeReset", p.timeReset);
        // Emptied first, so that reading the component again replaces the sprites instead of
        // adding to them. A missing or null list leaves it empty.
        p.sptChapter.clear();
        if (const json& list = jsonMember(j, "sptChapter"); !list.is_null()) {
            jsonExpect(list, JsonKind::Array);
            for (auto& s : list) p.sptChapter.push_back(ctx.sprite(s));
        }
        p.clipNewChapter = jsonValue(j, "clipNewChapter", std::string());
    });
}

}  // namespace velmora
