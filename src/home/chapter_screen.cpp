// The chapter screen's opening sequence, its chapter buttons and screen swaps, the back key and
// the daily-puzzle button.
#include "home/chapter_screen.h"

#include <charconv>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/play_manager.h"
#include "flow/daily_levels.h"
#include "flow/game_init.h"
#include "flow/level_flow.h"
#include "flow/level_screen.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/scroll_view.h"
#include "platform/singleton.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "rewards/daily_bonus.h"
#include "state/catalogue.h"
#include "state/date_forms.h"
#include "state/global_var.h"
#include "state/global_var_define.h"
#include "ui/ui_manager.h"

namespace velmora {

using GVD = GlobalVarDefine;

ChapterScreen* ChapterScreen::instance = nullptr;

// Before Awake has claimed the instance, or after it is released, the screen is looked up by
// object name, so callers get it whatever the load order. The result is null when the scene has no
// "Chapters" object or that object lacks this component, and callers have to test for it.
ChapterScreen* ChapterScreen::find(Engine& e) {
    if (instance) return instance;
    GameObject* o = e.scene().findByName("Chapters");
    return o ? o->getComponent<ChapterScreen>() : nullptr;
}

// A scene reference in cs wins; otherwise the component beside this one is looked up and kept. A
// failed lookup is not remembered, so the next call tries again, and callers must accept null.
ChapterScript* ChapterScreen::catalogue() {
    if (!cs) cs = gameObject()->getComponent<ChapterScript>();
    return cs.get();
}

// Works like catalogue(), but searches the scene by name. Only a hit is stored, so a level screen
// that appears later is still found.
LevelScreen* ChapterScreen::levelScreen() {
    if (!ls) {
        if (GameObject* o = engine().scene().findByName("LevelSelect")) ls = o->getComponent<LevelScreen>();
    }
    return ls.get();
}

// ---------------------------------------------------------------- lifecycle

void ChapterScreen::Awake() {
    // A screen that fails to claim the instance stops here: it installs no price hook and starts
    // no countdown.
    if (!claimInstance(this)) return;
    if (ChapterScript* c = catalogue()) {
        // The hook captures a Ref instead of a bare this, so a price change arriving after the
        // screen is gone does nothing.
        c->packPriceChanged = [self = Ref<ChapterScreen>(this)](int type) {
            if (self) self->applyPrice(type);
        };
        // Prices set before the hook was installed were not passed on, so the three pack types are
        // applied once by hand.
        for (int type = 0; type < 3; ++type) applyPrice(type);
    }
    // The level screen turns the strip to the chapter it shows; its file cannot name the strip.
    if (LevelScreen* l = levelScreen(); l && chapterStrip) {
        // Only empty fields are filled, so a strip or paging script the level screen already has
        // is kept.
        if (!l->chapterScrollView) l->chapterScrollView = chapterStrip;
        if (!l->chapterScrollViewScript)
            l->chapterScrollViewScript = chapterStrip->gameObject()->getComponent<ChapterScrollView>();
    }
    StartCoroutine(this, CountDownNoelPack());
}

void ChapterScreen::OnDestroy() {
    // Only the screen holding the instance clears the hook. Without this test, destroying a
    // duplicate would cut the live screen off from price changes. The cached cs is used here,
    // since Awake resolved it before setting the hook.
    if (instance != this) return;
    if (ChapterScript* c = cs.get()) c->packPriceChanged = nullptr;
    releaseInstance(this);
}

// Runs on each activation, so coming back from a level screen repeats the whole sequence. Steps
// meant to happen once are held back by a global flag or a stored key.
void ChapterScreen::OnEnable() {
    OpeningSequence();
}

void ChapterScreen::Update() {
    // The calendar's dot follows the claim and the date while the screen is up.
    if (bonusDue) setActive(bonusDue.get(), DailyBonusDue(engine()));
    // The back key closes a popup first (the panel manager takes those presses); a press no
    // popup took ends the game from this screen.
    if (TakeScreenBack(*this)) engine().requestQuit();
}

// ---------------------------------------------------------------- opening sequence

void ChapterScreen::OpeningSequence() {
    // The order matters: locks and pack state are refreshed first, because the offer pick further
    // down reads the sale badges. Panels are pushed next, and the delayed pop is started last,
    // when everything is queued.
    ChapterScript* c = catalogue();
    if (c) c->UpdateChapterLocked();
    UpdatePackState();

    if (auto* rt = dailyBtn ? dailyBtn->getComponent<RectTransform>() : nullptr) rt->anchoredPosition.y = 350;
    UIManager* ui = UIManager::instance;
    // The daily button goes through the panel stack like a popup. The search keeps it from being
    // stacked twice when the screen opens again while it is still there.
    if (ui && dailyBtn && !ui->SearchObjInStack(dailyBtn.get())) ui->PushPanel(dailyBtn.get());

    Engine& e = engine();
    // One offer is made while the flag is unset. The flag is raised even if no UI manager or panel
    // was found, so later openings skip this block.
    if (!GlobalVar::isShowvip_pack) {
        // The upper bound is exclusive, as the indexing by range(0, size) below requires, so d is
        // 0 or 1. A 1 picks the subscription offer and a 0 picks a pack, unless no pack is on
        // sale, when the subscription offer is used either way.
        const int d = e.random().range(0, 2);
        std::vector<ExtendPack*> onSale;
        for (ExtendPack* p : {christmasPack.get(), animalPack.get(), vehiclePack.get()}) {
            if (p && p->imgSale && p->imgSale->activeSelf()) onSale.push_back(p);
        }
        GameObject* offer = nullptr;
        if (d == 1 || onSale.empty()) {
            offer = panelVip.get();
        } else {
            // onSale has at least one entry here. With two packs on sale the index is 0 or 1.
            ExtendPack* chosen =
                onSale[static_cast<std::size_t>(e.random().range(0, static_cast<int>(onSale.size())))];
            offer = chosen->offerPanel();
        }
        if (ui && offer) ui->PushPanel(offer);
        GlobalVar::isShowvip_pack = true;
    }

    PrefStore& prefs = e.prefs();
    // Only a missing key is written, so a stored claim date is never overwritten by opening the
    // screen.
    if (!prefs.hasKey(GVD::LAST_DAY_BONUS_CLAIMED))
        prefs.setString(GVD::LAST_DAY_BONUS_CLAIMED, ShortDateText(e.clock().now()));

    LevelFlow* flow = LevelFlow::instance;
    GameObject* panelPiece = flow ? flow->panelPiece.get() : nullptr;
    // The key's presence is the whole signal; its value is not read. Deleting it at the end keeps
    // the next opening from claiming the same piece again.
    if (prefs.hasKey(GVD::PIECE_REWARD_DAILY)) {
        if (GameInit::instance) GameInit::instance->ClaimPiece();
        if (ui && panelPiece) ui->PushPanel(panelPiece);
        prefs.deleteKey(GVD::PIECE_REWARD_DAILY);
    }

    // The bonus calendar opens from its button, shown while days remain; its dot says today's
    // claim is waiting.
    if (!panelDailyBonus)
        if (DailyBonus* bonus = DailyBonus::find(e)) panelDailyBonus = bonus->gameObject();
    setActive(btnDailyBonus.get(), NextBonusDay(e) < DailyBonus::kDays);
    setActive(bonusDue.get(), DailyBonusDue(e));

    // The delayed pop is skipped while a reward panel is already showing. Otherwise any earlier
    // pop is stopped first, so closing and reopening the screen within the delay leads to one
    // PopPanel instead of two.
    const bool pieceShown = panelPiece && panelPiece->activeSelf();
    const bool bonusShown = panelDailyBonus && panelDailyBonus->activeSelf();
    if (!pieceShown && !bonusShown) {
        StopCoroutine(this, firstPanel_);
        firstPanel_ = StartCoroutine(this, ShowFirstPanel(c ? c->timeLoading : 0.5f));
    }
}

// The UI manager is read after the wait, since it may have changed meanwhile. Resetting
// timeLoading makes a longer delay from the content count once: with 2 in the file, the first
// opening waits 2 seconds and later ones 0.5.
Routine ChapterScreen::ShowFirstPanel(float delay) {
    co_await WaitForSeconds(delay);
    if (UIManager::instance) UIManager::instance->PopPanel();
    if (ChapterScript* c = catalogue()) c->timeLoading = 0.5f;
}

// Writes the same starting date as the opening sequence, and does nothing when a date is already
// stored.
void ChapterScreen::SubscriptionPieceRewardClose() {
    PrefStore& prefs = engine().prefs();
    if (!prefs.hasKey(GVD::LAST_DAY_BONUS_CLAIMED))
        prefs.setString(GVD::LAST_DAY_BONUS_CLAIMED, ShortDateText(engine().clock().now()));
}

// ---------------------------------------------------------------- screens

void ChapterScreen::OpenChapter(int chapter) {
    LevelScreen* l = levelScreen();
    if (!l) {
        log::warn("chapter screen: no level screen");
        return;
    }
    // The levels are built before the screens swap, so the level screen appears already filled.
    // The chapter number is passed on unchecked. When there is no level screen, the early return
    // leaves this one up.
    l->CreateLv(chapter);
    gameObject()->setActive(false);
    l->gameObject()->setActive(true);
    if (LevelFlow::instance) LevelFlow::instance->PlayLevelScreenEnable();
}

void ChapterScreen::DailyPressed() {
    // The daily screen is also a LevelScreen, but it is reached through the level flow and not
    // through ls. Any missing link in that chain leaves daily null and this screen showing.
    LevelFlow* flow = LevelFlow::instance;
    GameObject* dailyScreen = flow ? flow->pnDailyLvScreen.get() : nullptr;
    LevelScreen* daily = dailyScreen ? dailyScreen->getComponent<LevelScreen>() : nullptr;
    if (!daily) {
        // Today's set is still drawn, so the day's puzzles are fixed from the first press.
        TodayDailySet(engine(), catalogue());
        log::warn("chapter screen: no daily screen");
        return;
    }
    daily->CreateDailyLV();
    gameObject()->setActive(false);
    dailyScreen->setActive(true);
    if (auto* anim = dailyScreen->getComponent<Animator>()) anim->Play("LevelScreenEnable2");
}

// ---------------------------------------------------------------- references

void ChapterScreen::references(RefTable& t) {
    // The strings are the names under which references are bound, so renaming a member must not
    // change its string without changing the scene data too.
    t.ref("cs", cs);
    t.ref("ls", ls);
    t.ref("curChapterClicked", curChapterClicked);
    t.ref("noelPackBG", noelPackBG);
    t.ref("PanelSuggestChristmasPack", PanelSuggestChristmasPack);
    t.ref("textOldPrice", textOldPrice);
    t.ref("textOldPrice2", textOldPrice2);
    t.ref("textNewPrice", textNewPrice);
    t.ref("textNewPrice2", textNewPrice2);
    t.ref("timeEndPack", timeEndPack);
    t.ref("timeEndPack2", timeEndPack2);
    t.ref("christmasPack", christmasPack);
    t.ref("vehiclePack", vehiclePack);
    t.ref("animalPack", animalPack);
    t.ref("dailyBtn", dailyBtn);
    t.ref("vipBtn", vipBtn);
    t.ref("panelVip", panelVip);
    t.ref("panelDailyBonus", panelDailyBonus);
    t.ref("btnDailyBonus", btnDailyBonus);
    t.ref("bonusDue", bonusDue);
    t.ref("chapterStrip", chapterStrip);
    t.ref("soundSource", soundSource);
}

}  // namespace velmora

// ---------------------------------------------------------------- loaders and bindings

#include <nlohmann/json.hpp>

#include "platform/bound_actions.h"
#include "platform/resources.h"

namespace velmora {

using nlohmann::json;

// Each loader passes the member's current value as the fallback, so a key absent from the content
// leaves the default from the class in place.
void registerChapterScreenComponents(ComponentRegistry& r) {
    // The catalogue owner's loader: its screen value (the references are declared).
    r.add<ChapterScript>([](Component& c, const json& j, LoadContext&) {
        auto& s = static_cast<ChapterScript&>(c);
        s.timeLoading = jsonValue(j, "timeLoading", s.timeLoading);
    });
    r.add<ChapterScreen>([](Component& c, const json& j, LoadContext&) {
        auto& s = static_cast<ChapterScreen&>(c);
        s.musicBuyChristmasSuccess = jsonValue(j, "musicBuyChristmasSuccess", s.musicBuyChristmasSuccess);
        s.musicBuyAnimalSuccess = jsonValue(j, "musicBuyAnimalSuccess", s.musicBuyAnimalSuccess);
        s.musicBuyVehicleSuccess = jsonValue(j, "musicBuyVehicleSuccess", s.musicBuyVehicleSuccess);
    });
    r.add<ExtendPack>([](Component& c, const json& j, LoadContext&) {
        auto& p = static_cast<ExtendPack&>(c);
        // "type" names the component, so the pack's type is "packType" in content.
        const int type = jsonValue(j, "packType", static_cast<int>(p.type));
        // Checked before the cast, because the enum would accept any integer: a packType of 3
        // stops the load here instead of becoming a pack no lookup knows.
        if (type < 0 || type > 2) throw std::runtime_error("packType: a pack type is 0, 1 or 2");
        p.type = static_cast<PACK_TYPE>(type);
        // Both prices default to 2.99, which is no sale. Content with newPrice 1.99 and oldPrice
        // 2.99 gives a saving of 33.4 percent, shown as "-33%".
        p.newPrice = jsonValue(j, "newPrice", p.newPrice);
        p.oldPrice = jsonValue(j, "oldPrice", p.oldPrice);
    });
    r.add<ChapterScrollView>([](Component& c, const json& j, LoadContext&) {
        auto& s = static_cast<ChapterScrollView&>(c);
        s.time = jsonValue(j, "time", s.time);
        s.clip = jsonValue(j, "clip", s.clip);
    });
    r.add<CustomScrollView>([](Component& c, const json& j, LoadContext&) {
        auto& s = static_cast<CustomScrollView&>(c);
        s.speed = jsonValue(j, "speed", s.speed);
    });
}

void registerChapterScreenActions(UiActions& a) {
    using CS = ChapterScreen;
    using bound::noArg;
    // An argument that is not an integer is ignored; a JSON 2.0 counts as a float, so it opens
    // nothing.
    a.add<CS>("OpenChapter", std::function<void(CS&, const json&)>([](CS& s, const json& arg) {
                  if (arg.is_number_integer()) s.OpenChapter(arg.get<int>());
              }));
    noArg<CS>(a, "DailyPressed", &CS::DailyPressed);
    noArg<CS>(a, "BuyChristmasPack", &CS::BuyChristmasPack);
    noArg<CS>(a, "VipPressed", &CS::VipPressed);
    noArg<CS>(a, "SubscriptionPieceRewardClose", &CS::SubscriptionPieceRewardClose);
    noArg<CS>(a, "UpdatePackState", &CS::UpdatePackState);
    // Bound on the pack entry, so the clicked component itself says which pack is meant and no
    // argument is needed.
    a.add<ExtendPack>("PackClicked",
                      std::function<void(ExtendPack&, const json&)>([](ExtendPack& p, const json&) {
                          if (CS* s = CS::find(p.engine())) s->PackClicked(&p);
                      }));

    // On any object: the offer popups and the level selection are files of their own and cannot
    // name the chapter screen. "PurchasePack" takes the pack type (0 Christmas, 1 animals,
    // 2 vehicles); "OpenPack" opens a pack once its bundle is loaded (the pack button's tween).
    a.addObject("PurchasePack", [](GameObject& o, const json& arg) {
        CS* s = o.scene() ? CS::find(o.scene()->engine()) : nullptr;
        // The integer test must come before get<int>(), which throws on a string or an object.
        if (!s || !arg.is_number_integer() || arg.get<int>() < 0 || arg.get<int>() > 2) return;
        s->PurchasePack(s->pack(static_cast<PACK_TYPE>(arg.get<int>())));
    });
    a.addObject("OpenPack", [](GameObject& o, const json& arg) {
        CS* s = o.scene() ? CS::find(o.scene()->engine()) : nullptr;
        if (!s || !arg.is_number_integer() || arg.get<int>() < 0 || arg.get<int>() > 2) return;
        // OpenPack takes a reference, so a pack missing from the scene has to be caught here.
        if (ExtendPack* p = s->pack(static_cast<PACK_TYPE>(arg.get<int>()))) s->OpenPack(*p);
    });
    a.addObject("VipPressed", [](GameObject& o, const json&) {
        if (CS* s = o.scene() ? CS::find(o.scene()->engine()) : nullptr) s->VipPressed();
    });
}

}  // namespace velmora
