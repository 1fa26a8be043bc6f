// The pack entries, pack clicks and purchases, the subscription offer and the in-game Christmas
// offer with its countdown.
#include <charconv>
#include <string>

#include <fmt/format.h>

#include "core/play_manager.h"
#include "downloads/bundle_downloads.h"
#include "flow/level_flow.h"
#include "flow/level_screen.h"
#include "home/chapter_screen.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/scroll_view.h"
#include "platform/store_catalogue.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "services/bridge.h"
#include "state/catalogue.h"
#include "state/date_forms.h"
#include "state/global_var.h"
#include "state/global_var_define.h"
#include "ui/localization_manager.h"
#include "ui/ui_manager.h"

namespace velmora {

using GVD = GlobalVarDefine;

namespace {

// What each pack type is: its chapter, its ownership key, its popup, its highlight.
struct PackKind {
    const char* flag;
    int effect;  // index in ChapterScript::effectPack
};
// VEHICLE leaves the switch for the final return, which also answers for a value outside the enum.
// The effect numbers must match the order of ChapterScript::effectPack.
PackKind kindOf(PACK_TYPE t) {
    switch (t) {
        case PACK_TYPE::CHRISMAS:
            return {GVD::IS_BUY_NOELPACK, 1};
        case PACK_TYPE::ANIMAL:
            return {GVD::IS_BUY_ANIMALPACK, 0};
        case PACK_TYPE::VEHICLE:
            break;
    }
    return {GVD::IS_BUY_VEHICLEPACK, 2};
}

// The catalogue's own chapter numbers win; the literals stand in when there is no catalogue, so a
// grant can still find its chapter.
int chapterOf(PACK_TYPE t, const ChapterScript* cs) {
    switch (t) {
        case PACK_TYPE::CHRISMAS:
            return cs ? cs->CHRISMAS : 10;
        case PACK_TYPE::ANIMAL:
            return cs ? cs->ANIMALs : 12;
        case PACK_TYPE::VEHICLE:
            break;
    }
    return cs ? cs->VEHICLE : 13;
}

// Accepts null, and calls setActive only on a real change, so repeated refreshes do not switch an
// object that is already in the wanted state.
void setShown(GameObject* o, bool shown) {
    if (o && o->activeSelf() != shown) o->setActive(shown);
}
void setShown(Text* t, bool shown) {
    if (t) setShown(t->gameObject(), shown);
}

}  // namespace

std::string PriceText(float price) {
    return shortestDecimal(price) + "$";
}

std::string SaleText(float newPrice, float oldPrice) {
    // The cast drops the fraction: a price of 2 against 3 saves 33.33 percent and reads "-33%".
    // oldPrice must not be zero; UpdatePrice calls this only when newPrice is below oldPrice,
    // which rules that out for prices of zero or more.
    const float saving = (1.0f - newPrice / oldPrice) * 100.0f;
    return fmt::format("-{}%", static_cast<int>(saving));
}

// ---------------------------------------------------------------- ExtendPack

void ExtendPack::OnEnable() {
    UpdatePrice();
}

// Looks the popup up on first need and keeps it in `panel`. A panel already bound by the content
// is left as it is, and while there is no LevelFlow the result is null and the next call tries
// again.
GameObject* ExtendPack::offerPanel() {
    if (!panel && LevelFlow::instance) {
        LevelFlow& f = *LevelFlow::instance;
        switch (type) {
            case PACK_TYPE::CHRISMAS:
                panel = f.panelChristmas;
                break;
            case PACK_TYPE::ANIMAL:
                panel = f.panelAnimal;
                break;
            case PACK_TYPE::VEHICLE:
                panel = f.panelVehicle;
                break;
        }
    }
    return panel.get();
}

// Fills only the references that are still empty, so parts bound by the content keep priority over
// the path lookup. A part that is not found stays null, which UpdatePrice accepts, and is looked
// for again at the next update.
void ExtendPack::findPanelParts() {
    GameObject* p = offerPanel();
    if (!p) return;
    auto text = [p](const char* path) -> Text* {
        GameObject* o = p->find(path);
        return o ? o->getComponent<Text>() : nullptr;
    };
    if (!imgSale2) imgSale2 = p->find("Card/Sale");
    if (!txtSale2) txtSale2 = text("Card/Sale/TextSale");
    if (!txtNewPrice2) txtNewPrice2 = text("Card/Price/TextPrice");
    if (!txtOldPrice2) txtOldPrice2 = text("Card/Price/TextOldPrice");
}

// Uses the pack's own catalogue first and the chapter screen's second. An effectPack list too
// short for this pack's index gives null, and UpdatePrice then treats the pack as not on sale.
GameObject* ExtendPack::highlight() {
    ChapterScript* c = chapterScript.get();
    if (!c) {
        if (ChapterScreen* s = ChapterScreen::find(engine())) c = s->cs.get();
    }
    if (!c) return nullptr;
    const auto i = static_cast<std::size_t>(kindOf(type).effect);
    return i < c->effectPack.size() ? c->effectPack[i].get() : nullptr;
}

// Writes the same prices to the entry and to its popup, then decides whether both show the sale.
void ExtendPack::UpdatePrice() {
    findPanelParts();
    for (Text* t : {txtNewPrice.get(), txtNewPrice2.get()})
        if (t) t->text = PriceText(newPrice);
    for (Text* t : {txtOldPrice.get(), txtOldPrice2.get()})
        if (t) t->text = PriceText(oldPrice);
    GameObject* effect = highlight();
    // The highlight doubles as the sale's switch: a lower price alone is not enough. Once
    // UpdatePackState has hidden the highlight of an owned pack, its badge and old price go too,
    // while the new price stays.
    const bool onSale = newPrice < oldPrice && effect && effect->activeSelf();
    if (onSale) {
        const std::string sale = SaleText(newPrice, oldPrice);
        if (txtSale) txtSale->text = sale;
        if (txtSale2) txtSale2->text = sale;
    }
    // Both outcomes pass through here, so the badges and old prices are shown again if the sale
    // condition becomes true later.
    setShown(imgSale.get(), onSale);
    setShown(txtSale.get(), onSale);
    setShown(imgSale2.get(), onSale);
    setShown(txtSale2.get(), onSale);
    setShown(txtOldPrice.get(), onSale);
    setShown(txtOldPrice2.get(), onSale);
}

void ExtendPack::references(RefTable& t) {
    t.ref("txtNewPrice", txtNewPrice);
    t.ref("txtOldPrice", txtOldPrice);
    t.ref("imgSale", imgSale);
    t.ref("txtSale", txtSale);
    t.ref("imgSale2", imgSale2);
    t.ref("txtSale2", txtSale2);
    t.ref("txtNewPrice2", txtNewPrice2);
    t.ref("txtOldPrice2", txtOldPrice2);
    t.ref("panel", panel);
    t.ref("packBtn", packBtn);
    t.ref("chapterScript", chapterScript);
}

// ---------------------------------------------------------------- pack state and clicks

ExtendPack* ChapterScreen::pack(PACK_TYPE type) {
    switch (type) {
        case PACK_TYPE::CHRISMAS:
            return christmasPack.get();
        case PACK_TYPE::ANIMAL:
            return animalPack.get();
        case PACK_TYPE::VEHICLE:
            break;
    }
    return vehiclePack.get();
}

// `type` is the number of a PACK_TYPE and indexes packPrice directly, so the caller must pass one
// that the table covers.
void ChapterScreen::applyPrice(int type) {
    ChapterScript* c = catalogue();
    ExtendPack* p = pack(static_cast<PACK_TYPE>(type));
    if (!c || !p) return;
    const ChapterScript::PackPrice& price = c->packPrice[static_cast<std::size_t>(type)];
    // A price that was not set leaves the entry with the prices it already has.
    if (!price.set) return;
    p->oldPrice = price.oldPrice;
    p->newPrice = price.newPrice;
    p->UpdatePrice();
}

// Highlights are switched off before the entries are redrawn, because UpdatePrice reads them to
// decide on the sale. This method only hides highlights; it does not turn one back on.
void ChapterScreen::UpdatePackState() {
    ChapterScript* c = catalogue();
    const PrefStore& prefs = engine().prefs();
    const bool subscribed = prefs.hasKey(GVD::IS_SUBSCRIPTION);
    if (c) {
        // The order follows the effect indices in kindOf: 0 animal, 1 Christmas, 2 vehicle.
        // Changing one without the other would hide the wrong pack's highlight.
        const char* flags[3] = {GVD::IS_BUY_ANIMALPACK, GVD::IS_BUY_NOELPACK, GVD::IS_BUY_VEHICLEPACK};
        for (std::size_t i = 0; i < 3 && i < c->effectPack.size(); ++i) {
            if (subscribed || prefs.hasKey(flags[i])) setShown(c->effectPack[i].get(), false);
        }
    }
    for (ExtendPack* p : {animalPack.get(), vehiclePack.get(), christmasPack.get()})
        if (p) p->UpdatePrice();
}

void ChapterScreen::PackClicked(ExtendPack* p) {
    if (!p) return;
    const PrefStore& prefs = engine().prefs();
    // Ownership is the presence of the key, not its value, so a stored 0 would count as owned too.
    // A subscription opens the pack without its own key.
    if (prefs.hasKey(kindOf(p->type).flag) || prefs.hasKey(GVD::IS_SUBSCRIPTION)) {
        GoPack(p);
        return;
    }
    GameObject* offer = p->offerPanel();
    if (!offer) {
        log::warn("chapter screen: a pack without an offer popup");
        return;
    }
    // Shown through the panel manager, so the back key closes it rather than the game.
    if (UIManager::instance)
        UIManager::instance->ShowPanel(offer);
    else
        offer->setActive(true);
    PlayPanelTween(offer, "enable");
}

void ChapterScreen::GoPack(ExtendPack* p) {
    if (!p) return;
    // The pack's levels come in its bundle. Once it is loaded the pack button's tween restarts,
    // and the content has that tween's end open the pack (OpenPack).
    if (!BundleDownloads::instance) {
        log::warn("chapter screen: no downloads to load the pack with");
        return;
    }
    // Without a bound pack button the pack's own object is passed in its place.
    BundleDownloads::instance->LoadPack(static_cast<int>(p->type),
                                        p->packBtn ? p->packBtn : ObjectHandle(p->gameObject()));
}

// Last step of opening a pack. The level screen is told which pack it shows before it is made
// visible, and this screen and the popup are hidden in between. Without a level screen it returns
// before anything changes, so the player is not left with a blank screen.
void ChapterScreen::OpenPack(ExtendPack& p) {
    LevelScreen* l = levelScreen();
    if (!l) {
        log::warn("chapter screen: no level screen for the pack");
        return;
    }
    l->PackClicked(static_cast<int>(p.type));
    setActive(p.offerPanel(), false);
    gameObject()->setActive(false);
    l->gameObject()->setActive(true);
    if (LevelFlow::instance) LevelFlow::instance->PlayLevelScreenEnable();
}

// ---------------------------------------------------------------- purchases

namespace {
// A purchase's grant runs on the controller's main-thread queue (the bridge already answers on
// the main thread; the queue keeps one road for every grant).
CallbackEvent onMainThread(std::function<void()> grant) {
    // With no controller there is no queue, so the grant runs at once; dropping it would lose a
    // completed purchase.
    return CallbackEvent([grant = std::move(grant)] {
        if (PlayManagerScript::instance)
            PlayManagerScript::instance->ExecuteOnMainThread.enqueue(grant);
        else
            grant();
    });
}
}  // namespace

void ChapterScreen::playOnce(const std::string& clip) {
    // The screen's own source is preferred, with the controller's as a fallback. An empty clip
    // name plays nothing.
    AudioSource* src = soundSource.get();
    if (!src && PlayManagerScript::instance) src = PlayManagerScript::instance->soundSource.get();
    if (src && !clip.empty()) src->playOneShot(engine().audio().clip(clip));
}

// Opens the chapter's first level in two places: in GlobalVar for the running game and in the
// preferences for later starts. The first is skipped when the chapter is out of range or has no
// levels, but the preferences and the ownership key are written regardless.
void ChapterScreen::unlockPackChapter(int chapter, const char* flag) {
    auto& chapters = GlobalVar::chapters;
    if (chapter >= 0 && chapter < static_cast<int>(chapters.size()) &&
        !chapters[static_cast<std::size_t>(chapter)].lv.empty())
        chapters[static_cast<std::size_t>(chapter)].lv[0].state = STATE::UNLOCK;
    PrefStore& prefs = engine().prefs();
    prefs.setInt(levelStateKeyOf(chapter, 0), static_cast<int>(STATE::UNLOCK));
    prefs.setInt(flag, 1);
}

void ChapterScreen::grantPack(PACK_TYPE type) {
    // The unlock comes before GoPack so that ownership is stored even if the bundle cannot be
    // loaded now; a later click then finds the key and tries again.
    unlockPackChapter(chapterOf(type, catalogue()), kindOf(type).flag);
    GoPack(pack(type));
    switch (type) {
        case PACK_TYPE::CHRISMAS:
            playOnce(musicBuyChristmasSuccess);
            break;
        case PACK_TYPE::ANIMAL:
            playOnce(musicBuyAnimalSuccess);
            break;
        case PACK_TYPE::VEHICLE:
            playOnce(musicBuyVehicleSuccess);
            break;
    }
    PlayManagerScript* pm = PlayManagerScript::instance;
    // One active gameplay object is enough to count as playing. Only then is the panel stack
    // emptied; bought from the chapter screen, the pack leaves it alone.
    bool playing = false;
    if (pm)
        for (const ObjectHandle& o : pm->GamePlayObj) playing = playing || (o && o->activeInHierarchy());
    if (playing && UIManager::instance) UIManager::instance->uiPanelStack.clear();
}

void ChapterScreen::PurchasePack(ExtendPack* p) {
    if (!p || !Bridge::instance) return;
    // The type is copied out so that the grant does not depend on the pack entry, which may be
    // gone when the purchase completes. The screen is held by Ref and tested for the same reason.
    const PACK_TYPE type = p->type;
    Bridge::instance->Buypack(onMainThread([self = Ref<ChapterScreen>(this), type] {
                                  if (self) self->grantPack(type);
                              }),
                              p->newPrice);
}

void ChapterScreen::SubscriptionActived() {
    // Goes through the whole list, including highlights past the three that UpdatePackState
    // handles. The index is tested before it is lowered, so the unsigned count stops at 0 and an
    // empty list makes no pass.
    if (ChapterScript* c = catalogue())
        for (std::size_t i = c->effectPack.size(); i-- > 0;) setShown(c->effectPack[i].get(), false);
    UpdatePackState();
}

// The rewards are given only in the purchase callback, not on the press. The closing routine is
// started on the level flow, so it does not depend on this screen staying active.
void ChapterScreen::VipPressed() {
    if (!Bridge::instance) return;
    Bridge::instance->BuyProduct(onMainThread([self = Ref<ChapterScreen>(this)] {
                                     if (!self) return;
                                     PrefStore& prefs = self->engine().prefs();
                                     setShown(self->vipBtn.get(), false);
                                     // Must be stored before SubscriptionActived, whose
                                     // UpdatePackState reads this key.
                                     prefs.setInt(GVD::IS_SUBSCRIPTION, 1);
                                     prefs.setString(GVD::DAILY_SUBSCRIPTION_REWARD,
                                                     ShortDateText(self->engine().clock().now()));
                                     // Three hints are added to what the player has, so 5 become
                                     // 8.
                                     prefs.setInt(GVD::HINT_AMOUNT, prefs.getInt(GVD::HINT_AMOUNT) + 3);
                                     // Hearts are filled only when none are left; a player with
                                     // one heart keeps one.
                                     if (prefs.getInt(GVD::HEART_AMOUNT) <= 0)
                                         prefs.setInt(GVD::HEART_AMOUNT, GVD::HEART_FULL);
                                     self->SubscriptionActived();
                                     PlayPanelTween(self->panelVip.get(), "panel_pause_fadeout");
                                     // The subscription's first piece, once the offer has faded.
                                     if (LevelFlow* flow = LevelFlow::instance)
                                         StartCoroutine(flow, flow->WaitForClaimPiece());
                                 }),
                                 storeCatalogue().subscription);
}

// ---------------------------------------------------------------- the Christmas offer

void ChapterScreen::BuyChristmasPack() {
    // The price is taken from the label, so the amount passed to the bridge is the one the player
    // sees. Trailing dollar signs are stripped first: "4.99$" becomes "4.99".
    std::string text = textNewPrice2 ? textNewPrice2->text : std::string();
    while (!text.empty() && text.back() == '$') text.pop_back();
    float price = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), price);
    // The whole text has to be a number. from_chars would accept the 4 of "4,99" and stop at the
    // comma, so the end pointer is compared as well; otherwise the purchase would go out with the
    // wrong price.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) {
        log::warn(fmt::format("christmas offer: price text '{}' is not a number", text));
        return;
    }
    BuyNoelPackIngame(price);
}

// The purchase made during a level. Unlike grantPack it does not load the bundle: it unlocks the
// chapter, takes the offer down and leads the player back to the chapters.
void ChapterScreen::BuyNoelPackIngame(float newPrice) {
    if (!Bridge::instance) return;
    Bridge::instance->Buypack(onMainThread([self = Ref<ChapterScreen>(this)] {
                                  if (!self) return;
                                  self->unlockPackChapter(chapterOf(PACK_TYPE::CHRISMAS, self->catalogue()),
                                                          GVD::IS_BUY_NOELPACK);
                                  self->BuyPackInGameSuccess();
                                  self->playOnce(self->musicBuyChristmasSuccess);
                              }),
                              newPrice);
}

void ChapterScreen::BuyPackInGameSuccess() {
    setShown(PanelSuggestChristmasPack.get(), false);
    setShown(timeEndPack.get(), false);
    setShown(noelPackBG.get(), false);
    setShown(textOldPrice.get(), false);
    setShown(textNewPrice.get(), false);
    auto& chapters = GlobalVar::chapters;
    const int cur = GlobalVar::curChapterPlaying;
    // The chapter being left starts from its first level next time; the index is checked because
    // it may not name a loaded chapter.
    if (cur >= 0 && cur < static_cast<int>(chapters.size()))
        chapters[static_cast<std::size_t>(cur)].curLvPlaying = 0;
    GoChristmasChpater(5);
}

namespace {
// The references are passed by value because a coroutine keeps its own copies of such parameters
// across the wait. They are tested afterwards, as either object may have been destroyed in that
// half second.
Routine backToChapters(Ref<LevelFlow> flow, Ref<LevelScreen> ls, int chapter) {
    co_await WaitForSeconds(0.5f);
    if (!flow) co_return;
    flow->SetGamePlayActive(false);
    setActive(flow->canvasChapter.get(), true);
    if (ls) ls->UpdateChapterScroll(chapter);
    setActive(flow->panelPause.get(), false);
    setActive(flow->utilityWinBtn.get(), false);
    setActive(flow->pm().panelWin.get(), false);
    flow->PlayMusic(flow->musicMainMenu);
    flow->DestroyCurrentLevel();
}
}  // namespace

namespace {
// The offer's time left in the player's language; a table value whose marks do not format (a
// translator's slip) falls back to the English text rather than ending the countdown.
std::string offerTimeLeft(std::int64_t days, std::int64_t hours) {
    // The marks are numbered so that a translation may put the hours before the days.
    constexpr const char* kEnglish = "OFFER END IN: {0}D {1}H";
    const std::string pattern = LocalizationManager::TextOr("offer_time_left", kEnglish);
    try {
        return fmt::format(fmt::runtime(pattern), days, hours);
    } catch (const fmt::format_error&) {
        return fmt::format(kEnglish, days, hours);
    }
}

void showOfferTime(Text* t, const std::string& text) {
    if (!t) return;
    t->text = text;
    // The scene's face is Latin: the language's own keeps other scripts readable.
    if (const LocalizationManager* m = LocalizationManager::instance; m && m->GetIsReady())
        m->StyleText(*t, true);
}
}  // namespace

void ChapterScreen::GoChristmasChpater(int chapter) {
    LevelFlow* flow = LevelFlow::instance;
    if (!flow) return;
    flow->ShowTransition();
    // The level flow owns the wait: this screen is hidden while a level plays.
    StartCoroutine(flow, backToChapters(flow, levelScreen(), chapter));
}

// Waits before it works, so the first text appears a second after the start. It ends by itself
// once the offer has run out.
Routine ChapterScreen::CountDownNoelPack() {
    for (;;) {
        co_await WaitForSeconds(1.0f);
        const std::int64_t r = toEpochSeconds(timEndNoelEvent) - toEpochSeconds(engine().clock().now());
        // Zero seconds left still counts as running; the end branch needs a negative value.
        if (r >= 0) {
            // Whole days, then the whole hours of the rest: 93600 seconds give 1 and 2. Under an
            // hour both are 0, and the offer is still open.
            const std::string text = offerTimeLeft(r / 86400, (r % 86400) / 3600);
            showOfferTime(timeEndPack.get(), text);
            showOfferTime(timeEndPack2.get(), text);
            continue;
        }
        const std::string ended = LocalizationManager::TextOr("offer_ended", "OFFER END!");
        showOfferTime(timeEndPack.get(), ended);
        showOfferTime(timeEndPack2.get(), ended);
        // The old price becomes the current one. For the second label this also changes what is
        // charged, since BuyChristmasPack reads its price there: an old "9.99" turns into "9.99$"
        // and is bought at 9.99.
        if (textNewPrice && textOldPrice) textNewPrice->text = textOldPrice->text + "$";
        if (textNewPrice2 && textOldPrice2) textNewPrice2->text = textOldPrice2->text + "$";
        setShown(textOldPrice.get(), false);
        setShown(textOldPrice2.get(), false);
        // Set after the labels have changed, so code that sees the flag finds the final prices.
        endedEvent = true;
        co_await NextFrame();
        co_return;
    }
}

}  // namespace velmora
