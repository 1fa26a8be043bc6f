// The chapter screen: the home screen after the first start. A sideways strip of chapter buttons
// with page dots, the three pack entries (Christmas, animals, vehicles) with their prices and
// sale badges, the daily-puzzle button, the offers and rewards queued when the screen opens, the
// Christmas offer with its countdown, and the pack purchases of the offer popups.
//
// `ChapterScreen` carries the screen operations of the catalogue owner `ChapterScript`
// (state/catalogue.h) and sits beside it on the screen's root object ("Chapters"); the fields
// the layers below read (locks, pack highlights, timeLoading, prices from outside) stay on
// `ChapterScript`. `ExtendPack` is one pack entry, `ChapterScrollView` snaps the strip to its six
// pages, `CustomScrollView` is an inert drag component.
//
// Defined in:
//   chapter_screen.cpp  opening sequence, chapter buttons, back key, daily button, screen swaps
//   packs.cpp           pack entries, pack clicks and purchases, the Christmas offer
//   chapter_strip.cpp   the strip's paging and the inert drag component
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/time.h"

namespace velmora {

class AudioSource;
class ChapterScript;
class ComponentRegistry;
class LevelScreen;
class RectTransform;
class ScrollView;
class Text;
class UiActions;

enum class PACK_TYPE : std::int32_t { CHRISMAS = 0, ANIMAL = 1, VEHICLE = 2 };

// One pack entry of the chapter screen. Its second layout (sale badge and prices) is on its
// offer popup: found in `panel` by name when the scene does not set it ("Card/Sale",
// "Card/Sale/TextSale", "Card/Price/TextPrice", "Card/Price/TextOldPrice").
class ExtendPack : public ComponentOf<ExtendPack> {
public:
    static constexpr const char* kTypeName = "ExtendPack";

    PACK_TYPE type = PACK_TYPE::CHRISMAS;
    Ref<Text> txtNewPrice;  // may be absent
    Ref<Text> txtOldPrice;  // may be absent
    float newPrice = 2.99f;
    float oldPrice = 2.99f;
    ObjectHandle imgSale;
    Ref<Text> txtSale;
    ObjectHandle imgSale2;
    Ref<Text> txtSale2;
    Ref<Text> txtNewPrice2;  // the popup's price texts (may be absent)
    Ref<Text> txtOldPrice2;
    ObjectHandle panel;  // the offer popup; null: the level flow's popup of this type
    ObjectHandle packBtn;
    Ref<ChapterScript> chapterScript;  // null: the chapter screen's

    // Price texts ("2.99$") and the sale badge: on sale while newPrice < oldPrice and the pack's
    // highlight shows; the badge reads "-" + the saving in whole percent, truncated.
    void UpdatePrice();
    // The pack's highlight (ChapterScript::effectPack) for this type.
    GameObject* highlight();
    GameObject* offerPanel();

    void OnEnable() override;
    void references(RefTable& t) override;

private:
    void findPanelParts();
};

// "-" + (1 - newPrice / oldPrice) x 100 truncated toward zero + "%".
std::string SaleText(float newPrice, float oldPrice);
// The price as a player reads it: shortest decimal text + "$".
std::string PriceText(float price);

class ChapterScreen : public ComponentOf<ChapterScreen> {
public:
    static constexpr const char* kTypeName = "ChapterScreen";
    static ChapterScreen* instance;

    // Scene references.
    Ref<ChapterScript> cs;  // null: the one on this object
    Ref<LevelScreen> ls;    // null: the LevelScreen of "LevelSelect"
    ObjectHandle curChapterClicked;
    ObjectHandle noelPackBG;
    ObjectHandle PanelSuggestChristmasPack;
    Ref<Text> textOldPrice, textOldPrice2, textNewPrice, textNewPrice2;
    Ref<Text> timeEndPack, timeEndPack2;
    Ref<ExtendPack> christmasPack, vehiclePack, animalPack;
    ObjectHandle dailyBtn;
    ObjectHandle vipBtn;
    ObjectHandle panelVip;         // the subscription offer
    ObjectHandle panelDailyBonus;  // the daily bonus calendar (null: found by name at opening)
    ObjectHandle btnDailyBonus;    // opens the calendar; shown while days remain
    ObjectHandle bonusDue;         // the button's dot: a claim is waiting today
    Ref<ScrollView> chapterStrip;  // handed to the level screen, which turns it to its chapter
    Ref<AudioSource> soundSource;  // null: the controller's
    std::string musicBuyChristmasSuccess, musicBuyAnimalSuccess, musicBuyVehicleSuccess;

    // The screen on this engine (the instance, else the component of the object "Chapters").
    static ChapterScreen* find(Engine& e);

    // --- opening (chapter_screen.cpp)
    void OpeningSequence();
    Routine ShowFirstPanel(float delay);
    // Pack highlights (hidden once owned or subscribed) and the entries' prices.
    void UpdatePackState();
    void SubscriptionPieceRewardClose();

    // --- screens
    // A chapter button: builds that chapter's levels on the level screen and shows it.
    void OpenChapter(int chapter);
    // The daily-puzzle button: the daily screen with today's set (drawn when there is none).
    void DailyPressed();

    // --- packs (packs.cpp)
    void PackClicked(ExtendPack* pack);
    // Loads the pack's bundle (downloads/bundle_downloads.h); its button's tween then opens it.
    void GoPack(ExtendPack* pack);
    // The pack's levels on screen: the level selection of its chapter. Bound to the end of the
    // pack button's tween ("OpenPack", arg: pack type), which restarts once its bundle is loaded.
    void OpenPack(ExtendPack& pack);
    ExtendPack* pack(PACK_TYPE type);
    // The Buy button of an offer popup: buys the pack at its newPrice through the bridge.
    void PurchasePack(ExtendPack* pack);
    // The subscription offer's Subscribe button.
    void VipPressed();
    void SubscriptionActived();
    // The in-game Christmas offer.
    void BuyChristmasPack();
    void BuyNoelPackIngame(float newPrice);
    void BuyPackInGameSuccess();
    void GoChristmasChpater(int chapter);
    Routine CountDownNoelPack();
    bool offerEnded() const { return endedEvent; }

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDestroy() override;
    void references(RefTable& t) override;

private:
    ChapterScript* catalogue();
    LevelScreen* levelScreen();
    void grantPack(PACK_TYPE type);
    void unlockPackChapter(int chapter, const char* flag);
    void applyPrice(int type);
    void playOnce(const std::string& clip);

    LocalDateTime timEndNoelEvent{2018, 12, 25, 23, 59, 59};
    bool endedEvent = false;
    RoutineHandle firstPanel_{};
};

// The chapter strip's paging: six pages at 0, 0.2, ..., 1.0 with one indicator each.
class ChapterScrollView : public ComponentOf<ChapterScrollView> {
public:
    static constexpr const char* kTypeName = "ChapterScrollView";

    float currentValue = 0;  // kept in the record; no behaviour
    Ref<ScrollView> scr;     // null: the one on this object
    float time = 0.1f;
    std::vector<ObjectHandle> progress;
    float lastHorizontal = 0;
    Ref<AudioSource> soundSource;
    std::string clip;
    ObjectHandle VeilAntiClick;  // kept in the record; no behaviour

    // The page a release at p snaps to (grew: p moved right since the press); -1: no snap.
    static int SnapPage(float p, bool grew);
    // A release at p makes no snap sound.
    static bool IsQuiet(float p);

    void RecaculateValue();
    Routine ScrollToValue(float value, float time);
    void UpdateScrollBar(int curProgress);
    Routine StartPosition();
    float position() const;
    bool snapping() const { return snapping_; }

    void Awake() override;
    void Start() override;
    void Update() override;
    void references(RefTable& t) override;

private:
    void snapTo(float value, float duration);
    bool snapping_ = false;
    bool listening_ = false;
    RoutineHandle snap_{};
};

// A drag helper that moves `content` toward `targetPos` while `isMove`; nothing sets isMove.
class CustomScrollView : public ComponentOf<CustomScrollView> {
public:
    static constexpr const char* kTypeName = "CustomScrollView";

    Vec2 mousePos{};
    Ref<RectTransform> content;
    Vec2 targetPos{};
    bool isMove = false;
    float speed = 20;
    Vec2 delta{};

    void Update() override;
    void references(RefTable& t) override;
};

void registerChapterScreenComponents(ComponentRegistry& r);
void registerChapterScreenActions(UiActions& a);

}  // namespace velmora
