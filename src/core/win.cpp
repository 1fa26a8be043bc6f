// The win sequence: the pieces glide onto the designed picture, the level is stored as passed and
// the next one unlocked, the effect plays, and the win popup opens about a second later.
#include <string>

#include "core/level_script.h"
#include "core/play_manager.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/routine.h"
#include "platform/sprite_renderer.h"
#include "platform/tween.h"
#include "platform/util.h"
#include "services/bridge.h"
#include "state/catalogue.h"
#include "state/global_var.h"
#include "state/global_var_define.h"
#include "ui/ui_manager.h"

namespace velmora {

void PlayManagerScript::DoWin(GameObject* /*obj*/, const std::array<Collider2D*, OBJS>& result) {
    // 1. The spin panel will offer its first-spin button.
    if (uIManager) uIManager->isShowSpinBtn = true;
    // 2. A won daily puzzle stops its countdown at once.
    if (levelScriptCur && hooks.levelWon) hooks.levelWon(*levelScriptCur);
    // 3.
    TurnOffTutorial();
    // 4.
    MoveToCorrectPostion2(goSolution, result);
    // 5. The sequence belongs to the level won: its routines end when the level goes.
    StartCoroutine(LevelOwner(), WaitForPlayEffect(0.25f));
    // 6.
    if (soundSource && !musicCompleteLv.empty())
        soundSource->playOneShot(engine().audio().clip(musicCompleteLv));
    // 7.
    KillEffect();
    // 8. A trial records nothing.
    if (levelScriptCur && !levelScriptCur->isTrial) LVProcessing();
}

void PlayManagerScript::MoveToCorrectPostion2(const std::vector<ObjectHandle>& solution,
                                              const std::array<Collider2D*, OBJS>& results) {
    TweenManager& tweens = engine().tweens();
    std::array<Collider2D*, OBJS> W = results;
    for (const ObjectHandle& marker : solution) {
        GameObject* M = marker.get();
        if (!M) continue;
        const std::string& markerName = M->name();
        for (Collider2D*& entry : W) {
            if (!entry) continue;
            GameObject* q = entry->gameObject();
            if (!q || q->isDestroyed()) continue;
            if (!contains(q->tag(), "Moveable") || !contains(q->name(), markerName)) continue;
            // originPos is the designed place whatever offset the last alignment left on the
            // marker; its present rotation is the designed one (the check leaves the group
            // unrotated).
            const auto* sol = M->getComponent<SolutionObj>();
            tweens.move(q, sol ? sol->originPos : M->position(), TIME_RESTORE_ORIGIN_POS);
            tweens.rotate(q, M->angle(), TIME_RESTORE_ORIGIN_POS);
            auto* to = q->getComponent<SpriteRenderer>();
            auto* from = M->getComponent<SpriteRenderer>();
            if (to && from) to->setSortingOrder(from->sortingOrder());
            // No piece serves two markers.
            entry = nullptr;
            break;
        }
    }
}

Routine PlayManagerScript::WaitForPlayEffect(float waitTime) {
    // The level that was won; it may be gone (or replaced) when the wait is over.
    const ObjectId levelId = objCurLevel ? objCurLevel->id() : 0;
    co_await WaitForSeconds(waitTime);
    GameObject* levelObj = levelId ? engine().scene().byId(levelId) : nullptr;
    LevelScript* level = levelObj ? levelObj->getComponent<LevelScript>() : nullptr;
    // A win of no level (or of one gone meanwhile) has nothing to celebrate.
    if (!level) co_return;
    if (!level->isPlayedWinEffect) {
        // The play time of a level is reported once ever.
        const std::string key = GlobalVarDefine::timeLvLoggedKey(level->chapter, level->lv);
        PrefStore& prefs = engine().prefs();
        if (!prefs.hasKey(key)) {
            prefs.setInt(key, 1);
            const float t = static_cast<float>(engine().time().time) - level->playingBeginTime;
            if (Bridge::instance) Bridge::instance->PlayingTime(level->chapter, level->lv, t);
        }
        if (completeEffect)
            if (auto* effect = completeEffect->getComponent<ParticleEffect>()) effect->Play(true);
        level->isPlayedWinEffect = true;
    }
    StartCoroutine(level, WaitForEndEffect(0.8f));
}

Routine PlayManagerScript::WaitForEndEffect(float effectTime) {
    const ObjectId levelId = objCurLevel ? objCurLevel->id() : 0;
    co_await WaitForSeconds(effectTime);
    // Only the level still being played opens its popup.
    if (!levelScriptCur || !objCurLevel || objCurLevel->id() != levelId) co_return;
    if (panelWin && !panelWin->activeSelf() && hooks.winSequenceEnded)
        hooks.winSequenceEnded(*levelScriptCur);
}

void PlayManagerScript::LVProcessing() {
    if (!levelScriptCur) return;
    const int chapter = levelScriptCur->chapter;
    const int lv = levelScriptCur->lv;
    auto& chapters = GlobalVar::chapters;
    const int chapterCount = static_cast<int>(chapters.size());
    const int c = chapter - 1, l = lv - 1;
    if (c < 0 || c >= chapterCount) return;
    auto& levels = chapters[static_cast<std::size_t>(c)].lv;
    const int levelCount = static_cast<int>(levels.size());
    if (l < 0 || l >= levelCount) return;

    // Level state keys carry the chapter's load id, which is not its index.
    auto key = [this](int chapterIndex, int levelIndex) {
        if (cs && chapterIndex >= 0 && chapterIndex < static_cast<int>(cs->ChapterLoad.size()))
            return GlobalVarDefine::levelStateKey(
                cs->ChapterLoad[static_cast<std::size_t>(chapterIndex)].idLoad, levelIndex);
        return levelStateKeyOf(chapterIndex, levelIndex);
    };
    PrefStore& prefs = engine().prefs();

    // 1.
    levels[static_cast<std::size_t>(l)].state = STATE::PASSED;
    prefs.setInt(key(c, l), static_cast<std::int32_t>(STATE::PASSED));
    if (lv < levelCount) {
        // 2. The next level of the same chapter.
        Level& next = levels[static_cast<std::size_t>(lv)];
        if (next.state == STATE::LOCK) {
            next.state = STATE::UNLOCK;
            prefs.setInt(key(c, lv), static_cast<std::int32_t>(STATE::UNLOCK));
        }
    } else if (chapter < chapterCount - 1) {
        // 3. The first level of the next chapter; the last two chapters of the table unlock none.
        auto& nextLevels = chapters[static_cast<std::size_t>(chapter)].lv;
        if (!nextLevels.empty() && nextLevels[0].state == STATE::LOCK) {
            nextLevels[0].state = STATE::UNLOCK;
            prefs.setInt(key(chapter, 0), static_cast<std::int32_t>(STATE::UNLOCK));
        }
    }
}

}  // namespace velmora
