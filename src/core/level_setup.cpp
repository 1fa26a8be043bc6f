// The level scene: set-up of a newly created level, piece and marker origins, the drag icons,
// and the controller's start and per-frame order.
#include <fmt/format.h>

#include "core/level_script.h"
#include "core/play_manager.h"
#include "core/progess_bar.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/color_target.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "platform/singleton.h"
#include "platform/sprite_renderer.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "services/bridge.h"
#include "state/catalogue.h"
#include "state/global_var.h"
#include "state/global_var_define.h"
#include "ui/localization_manager.h"
#include "ui/main_camera_script.h"
#include "ui/ui_manager.h"

namespace velmora {

PlayManagerScript* PlayManagerScript::instance = nullptr;

// ---------------------------------------------------------------- controller

void PlayManagerScript::Awake() {
    claimInstance(this);
}

void PlayManagerScript::OnDestroy() {
    releaseInstance(this);
}

void PlayManagerScript::Start() {
    CheckSubsciption();
    // Warm the resource cache with chapter 1 level 2; the result is not kept.
    if (!GlobalVar::chapters.empty() && GlobalVar::chapters[0].lv.size() > 1)
        engine().resources().loadTemplate("Prefabs/" + GlobalVar::chapters[0].lv[1].lvLoadInfo);
}

void PlayManagerScript::Update() {
    // Queued work runs first, then input, then movement, so the selected piece is moved after this
    // frame's input has been read rather than a frame late.
    ExecuteOnMainThread.drain();
    CheckInput();
    MoveCurObjSelected();
}

void PlayManagerScript::InitializeNewLevel() {
    // Drops the controller's hold on the tween and object of the level before; LevelScript::Awake
    // calls this once the new level is current.
    lastEffect = TweenHandle{};
    lastObj = nullptr;
}

void PlayManagerScript::SetKeyWord(const std::string& word) {
    if (keyWord) keyWord->text = word;
}

Component* PlayManagerScript::LevelOwner() {
    // Work started on the level ends with it, so the level is preferred as owner; the controller
    // stands in while no level exists.
    if (LevelScript* level = levelScriptCur.get()) return level;
    return this;
}

Vec2 PlayManagerScript::ScreenToWorld(Vec2 screen) const {
    return engine().camera().screenToWorld(screen);
}

// ---------------------------------------------------------------- level set-up

void LevelScript::Awake() {
    Engine& e = engine();
    PrefStore& prefs = e.prefs();

    // 1.
    playingBeginTime = static_cast<float>(e.time().time);
    // 2.
    GameObject* pm = e.scene().findWithTag("play_manager");
    // Without a controller the set-up stops here: apart from the start time, nothing of the level
    // is initialised and no progress is written.
    playManager = pm ? pm->getComponent<PlayManagerScript>() : nullptr;
    if (!playManager) {
        log::error("level set-up: no object tagged play_manager with a PlayManagerScript");
        return;
    }
    PlayManagerScript& c = *playManager;
    // 3.
    c.goSolution = goSolution;
    // From here LevelOwner() answers with this level, so the later steps and the hook at the end
    // see it as the current one.
    c.objCurLevel = gameObject();
    c.levelScriptCur = this;
    c.InitializeNewLevel();
    // 4.
    if (c.swipeManager) c.swipeManager->UpdateSwipeAmount(dragAmount);
    // 5.
    if (c.progessBar) c.progessBar->UpdateProgress(0);
    // 6. and 7.
    if (auto* loc = LocalizationManager::instance) {
        // While localization is not ready the old keyword text stays, but the font and style below
        // are still chosen for the current language.
        if (loc->GetIsReady()) c.SetKeyWord(loc->GetLocalizedValue(keyWord));
        if (c.keyWord) {
            if (loc->currentLanguage == "en") {
                c.keyWord->font = loc->enFont2;
                c.keyWord->fontStyle = FontStyle::Normal;
            } else {
                // The face of the language's own script: a Latin face would show Japanese,
                // Korean or Chinese keywords as empty boxes.
                c.keyWord->font = loc->FontOf(loc->currentLanguage);
                c.keyWord->fontStyle = FontStyle::Italic;
            }
        }
    }
    // 8.
    c.hintPressed = 0;
    const bool ch1 = chapter == 1;
    // 9.
    if (c.imageVideoHint) {
        if (ch1 && lv >= 1 && lv <= 3) {
            c.imageVideoHint->setActive(false);
        } else {
            c.imageVideoHint->setActive(true);
            if (auto* img = c.imageVideoHint->getComponent<Image>()) {
                Color col = img->color();
                col.a = 1;
                img->setColor(col);
            }
        }
    }
    // 10.
    if (c.imageHint) {
        // Chapter 2, level 5 reads chapters[1].lv[4]. An index out of range leaves pic empty,
        // which clears the picture of the level before instead of keeping it. The sprite is set
        // ahead of setNativeSize because the size comes from it.
        if (auto* img = c.imageHint->getComponent<Image>()) {
            SpriteRef pic;
            int ci = chapter - 1, li = lv - 1;
            if (ci >= 0 && ci < static_cast<int>(GlobalVar::chapters.size()) && li >= 0 &&
                li < static_cast<int>(GlobalVar::chapters[ci].lv.size()))
                pic = GlobalVar::chapters[ci].lv[li].resultSprite;
            img->sprite = pic;
            img->setNativeSize();
        }
        // A frame left open in the level before (the player went home with it up) would show
        // this level's picture without a hint asked for: every level starts with it closed.
        setActive(c.imageHint->parent(), false);
    }
    // 11.
    if (ch1 && lv >= 1 && lv <= 3) {
        // Camera-space canvases are sorted in among the world sprites, whereas overlay canvases
        // are drawn on top of everything, so this mode lets pieces appear above the canvas.
        if (canvas) canvas->renderMode = RenderMode::ScreenSpaceCamera;
        if (canvas2) canvas2->renderMode = RenderMode::ScreenSpaceCamera;
        if (canvas && MainCameraScript::instance)
            MainCameraScript::instance->RescaleNewCanvas(canvas->gameObject()->getComponent<CanvasScaler>());
        // In chapter 1 the veil shows on levels 1 and 2 and is off on level 3; every other level
        // takes the branch that hides it.
        setActive(c.veil.get(), lv != 3);
    } else {
        setActive(c.veil.get(), false);
    }
    // 12.
    GlobalVar::curChapterPlaying = chapter - 1;
    if (chapter - 1 >= 0 && chapter - 1 < static_cast<int>(GlobalVar::chapters.size()))
        GlobalVar::chapters[chapter - 1].curLvPlaying = lv - 1;
    // The current position is stored from 0, so chapter 2, level 5 is saved as 1 and 4. The
    // maximum keys in the next step keep the numbers from 1; do not mix the two.
    prefs.setInt(GlobalVarDefine::CHAPTER_CURRENT_PLAYING, chapter - 1);
    prefs.setInt(GlobalVarDefine::lvCurrentPlayingKey(chapter - 1), lv - 1);
    // 13.
    int maxChapter = chapter, maxLv = lv;
    // Chapters are compared before levels. With (2, 5) stored, playing (3, 1) replaces both
    // values, (2, 7) raises only the level, and (1, 9) changes nothing.
    if (prefs.hasKey(GlobalVarDefine::MAX_CHAPTER_PLAYING)) {
        maxChapter = prefs.getInt(GlobalVarDefine::MAX_CHAPTER_PLAYING);
        maxLv = prefs.getInt(GlobalVarDefine::MAX_LV_PLAYING);
        if (chapter > maxChapter) {
            prefs.setInt(GlobalVarDefine::MAX_CHAPTER_PLAYING, chapter);
            prefs.setInt(GlobalVarDefine::MAX_LV_PLAYING, lv);
            maxChapter = chapter;
            maxLv = lv;
        } else if (chapter == maxChapter && lv > maxLv) {
            prefs.setInt(GlobalVarDefine::MAX_LV_PLAYING, lv);
            maxLv = lv;
        }
    } else {
        prefs.setInt(GlobalVarDefine::MAX_CHAPTER_PLAYING, chapter);
        prefs.setInt(GlobalVarDefine::MAX_LV_PLAYING, lv);
    }
    // 14.
    if (auto* b = Bridge::instance) {
        // The first call reports the level just opened, the second the furthest one reached, so it
        // must come after the maximum has been updated.
        b->LastLvLoaded(chapter, lv);
        b->MaxLvLoaded(maxChapter, maxLv);
    }
    // 15.
    if (c.progessBar) {
        if (GameObject* bg = c.progessBar->gameObject()->find("ImageProgressBg")) {
            if (ch1 && lv == 3) {
                TweenAnimation::RestartById(bg, "flicker");
            } else {
                // Pausing stops the flicker at whatever colour it had reached, so the bar is set
                // back to white afterwards.
                TweenAnimation::PauseAll(bg);
                if (auto* img = bg->getComponent<ColorTarget>()) img->setColor(Color::white());
            }
        }
    }
    // 16.
    if (c.suggestHint) {
        // The button is shared between levels, so it is stilled and hidden before the new
        // countdown starts; the countdown is what shows it again.
        TweenAnimation::PauseAll(c.suggestHint.get());
        c.suggestHint->setActive(false);
    }
    setActive(c.panelSuggestHint.get(), false);
    // Levels 1 and 2 of chapter 1 get no countdown, so the hint button is never pointed out there
    // by this routine.
    if (!(ch1 && (lv == 1 || lv == 2))) e.routines().start(this, CountDownSuggestHint());
    // 17. The daily clock or the heart, owned by the level flow.
    if (c.hooks.levelStarted) c.hooks.levelStarted(*this);
    // 18.
    isShowWin = false;
}

void LevelScript::Start() {
    isPlayedWinEffect = false;
}

Routine LevelScript::CountDownSuggestHint() {
    // 30 s of game time into a level without a hint, the suggest-hint button fades in at its
    // start place and then slides to where the scene's "move" takes it. The level owns the
    // routine, so it ends with the level.
    co_await WaitForSeconds(30.0f);
    // The controller is fetched after the wait because it may have gone in those 30 seconds. A
    // hint already used or a win already playing ends the routine without showing the button.
    PlayManagerScript* c = playManager.get();
    if (!c || c->hintPressed != 0 || isPlayedWinEffect) co_return;
    GameObject* button = c->suggestHint.get();
    if (!button) co_return;
    button->setActive(true);
    // An earlier level may have left the button opaque and at the end of its slide, so
    // transparency and start place are restored before the tweens play.
    if (auto* img = button->getComponent<Image>()) img->setColor(Color{1, 1, 1, 0});
    if (auto* rect = button->getComponent<RectTransform>()) rect->anchoredPosition = {320, -60};
    PlayPanelTween(button, "enable");
    co_await WaitForSeconds(0.5f);
    PlayPanelTween(button, "move");
}

// ---------------------------------------------------------------- pieces and markers

void MoveableObj::Start() {
    GameObject* o = gameObject();
    // Taken in Start, so these are the values the piece has when it begins to run. Only the z
    // angle is recorded, and the layer stays 0 for a piece without a SpriteRenderer.
    originPostion = o->position();
    originAngel = {0, 0, o->angle()};
    if (auto* sr = o->getComponent<SpriteRenderer>()) originLayer = sr->sortingOrder();
}

void SolutionObj::Awake() {
    originPos = gameObject()->position();
    originZ = gameObject()->angle();
}

void SwipeManager::UpdateSwipeAmount(int amount) {
    // With 5 icons and an amount of 3, icons 0 to 2 are shown and 3 and 4 hidden. An amount above
    // the list size shows all, zero or less hides all, and empty handles are skipped.
    for (std::size_t i = 0; i < swipes.size(); ++i)
        if (swipes[i]) swipes[i]->setActive(static_cast<int>(i) < amount);
}

}  // namespace velmora
