/*
 * Runs a bonus calendar whose progress lives in the preference store: one key for each claimed
 * slot and the date of the last claim. OnEnable chooses the buttons from that state, and
 * UpdateBonusInfo then draws the slots. A daily claim grants the slot's reward, writes both
 * records and redraws, which moves the current slot on by one. It may then offer the following
 * slot for watching an ad; that claim grants its reward but is remembered only in memory. The UI
 * actions at the end lead buttons to the single calendar.
 */
#include "rewards/daily_bonus.h"

#include <nlohmann/json.hpp>

#include "core/play_manager.h"
#include "economy/hearts.h"
#include "economy/hints.h"
#include "flow/game_init.h"
#include "flow/level_flow.h"
#include "platform/bound_actions.h"
#include "platform/callback_event.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/singleton.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "services/bridge.h"
#include "state/date_forms.h"
#include "state/global_var_define.h"
#include "ui/ui_manager.h"

namespace velmora {

using GVD = GlobalVarDefine;

DailyBonus* DailyBonus::instance = nullptr;

namespace {

enum class Reward { Hints, Hearts, Piece };
struct DayReward {
    Reward kind;
    int amount;
};
// Indexed by the zero-based slot, so kRewards[6] gives two hints on the seventh day. The amount of
// a Piece is not read by grant().
constexpr std::array<DayReward, DailyBonus::kDays> kRewards{{
    {Reward::Hints, 1},
    {Reward::Hearts, 3},
    {Reward::Piece, 1},
    {Reward::Hints, 1},
    {Reward::Hearts, 3},
    {Reward::Piece, 1},
    {Reward::Hints, 2},
    {Reward::Hearts, 5},
    {Reward::Hints, 3},
    {Reward::Piece, 1},
}};

// Opacity of a slot that is neither claimed nor current.
constexpr float kDimmed = 0.4f;

std::string today(Engine& e) {
    return ShortDateText(e.clock().now());
}

// Entry i of a slot list, or null past its end (the scene may list fewer than ten).
template <class T>
T* slotAt(const std::vector<Ref<T>>& v, int i) {
    return i >= 0 && i < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(i)].get() : nullptr;
}
Graphic* graphicAt(const std::vector<Ref<Image>>& v, int i) {
    return slotAt(v, i);
}
Graphic* graphicAt(const std::vector<Ref<Text>>& v, int i) {
    return slotAt(v, i);
}

}  // namespace

// Counts from the highest claimed slot, not from the number of keys: with keys 0, 1 and 3 the
// result is 4. No keys give 0, and a claimed last slot gives kDays, which means that no slot is
// left.
int NextBonusDay(Engine& e) {
    PrefStore& prefs = e.prefs();
    int last = -1;
    for (int i = 0; i < DailyBonus::kDays; ++i)
        if (prefs.hasKey(GVD::dailyBonusKey(i))) last = i;
    return last + 1;
}

bool BonusClaimedToday(Engine& e) {
    PrefStore& prefs = e.prefs();
    // The chapter screen writes today's date when the key is absent, before any claim: only a
    // date written with a claimed day counts.
    if (NextBonusDay(e) == 0) return false;
    // ClaimBonus writes the date through the same today() helper. The two must keep one text form,
    // because they are compared as strings.
    return prefs.hasKey(GVD::LAST_DAY_BONUS_CLAIMED) &&
           prefs.getString(GVD::LAST_DAY_BONUS_CLAIMED) == today(e);
}

bool DailyBonusDue(Engine& e) {
    return NextBonusDay(e) < DailyBonus::kDays && !BonusClaimedToday(e);
}

// Before a calendar has registered itself as the instance, the panel is looked up by its object
// name. The result is null if the scene has neither.
DailyBonus* DailyBonus::find(Engine& e) {
    if (instance) return instance;
    GameObject* o = e.scene().findByName("PanelDailyBonus");
    return o ? o->getComponent<DailyBonus>() : nullptr;
}

PlayManagerScript* DailyBonus::controller() {
    if (!playManager) playManager = PlayManagerScript::instance;
    return playManager.get();
}

// The scene's background list sets the number of slots drawn, and an empty list means kDays. The
// reward table keeps its own length, so grant() checks against kDays separately.
int DailyBonus::days() const {
    return imagesBG.empty() ? kDays : static_cast<int>(imagesBG.size());
}

// ---------------------------------------------------------------- lifecycle

void DailyBonus::Awake() {
    // A second calendar leaves here with coloursTaken_ still false, which is the flag OnEnable
    // tests.
    if (!claimInstance(this)) return;
    slotColours_.resize(static_cast<std::size_t>(days()));
    for (int i = 0; i < days(); ++i) {
        // The scene's colours are saved before the first drawing, because setSlotLook overwrites
        // their alpha. The order of the four graphics must match the one there, since colours are
        // found by position.
        const std::array<Graphic*, 4> g{graphicAt(imagesBG, i), graphicAt(imagesContent, i),
                                        graphicAt(text, i), graphicAt(text2, i)};
        for (std::size_t k = 0; k < 4; ++k)
            slotColours_[static_cast<std::size_t>(i)][k] = g[k] ? g[k]->color() : Color::white();
    }
    coloursTaken_ = true;
}

void DailyBonus::OnDestroy() {
    releaseInstance(this);
}

void DailyBonus::OnEnable() {
    if (!coloursTaken_) return;  // a duplicate being destroyed
    Engine& e = engine();
    if (!BonusClaimedToday(e)) {
        // A new day (also within one run): the claim is open again.
        showButtons(true, false);
        adClaimed_ = false;
    } else if (!isClaimDaily) {
        // Claimed today in an earlier run: nothing to take until tomorrow.
        showButtons(false, false);
    }
    // Comes after the button choice, because it reads which buttons are active to decide on the
    // come-back notice. After a claim made in this run, neither branch applies and the buttons
    // stay as they were.
    UpdateBonusInfo(true);
}

// ---------------------------------------------------------------- drawing

void DailyBonus::setSlotLook(int i, bool restored) {
    const std::array<Graphic*, 4> g{graphicAt(imagesBG, i), graphicAt(imagesContent, i), graphicAt(text, i),
                                    graphicAt(text2, i)};
    for (std::size_t k = 0; k < 4; ++k) {
        if (!g[k]) continue;
        // Starts from the saved colour, so repeated drawing does not add up. Only alpha changes,
        // and a restored slot gets full opacity whatever alpha the scene gave it.
        Color c = i < static_cast<int>(slotColours_.size()) ? slotColours_[static_cast<std::size_t>(i)][k]
                                                            : Color::white();
        c.a = restored ? 1.0f : kDimmed;
        g[k]->setColor(c);
    }
}

void DailyBonus::setSlotBackground(int i, const SpriteRef& sprite) {
    if (Image* bg = slotAt(imagesBG, i)) bg->sprite = sprite;
}

void DailyBonus::setTick(int i, bool shown) {
    if (Graphic* t = graphicAt(imagesTick, i)) t->gameObject()->setActive(shown);
}

void DailyBonus::showButtons(bool claim, bool claimAgain) {
    setActive(btnClaim.get(), claim);
    setActive(btnClaimAgain.get(), claimAgain);
    if (claimAgain) PlayPanelTween(btnClaimAgain.get(), "enable");
}

// Redraws from the store alone. With slots 0 to 2 claimed, curDayBonus becomes 3: slots 0 to 3 are
// bright, 0 to 2 carry ticks, 3 has the current background, and the rest are dimmed.
void DailyBonus::UpdateBonusInfo(bool enabling) {
    const int n = days();
    int last = -1;
    PrefStore& prefs = engine().prefs();
    for (int i = 0; i < n; ++i) {
        setSlotBackground(i, spBGNormal);
        const bool claimed = prefs.hasKey(GVD::dailyBonusKey(i));
        setSlotLook(i, claimed);
        setTick(i, claimed);
        if (claimed) last = i;
    }
    curDayBonus = last + 1;
    if (curDayBonus < n) {
        setSlotLook(curDayBonus, true);
        setSlotBackground(curDayBonus, spBGCurDayBonus);
    } else {
        showButtons(false, false);
        // Shown with the tenth tick right after its claim (the piece panel still waits for the
        // close); never opened again afterwards.
        if (enabling) gameObject()->setActive(false);
    }
    // Read only now, since showButtons may have just hidden both when every slot is claimed.
    const bool claimShown = btnClaim && btnClaim->activeSelf();
    const bool againShown = btnClaimAgain && btnClaimAgain->activeSelf();
    // This opening's ad claim is still on show until the panel is drawn on another day.
    if (adClaimed_ && !claimShown && !againShown) drawAdClaimed(curDayBonus);
    setActive(comeBack.get(), curDayBonus < n && !claimShown && !againShown);
}

// Only draws; the store is not touched. For d = 3, slots 0 to 3 get ticks and slot 4 looks
// current. When d is the last slot, nothing is marked as current.
void DailyBonus::drawAdClaimed(int d) {
    const int n = days();
    for (int i = 0; i < n; ++i) {
        setSlotBackground(i, spBGNormal);
        setSlotLook(i, i <= d);
        setTick(i, i <= d);
    }
    if (d + 1 < n) {
        setSlotLook(d + 1, true);
        setSlotBackground(d + 1, spBGCurDayBonus);
    }
}

// ---------------------------------------------------------------- claims

void DailyBonus::grant(int d) {
    // The slot count comes from the scene and may exceed the reward table, so an index past the
    // table grants nothing.
    if (d < 0 || d >= kDays) return;
    const DayReward r = kRewards[static_cast<std::size_t>(d)];
    if (r.kind == Reward::Piece) {
        // A piece has no counter or claim effect here; GameInit and the piece panel take over.
        ClaimDailyPiece();
        return;
    }
    if (d < static_cast<int>(claimDailyEffect.size()))
        setActive(claimDailyEffect[static_cast<std::size_t>(d)].get(), true);
    PrefStore& prefs = engine().prefs();
    const char* key = r.kind == Reward::Hints ? GVD::HINT_AMOUNT : GVD::HEART_AMOUNT;
    prefs.setInt(key, prefs.getInt(key) + r.amount);
    // The counters on screen show the new amount at once.
    if (r.kind == Reward::Hints && Hints::instance) Hints::instance->UpdateHintCounters();
    if (r.kind == Reward::Hearts && Hearts::instance) Hearts::instance->UpdateAllHeartBars();
}

void DailyBonus::ClaimBonus(bool isNextBonus) {
    // Copied first, because UpdateBonusInfo moves curDayBonus on before this method returns.
    const int d = curDayBonus;
    grant(d);
    if (isNextBonus) {
        PlayPanelTween(btnClaimAgain.get(), "click");
        // An ad claim writes neither the slot's key nor the date and leaves curDayBonus where it
        // is. UpdateBonusInfo therefore still sees the slot as unclaimed and relies on adClaimed_
        // to draw its tick.
        drawAdClaimed(d);
        return;
    }
    PrefStore& prefs = engine().prefs();
    // Both records must be written before UpdateBonusInfo, which finds the claimed slots in the
    // store. BonusClaimedToday needs both as well: the date alone does not count.
    prefs.setString(GVD::LAST_DAY_BONUS_CLAIMED, today(engine()));
    prefs.setInt(GVD::dailyBonusKey(d), 1);
    UpdateBonusInfo();
}

void DailyBonus::ClaimDailyBonus() {
    Engine& e = engine();
    if (BonusClaimedToday(e)) {
        log::info("daily bonus: already claimed today");
        showButtons(false, false);
        setActive(comeBack.get(), curDayBonus < days());
        return;
    }
    if (NextBonusDay(e) >= days()) return;
    // Opens the way for ClaimNextDay, which refuses unless a daily claim was made in this run.
    isClaimDaily = true;
    adClaimed_ = false;
    curDayBonus = NextBonusDay(e);
    // Moves curDayBonus to the following slot. After a claim of slot 3 it is 4, the slot an ad
    // would grant; after the last slot it equals days(), and no ad is offered.
    ClaimBonus(false);
    // The ad may grant the day after, while there is one.
    const bool more = curDayBonus < days();
    showButtons(false, more);
    setActive(comeBack.get(), false);
}

void DailyBonus::ClaimNextDay() {
    // Only right after today's claim in this run, and once for it.
    if (!isClaimDaily || adClaimed_ || !BonusClaimedToday(engine()) || curDayBonus >= days()) return;
    WatchAdsForDailyBonus();
}

void DailyBonus::WatchAdsForDailyBonus() {
    if (!Bridge::instance) return;
    // The answer arrives later, when the calendar may be gone, so the reference is tested in the
    // callback and again in the queued action.
    Ref<DailyBonus> self(this);
    Bridge::instance->FreeNextDailyBonus(CallbackEvent([self] {
        if (!self) return;
        PlayManagerScript* pm = self->controller();
        if (!pm) return;
        // The reward is queued with the play manager instead of being granted inside the ad's
        // callback, because it changes preferences and scene objects.
        pm->ExecuteOnMainThread.enqueue([self] {
            // A second ad answered for the same claim grants nothing more.
            if (!self || self->adClaimed_) return;
            // Set before the grant, so later answers stop at the test above; ClaimNextDay checks
            // the same flag before it asks for another ad.
            self->adClaimed_ = true;
            self->ClaimBonus(true);
            // Hidden after ClaimBonus, which still plays the click tween on this button.
            setActive(self->btnClaimAgain.get(), false);
            setActive(self->comeBack.get(), self->curDayBonus < self->days());
            if (Bridge::instance) Bridge::instance->WatchAdsFreeNextDailyBonusSuccess();
        });
    }));
}

void DailyBonus::ClaimDailyPiece() {
    // The piece is claimed even when no panel can be shown for it.
    if (GameInit::instance) GameInit::instance->ClaimPiece();
    LevelFlow* flow = LevelFlow::instance;
    if (UIManager::instance && flow && flow->panelPiece)
        UIManager::instance->PushPanel(flow->panelPiece.get());
    isShowPiecePn = true;
}

void DailyBonus::CheckShowPiece() {
    // The queue goes on when the calendar closes: the piece panel of a piece day first (pushed
    // last), else whatever the chapter screen queued behind the calendar.
    isShowPiecePn = false;
    if (UIManager::instance) UIManager::instance->PopPanel();
}

// ---------------------------------------------------------------- content

void DailyBonus::references(RefTable& t) {
    t.ref("spBGNormal", spBGNormal);
    t.ref("spBGCurDayBonus", spBGCurDayBonus);
    t.ref("imagesBG", imagesBG);
    t.ref("imagesContent", imagesContent);
    t.ref("text", text);
    t.ref("text2", text2);
    t.ref("imagesTick", imagesTick);
    t.ref("btnClaim", btnClaim);
    t.ref("btnClaimAgain", btnClaimAgain);
    t.ref("claimDailyEffect", claimDailyEffect);
    t.ref("comeBack", comeBack);
    t.ref("playManager", playManager);
}

void registerDailyBonusComponents(ComponentRegistry& r) {
    // The component reads no values of its own from the scene data; its content comes through
    // references().
    r.add<DailyBonus>([](Component&, const nlohmann::json&, LoadContext&) {});
}

namespace {
// An object outside a scene gives null, and the actions below then do nothing.
DailyBonus* calendarOf(GameObject& o) {
    Scene* s = o.scene();
    return s ? DailyBonus::find(s->engine()) : nullptr;
}
}  // namespace

void registerDailyBonusActions(UiActions& a) {
    using nlohmann::json;
    // On any object: the calendar's buttons reach the single calendar.
    a.addObject("ClaimDailyBonus", [](GameObject& o, const json&) {
        if (DailyBonus* b = calendarOf(o)) b->ClaimDailyBonus();
    });
    a.addObject("ClaimNextDay", [](GameObject& o, const json&) {
        if (DailyBonus* b = calendarOf(o)) b->ClaimNextDay();
    });
    a.addObject("CheckShowPiece", [](GameObject& o, const json&) {
        if (DailyBonus* b = calendarOf(o)) b->CheckShowPiece();
    });
}

}  // namespace velmora
