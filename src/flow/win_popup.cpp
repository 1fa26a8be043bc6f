// The win popup and what comes with it (pack offer, picture piece, the new-chapter celebration,
// the rating request), and the way on: the next level, the next chapter, the next daily puzzle,
// or back to the selection screen.
#include <algorithm>
#include <string>
#include <vector>

#include "core/level_script.h"
#include "core/play_manager.h"
#include "core/progess_bar.h"
#include "flow/game_init.h"
#include "flow/level_flow.h"
#include "flow/level_screen.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/skeleton.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "services/bridge.h"
#include "state/catalogue.h"
#include "state/global_var.h"
#include "state/global_var_define.h"
#include "ui/ui_manager.h"

namespace velmora {

using GVD = GlobalVarDefine;

namespace {

bool oneOf(int v, std::initializer_list<int> set) {
    for (int s : set)
        if (v == s) return true;
    return false;
}

const std::vector<ChapterInfo>& chapterTable(const ChapterScript* cs) {
    return cs && !cs->ChapterLoad.empty() ? cs->ChapterLoad : DefaultChapterTable();
}

// Today's three daily puzzles are all solved (stored state PASSED).
bool dailySetSolved(const PrefStore& prefs, int dailyIndex) {
    for (int lv : GlobalVar::lvdaily)
        if (prefs.getInt(levelStateKeyOf(dailyIndex, lv)) != static_cast<int>(STATE::PASSED)) return false;
    return true;
}

int dailyIndexOf(const ChapterScript* cs) {
    return cs ? cs->DAILY : 11;
}

// Places a banner halfway between two anchors: UI elements through their layout (the
// midpoint of the anchors' rectangles on screen), other objects by world position.
void placeBetween(Engine& e, GameObject* banner, GameObject* a, GameObject* b) {
    if (!banner || !a || !b) return;
    UISystem& ui = e.ui();
    auto* rt = banner->getComponent<RectTransform>();
    GameObject* parent = banner->parent();
    if (rt && parent && a->getComponent<RectTransform>() && b->getComponent<RectTransform>()) {
        Aabb2 ra = ui.screenRect(*a), rb = ui.screenRect(*b);
        Vec2 mid = ((ra.min + ra.max) * 0.5f + (rb.min + rb.max) * 0.5f) * 0.5f;
        auto frame = ui.frameOf(*parent);
        auto local = ui.screenToLocal(*parent, mid);
        if (frame && local) {
            // anchoredPosition is measured from the anchor point; screenToLocal from the pivot.
            Vec2 anchor = (rt->anchorMin + rt->anchorMax) * 0.5f;
            Vec2 offset{(anchor.x - frame->pivot.x) * frame->size.x,
                        (anchor.y - frame->pivot.y) * frame->size.y};
            rt->anchoredPosition = *local - offset;
            return;
        }
    }
    Vec3 p = (a->position() + b->position()) * 0.5f;
    p.z = 0;
    banner->setPosition(p);
}

}  // namespace

// ---------------------------------------------------------------- the popup

void LevelFlow::ShowWinPopup() {
    LevelScript* level = pm().levelScriptCur.get();
    UIManager* ui = pm().uIManager ? pm().uIManager.get() : UIManager::instance;
    // The popup belongs to the level won: without one there is nothing to show.
    if (!level || !ui) return;
    // Everything queued here is the level's, closed with it (CloseLevelPopups).
    auto push = [this, ui](GameObject* popup) {
        if (!popup) return;
        if (std::find(levelPopups_.begin(), levelPopups_.end(), popup) == levelPopups_.end())
            levelPopups_.push_back(popup->handle());
        ui->PushPanel(popup);
    };
    PrefStore& prefs = engine().prefs();
    const int C = level->chapter;
    const int L = level->lv;
    const auto& table = chapterTable(pm().cs.get());

    // 1.
    if (pm().imageHint && pm().imageHint->parent()) PlayPanelTween(pm().imageHint->parent(), "close");
    if (imageResult) {
        const int ci = C - 1, li = L - 1;
        auto& chapters = GlobalVar::chapters;
        if (ci >= 0 && ci < static_cast<int>(chapters.size()) && li >= 0 &&
            li < static_cast<int>(chapters[static_cast<std::size_t>(ci)].lv.size()))
            imageResult->sprite =
                chapters[static_cast<std::size_t>(ci)].lv[static_cast<std::size_t>(li)].resultSprite;
    }
    push(pm().panelWin.get());

    // 2. A pack offer at fixed points of the first nine chapters.
    const bool offerPoint =
        (C >= 1 && C <= 5 && oneOf(L, {6, 16, 24})) || (C >= 6 && C <= 9 && oneOf(L, {8, 16, 24}));
    if (offerPoint) {
        const bool sub = prefs.hasKey(GVD::IS_SUBSCRIPTION);
        std::vector<GameObject*> offers;
        if (panelAnimal && !prefs.hasKey(GVD::IS_BUY_ANIMALPACK) && !sub) offers.push_back(panelAnimal.get());
        if (panelChristmas && !prefs.hasKey(GVD::IS_BUY_NOELPACK) && !sub)
            offers.push_back(panelChristmas.get());
        if (panelVehicle && !prefs.hasKey(GVD::IS_BUY_VEHICLEPACK) && !sub)
            offers.push_back(panelVehicle.get());
        if (!offers.empty())
            push(offers[static_cast<std::size_t>(
                engine().random().range(0, static_cast<int>(offers.size())))]);
    }

    // 3. A picture piece at fixed levels, once each.
    if (!prefs.hasKey(GVD::giftClaimedLvKey(C, L))) {
        const bool piece =
            (C == 1 && oneOf(L, {10, 20})) || (oneOf(C, {2, 3, 4, 6, 7, 8, 9}) && oneOf(L, {10, 20, 30}));
        if (piece) {
            if (gameInit) gameInit->ClaimPiece();
            push(panelPiece.get());
        }
    }

    // 4. The daily gift once today's three daily puzzles are solved.
    if (level->isDailyLV && dailySetSolved(prefs, dailyIndexOf(pm().cs.get())) &&
        !prefs.hasKey(GVD::GIFT_READY)) {
        if (gameInit) gameInit->ClaimDailyPiece();
        push(panelPiece.get());
    }

    // 5.
    setActive(effUnlockChapter.get(), false);
    if (bannerNewChapter) bannerNewChapter->gameObject()->setActive(false);

    // 6. The first win of the last level of an ordinary chapter celebrates the next one, once.
    const int ci = C - 1;
    if (ci >= 0 && ci < static_cast<int>(table.size()) &&
        table[static_cast<std::size_t>(ci)].type == TYPE::NORAML &&
        L == table[static_cast<std::size_t>(ci)].lvAmount && prefs.getInt(GVD::unlockChapterKey(C), 0) == 0) {
        prefs.setInt(GVD::unlockChapterKey(C), 1);
        if (C < static_cast<int>(table.size()) && table[static_cast<std::size_t>(C)].type == TYPE::NORAML) {
            newChapter = C;
            // The celebration is the level's: it ends when the level goes.
            StartCoroutine(level, DelayNewchapterAnim(C));
        }
    }

    // 7.
    if (!prefs.hasKey(GVD::IS_RATED) && C == 1 && oneOf(L, {8, 11, 14})) push(pnRate.get());

    // 8. The last pushed shows first: rating, piece, offer, then the popup itself.
    ui->PopPanel();
}

// ---------------------------------------------------------------- new chapter

Routine LevelFlow::DelayNewchapterAnim(int chapter) {
    // Started by the win popup of the current level, which owns this routine.
    const Ref<LevelScript> level = pm().levelScriptCur;
    co_await WaitForSeconds(1.05f);
    // Nothing is celebrated over a level that is gone or being left.
    if (!bannerNewChapter || !level || isChangingLevel) co_return;
    GameObject* banner = bannerNewChapter->gameObject();
    // 2.
    placeBetween(engine(), banner, rectAnchor1.get(), rectAnchor2.get());
    // 3. The music dips under the celebration's sound.
    PlaySoundOnce(clipNewChapter);
    if (musicSource) {
        AudioSource* music = musicSource.get();
        TweenManager& tm = engine().tweens();
        const float clipLength = clipNewChapter.empty() ? 0 : engine().audio().clip(clipNewChapter)->length;
        tm.to([music] { return music->volume(); }, [music](float v) { music->setVolume(v); }, 0.25f, 0.1f)
            .setTarget(music->gameObject())
            .onComplete([music, &tm, clipLength] {
                tm.to([music] { return music->volume(); }, [music](float v) { music->setVolume(v); }, 1.0f,
                      0.5f)
                    .setTarget(music->gameObject())
                    .setDelay(clipLength);
            });
    }
    // 4.
    if (imgNewChapter && chapter >= 0 && chapter < static_cast<int>(sptChapter.size()))
        imgNewChapter->sprite = sptChapter[static_cast<std::size_t>(chapter)];
    // 5.
    bannerNewChapter->Initialize(true);
    bannerNewChapter->state()->ClearTracks();
    if (bannerLight) {
        bannerLight->Initialize(true);
        bannerLight->state()->ClearTracks();
    }
    banner->setActive(true);
    if (bannerLight) bannerLight->gameObject()->setActive(false);
    StartCoroutine(level.get(), DelayUlockEffect());
    // 6. The light sweeps once after the banner's entrance and after every idle loop.
    SkeletonAnimationState* st = bannerNewChapter->state();
    st->SetAnimation(0, "in", false);
    st->AddAnimation(0, "idle", true, 0);
    // The banner's state keeps this call for as long as it loops; the light and the sweep are
    // other objects and may be gone by then.
    Ref<SkeletonAnimation> light = bannerLight;
    Ref<TweenAnimation> sweep = lightRun;
    st->Complete.push_back([light, sweep](SkeletonTrackEntry& e) {
        if (e.animation != "in" && e.animation != "idle") return;
        if (light) {
            light->gameObject()->setActive(true);
            if (light->state()) {
                light->state()->SetAnimation(0, "idle", false);
                light->state()->Update(0);
            }
        }
        if (sweep) sweep->restart();
    });
}

Routine LevelFlow::DelayUlockEffect() {
    co_await NextFrame();
    setActive(effUnlockChapter.get(), true);
}

void LevelFlow::NewChapterClick() {
    if (isChangingLevel) return;
    isChangingLevel = true;
    PlayPanelTween(pm().panelWin.get(), "disable");
    ShowTransition();
    StartCoroutine(this, WaitForNewChapterClick());
}

Routine LevelFlow::WaitForNewChapterClick() {
    co_await WaitForSeconds(0.5f);
    SetGamePlayActive(false);
    if (levelScreen) levelScreen->CreateLv(newChapter);
    PlayLevelScreenEnable();
    setActive(lvPanelCanvas.get(), true);
    setActive(panelPause.get(), false);
    setActive(utilityWinBtn.get(), false);
    PlayMusic(musicMainMenu);
    DestroyCurrentLevel();
    pm().levelScriptCur = nullptr;
    isChangingLevel = false;
}

// ---------------------------------------------------------------- next

void LevelFlow::LoadNextLV() {
    if (isChangingLevel) return;
    isChangingLevel = true;
    ShowTransition();
    if (pm().levelScriptCur && pm().levelScriptCur->isTrial) {
        StartCoroutine(this, WairForLoadNextTrial(0.5f));
        return;
    }
    if (Bridge::instance && Bridge::instance->isUseHeart && engine().prefs().getInt(GVD::HEART_AMOUNT) > 0 &&
        Win_ReduceHeartEffect) {
        Win_ReduceHeartEffect->setActive(true);
        PlayPanelTween(Win_ReduceHeartEffect.get(), "enable");
    }
    StartCoroutine(this, WairForLoadNextLv(0.5f));
}

Routine LevelFlow::WairForLoadNextLv(float time) {
    // The level just won, as it is when the button is pressed.
    LevelScript* won = pm().levelScriptCur.get();
    const int C = won ? won->chapter : 0;
    const int L = won ? won->lv : 0;
    const bool daily = won && won->isDailyLV;
    co_await WaitForSeconds(time);

    auto& chapters = GlobalVar::chapters;
    const int chapterCount = static_cast<int>(chapters.size());
    const int ci = C - 1;
    const int levelCount =
        ci >= 0 && ci < chapterCount ? static_cast<int>(chapters[static_cast<std::size_t>(ci)].lv.size()) : 0;
    const int maxNormal = pm().cs && pm().cs->MAX_NORMAL > 0 ? pm().cs->MAX_NORMAL : 10;
    auto playable = [&](int chapterIndex, int levelIndex) {
        if (chapterIndex < 0 || chapterIndex >= chapterCount) return false;
        auto& levels = chapters[static_cast<std::size_t>(chapterIndex)].lv;
        if (levelIndex < 0 || levelIndex >= static_cast<int>(levels.size())) return false;
        STATE s = levels[static_cast<std::size_t>(levelIndex)].state;
        return s == STATE::UNLOCK || s == STATE::PASSED;
    };

    GameObject* next = nullptr;
    int nextChapter = 0, nextLv = 0;
    if (!daily && ci >= 0 && L < levelCount) {
        // The next level of the chapter, when it is open.
        if (playable(ci, L)) {
            nextChapter = C;
            nextLv = L + 1;
        }
    } else if (C >= 1 && C < maxNormal) {
        // The first level of the next chapter, when it is open.
        if (playable(C, 0)) {
            nextChapter = C + 1;
            nextLv = 1;
        }
    } else if (daily) {
        // The day's daily puzzles in their drawn order; none after the third.
        const auto& d = GlobalVar::lvdaily;
        int index = -1;
        if (L == d[0] + 1)
            index = d[1];
        else if (L == d[1] + 1)
            index = d[2];
        if (index >= 0) {
            nextChapter = C;
            nextLv = index + 1;
        }
    }
    if (nextChapter > 0) co_await FindLvTemplate(nextChapter, nextLv, next);

    if (next) {
        DestroyCurrentLevel();
        if (pm().progessBar) pm().progessBar->UpdateProgress(0);
        setActive(pm().panelWin.get(), false);
        CreateLvObject(next, nextChapter, nextLv);
        PlaySoundOnce(musicNewLv);
    } else {
        // Nothing to play next: back to the selection screen (the music stays).
        SetGamePlayActive(false);
        if (daily) {
            RebuildDailyScreen();
            setActive(pnDailyLvScreen.get(), true);
            PlayLevelScreenEnable();
        } else {
            if (levelScreen) levelScreen->CreateLv(C - 1);
            PlayLevelScreenEnable();
            setActive(lvPanelCanvas.get(), true);
        }
        setActive(panelPause.get(), false);
        setActive(utilityWinBtn.get(), false);
        setActive(pm().panelWin.get(), false);
        DestroyCurrentLevel();
    }
    isChangingLevel = false;
}

}  // namespace velmora
