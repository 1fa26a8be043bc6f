// The bridge's analytics of the other subsystems, the played-time milestones, the price table,
// the social links and the rating request.
#include <fmt/format.h>

#include "platform/bound_actions.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/store_catalogue.h"
#include "services/bridge.h"
#include "services/service_links.h"
#include "state/global_var_define.h"

namespace velmora {

// One instance serves the whole process. It is built on the first call and returned by reference,
// so a link changed through it is what the button handlers below open at the next press.
ServiceLinks& serviceLinks() {
    static ServiceLinks links;
    return links;
}

namespace {
// The event is recorded whether or not a debug line is given; leaving out line keeps only the log
// quiet.
void send(Component& c, const char* event, const char* line = nullptr) {
    c.engine().analytics().logEvent(event);
    if (line) log::debug(line);
}
}  // namespace

// Nothing is counted or remembered here: each call records the event again. The caller has to
// decide when the condition holds and how often it is reported, and the same goes for the other
// activity events below.
void Bridge::Active5DPerWeek() {
    send(*this, "af_5d_per_week", "Active5DPerWeek");
}
void Bridge::Active7DPerWeek() {
    send(*this, "af_7d_per_week");
}
void Bridge::Active10DPerTwoWeek() {
    send(*this, "af_10d_per_2week", "Active10DPerTwoWeek");
}
void Bridge::Active3DConsecutive() {
    send(*this, "af_consecutive_3d", "Active3DConsecutive");
}
void Bridge::Active5DConsecutive() {
    send(*this, "af_consecutive_5d", "Active5DConsecutive");
}
void Bridge::Active3rdPerDay() {
    send(*this, "af_3times_per_day", "Active3rdPerDay");
}
void Bridge::Active5rdPerDay() {
    send(*this, "af_5times_per_day", "Active5rdPerDay");
}
void Bridge::Active7rdPerDay() {
    send(*this, "af_7times_per_day", "Active7rdPerDay");
}

void Bridge::Play5Min() {
    send(*this, "af_5min_played", "Play5Min");
}
void Bridge::Play10Min() {
    send(*this, "af_10min_played", "Play10Min");
}
void Bridge::Play15Min() {
    send(*this, "af_15min_played", "Play15Min");
}
void Bridge::Play20Min() {
    send(*this, "af_20min_played", "Play20Min");
}

void Bridge::PurchaseSubcriptionSuccess() {
    send(*this, "purchase_pack_subcription");
}
// The price travels as an event parameter and is widened from float first, so 2.99f goes out as
// about 2.99000001 rather than exactly 2.99. It carries no currency.
void Bridge::PurchaseChristmasSuccess(float price) {
    engine().analytics().logEvent("purchase_pack_christmas", "price", static_cast<double>(price));
}
void Bridge::PurchaseAnimalSuccess(float price) {
    engine().analytics().logEvent("purchase_pack_animal", "price", static_cast<double>(price));
}
void Bridge::PurchaseVehicleSuccess(float price) {
    engine().analytics().logEvent("purchase_pack_vehicle", "price", static_cast<double>(price));
}
void Bridge::PictureRoomPressed() {
    send(*this, "pictureroompressed");
}
void Bridge::WatchAdsFreeSpinSuccess() {
    send(*this, "watched_freespin");
}
void Bridge::WatchAdsFreeNextDailyChallengeSuccess() {
    send(*this, "watched_nextdailypuzzle");
}
void Bridge::WatchAdsFreeNextDailyBonusSuccess() {
    send(*this, "watched_nextdailybonus");
}
void Bridge::WatchAdsFreeTrialSuccess() {
    send(*this, "watched_freetrial");
}

// ---------------------------------------------------------------- played time

void Bridge::LoggingPlayedTime() {
    // Returns at once, and the waiting happens in the routine. A second call starts a second
    // routine, but both test the same preference keys, so a milestone marked by one is skipped by
    // the other.
    engine().routines().start(this, WaitForLogging());
}

// Walks the table from top to bottom, with a pause before each row. A row ties a preference key to
// the member function that reports it, so a new milestone needs its own key as well as its own
// method.
Routine Bridge::WaitForLogging() {
    struct Step {
        double wait;
        const char* guard;
        void (Bridge::*report)();
    };
    static const Step kSteps[] = {{300, GlobalVarDefine::FIVE_MIN_LOGGED, &Bridge::Play5Min},
                                  {600, GlobalVarDefine::TEN_MIN_LOGGED, &Bridge::Play10Min},
                                  {900, GlobalVarDefine::FIFTEEN_MIN_LOGGED, &Bridge::Play15Min},
                                  {1200, GlobalVarDefine::TWENTY_MIN_LOGGED, &Bridge::Play20Min}};
    for (const Step& s : kSteps) {
        co_await WaitForSeconds(s.wait);
        PrefStore& prefs = engine().prefs();
        // The test comes after the wait, so a milestone that is already marked still uses up its
        // time and does not bring the later ones forward.
        if (prefs.hasKey(s.guard)) continue;
        // The mark is set before the report, so a milestone that has been reported already has its
        // key. Only the presence of the key is tested above; the value 1 is never read here.
        prefs.setInt(s.guard, 1);
        (this->*s.report)();
    }
}

// ---------------------------------------------------------------- prices, links, rating

std::vector<PriceItem> Bridge::DefaultItems() {
    // The maker's products, in the order they were registered (the store catalogue setting).
    std::vector<PriceItem> items;
    // The increment comes before use, so numbering starts at 1: the first catalogue product gets
    // 1, the second 2.
    int index = 0;
    for (const CatalogueProduct& p : storeCatalogue().products) {
        // Both numeric fields take the value after its conversion to float, while the price text
        // is made from the catalogue's own p.price. The text therefore does not pick up float
        // rounding.
        const float price = static_cast<float>(p.price);
        items.push_back(
            PriceItem{p.definition.id, ++index, price, storePriceText(p.price), static_cast<double>(price)});
    }
    return items;
}

// Filled from the catalogue when the bridge wakes: the catalogue's path is a setting of the run.
std::vector<PriceItem> Bridge::Items;

// Changes the first entry with this id and stops. An unknown id changes nothing and adds no entry,
// so Items has to be filled beforehand. The unnamed last argument is ignored.
void Bridge::SetPriceItem(const std::string& itemID, float newPrice, const std::string& newPriceString,
                          float) {
    for (PriceItem& it : Items) {
        if (it.itemID != itemID) continue;
        it.Price = newPrice;
        it.PriceString = newPriceString;
        return;
    }
}

void Bridge::RatePressed(CallbackEvent e) {
    e.Invoke();
}
void Bridge::RemoveSpinCase() {
    isRemoveSpin = true;
}
void Bridge::FacebookBtnPressed() {
    engine().links().open(serviceLinks().facebook);
}
void Bridge::InstagramBtnPressed() {
    engine().links().open(serviceLinks().instagram);
}
void Bridge::LikeBtnPressed() {
    engine().links().open(serviceLinks().storePage);
}
void Bridge::ShareBtnPressed() {}

void registerBridgeActions(UiActions& a) {
    using B = Bridge;
    // The pairs in this list must all deduce to one type, a C string with a pointer to a Bridge
    // method taking nothing and returning void. A handler with another signature cannot simply be
    // added here.
    for (auto [name, fn] : {std::pair{"FacebookBtnPressed", &B::FacebookBtnPressed},
                            std::pair{"InstagramBtnPressed", &B::InstagramBtnPressed},
                            std::pair{"LikeBtnPressed", &B::LikeBtnPressed},
                            std::pair{"ShareBtnPressed", &B::ShareBtnPressed}}) {
        // The method pointer is copied into the lambda because the action outlives the loop. The
        // init-capture also gives the lambda an ordinary variable, where a structured binding
        // cannot be captured directly in C++17.
        bound::onInstance<B>(a, name, [fn = fn](B& b, GameObject&, const nlohmann::json&) { (b.*fn)(); });
    }
}

}  // namespace velmora
