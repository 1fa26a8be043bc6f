// The ten-day bonus calendar. Each day the player may claim the reward of the next unclaimed day
// (hints, hearts or a picture piece); right after that claim a rewarded ad also grants the
// following day's reward at once (that day stays the one the next normal claim grants). Once the
// tenth day is claimed the calendar is never shown again.
//
// `DailyBonus` sits on the calendar panel itself ("PanelDailyBonus", content/Scenes/daily_bonus.json),
// so enabling the panel redraws it. The chapter screen queues the panel when a claim is due
// (DailyBonusDue) and shows the calendar button while days remain. Content binds
// "ClaimDailyBonus", "ClaimNextDay" and "CheckShowPiece" (on any object, reaching the instance).
//
// A claim is made once per local day: the date of the last normal claim (LAST_DAY_BONUS_CLAIMED)
// is compared with today's, so neither a restart nor a second press takes the next day early.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/sprite.h"

namespace velmora {

class ComponentRegistry;
class Engine;
class Image;
class PlayManagerScript;
class Text;
class UiActions;

class DailyBonus : public ComponentOf<DailyBonus> {
public:
    static constexpr const char* kTypeName = "DailyBonus";
    static DailyBonus* instance;
    static constexpr int kDays = 10;

    // Scene references.
    SpriteRef spBGNormal;                   // a day slot's background
    SpriteRef spBGCurDayBonus;              // the background of the slot the next claim grants
    std::vector<Ref<Image>> imagesBG;       // one per day: its length is the number of days
    std::vector<Ref<Image>> imagesContent;  // the reward pictures
    std::vector<Ref<Text>> text, text2;     // two captions per slot
    std::vector<Ref<Image>> imagesTick;     // claimed marks
    ObjectHandle btnClaim;
    ObjectHandle btnClaimAgain;
    std::vector<ObjectHandle> claimDailyEffect;  // per day, shown on a hint or heart claim
    ObjectHandle comeBack;                       // "come back tomorrow", once today's claim is done
    Ref<PlayManagerScript> playManager;          // null: the controller's instance

    // Run-time state.
    int curDayBonus = 0;
    bool isShowPiecePn = false;  // a claim queued the piece panel: shown when the calendar closes
    bool isClaimDaily = false;   // a normal claim was made in this run

    // The calendar on this engine (the instance, else the component of "PanelDailyBonus", which
    // wakes only when first shown).
    static DailyBonus* find(Engine& e);

    // The claim button: the reward of curDayBonus, once a day.
    void ClaimDailyBonus();
    // The claim-again button: a rewarded ad, then the following day's reward.
    void ClaimNextDay();
    void WatchAdsForDailyBonus();
    // Grants curDayBonus's reward; a normal claim (isNextBonus false) also records the day.
    void ClaimBonus(bool isNextBonus);
    // A piece day: a piece, and the piece panel queued for when the calendar closes.
    void ClaimDailyPiece();
    // The close button: shows what waits on the panel queue (the piece panel of a piece day).
    void CheckShowPiece();
    // Recomputes curDayBonus and draws the slots; `enabling` (the panel just opened) hides the
    // panel once every day is claimed.
    void UpdateBonusInfo(bool enabling = false);

    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;
    void references(RefTable& t) override;

private:
    int days() const;
    void grant(int day);
    void setSlotLook(int i, bool restored);
    void setSlotBackground(int i, const SpriteRef& sprite);
    void setTick(int i, bool shown);
    // Slots up to `d` restored and ticked, `d` + 1 highlighted (after an ad claim).
    void drawAdClaimed(int d);
    void showButtons(bool claim, bool claimAgain);
    PlayManagerScript* controller();

    // The scene's colours of each slot's four graphics (background, content, captions), taken at
    // Awake: the restored look is that colour at full opacity, the dimmed one at 0.4.
    std::vector<std::array<Color, 4>> slotColours_;
    bool coloursTaken_ = false;
    // The ad claim of this normal claim has been granted (one per claim).
    bool adClaimed_ = false;
};

// The day index the next claim grants: the last claimed day + 1 (0 when none; gaps before it
// are not filled). kDays when every day is claimed.
int NextBonusDay(Engine& e);
// A normal claim was made today (local date).
bool BonusClaimedToday(Engine& e);
// A claim can be made now: days remain and none was claimed today.
bool DailyBonusDue(Engine& e);

void registerDailyBonusComponents(ComponentRegistry& r);
void registerDailyBonusActions(UiActions& a);

}  // namespace velmora
