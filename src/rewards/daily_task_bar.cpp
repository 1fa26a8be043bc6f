/*
 * Draws the daily progress bar from saved state: the stored result of each of today's levels and
 * the presence of the gift key. Nothing is cached between redraws, so UpdateTaskBar can run at any
 * time and in any order. Awake hooks the bar to its screen, whose callback then leads to the same
 * redraw as OnEnable, and OnDestroy undoes that link.
 */
#include "rewards/daily_task_bar.h"

#include <nlohmann/json.hpp>

#include "flow/game_init.h"
#include "flow/level_screen.h"
#include "platform/bound_actions.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/skeleton.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "state/catalogue.h"
#include "state/global_var.h"
#include "state/global_var_define.h"
#include "ui/ui_manager.h"

namespace velmora {

void DailyTaskBar::Awake() {
    // Without a scene reference the nearest LevelScreen among the ancestors is taken, as the walk
    // stops at the first one found.
    if (!levelScreen) {
        for (GameObject* o = gameObject()->parent(); o && !levelScreen; o = o->parent())
            levelScreen = o->getComponent<LevelScreen>();
    }
    if (LevelScreen* ls = levelScreen.get()) {
        ls->dailyTaskBar = this;
        // The callback holds a Ref and tests it, so a call after the bar is gone does nothing.
        ls->onDailyBuilt = [self = Ref<DailyTaskBar>(this)] {
            if (self) self->UpdateTaskBar();
        };
    }
}

void DailyTaskBar::OnDestroy() {
    // Unhooks only while the screen still points to this bar, so another bar that has since taken
    // the slot keeps its callback.
    if (LevelScreen* ls = levelScreen.get(); ls && ls->dailyTaskBar.get() == this) {
        ls->onDailyBuilt = nullptr;
        ls->dailyTaskBar = nullptr;
    }
}

void DailyTaskBar::OnEnable() {
    UpdateTaskBar();
}

int DailyTaskBar::SolvedToday() const {
    GameInit* init = gameInit ? gameInit.get() : GameInit::instance;
    // Level keys need the daily chapter's number; 11 stands in when there is no GameInit or
    // catalogue.
    const int daily = init && init->cs ? init->cs->DAILY : 11;
    PrefStore& prefs = engine().prefs();
    int k = 0;
    for (int lv : GlobalVar::lvdaily)
        if (prefs.getInt(levelStateKeyOf(daily, lv)) == static_cast<int>(STATE::PASSED)) ++k;
    return k;
}

void DailyTaskBar::UpdateTaskBar() {
    setActive(circle[0].get(), true);
    setActive(circle[1].get(), false);
    setActive(circle[2].get(), false);
    const int k = SolvedToday();
    // The first mark is always lit: with k = 2 all three show and the bar fills to 2/3.
    if (k >= 1) setActive(circle[1].get(), true);
    if (k >= 2) setActive(circle[2].get(), true);
    if (GameObject* next = btnNextDaily.get()) {
        // The activeSelf tests keep a redraw from replaying the opening tween on a button already
        // shown.
        if (k == 3 && !next->activeSelf()) {
            next->setActive(true);
            PlayPanelTween(next, "enable");
        } else if (k < 3 && next->activeSelf()) {
            // Its "disable" tween hides it when it ends.
            PlayPanelTween(next, "disable");
        }
    }
    if (imgTaskBar) imgTaskBar->setFillAmount(static_cast<float>(k) / 3.0f);
    if (btnGiftBox) btnGiftBox->interactable = false;
    // Only the key's presence counts, not its value.
    const bool opened = engine().prefs().hasKey(GlobalVarDefine::GIFT_READY);
    if (skeletonAnimationGift) {
        skeletonAnimationGift->gameObject()->setActive(!opened);
        if (!opened) {
            skeletonAnimationGift->Initialize(false);
            if (SkeletonAnimationState* st = skeletonAnimationGift->state())
                st->SetAnimation(0, "gif_off", true);
        }
    }
    setActive(giftBoxOpened.get(), opened);
}

void DailyTaskBar::references(RefTable& t) {
    t.ref("imgTaskBar", imgTaskBar);
    t.ref("circle", circle);
    t.ref("giftBox", giftBox);
    t.ref("btnGiftBox", btnGiftBox);
    t.ref("gameInit", gameInit);
    t.ref("skeletonAnimationGift", skeletonAnimationGift);
    t.ref("boxGift", boxGift);
    t.ref("giftBoxOpened", giftBoxOpened);
    t.ref("btnNextDaily", btnNextDaily);
    t.ref("levelScreen", levelScreen);
}

void registerDailyTaskBarComponents(ComponentRegistry& r) {
    r.add<DailyTaskBar>([](Component&, const nlohmann::json&, LoadContext&) {});
}

void registerDailyTaskBarActions(UiActions& a) {
    bound::noArg<DailyTaskBar>(a, "ClaimGift", &DailyTaskBar::ClaimGift);
}

}  // namespace velmora
