/*
 * Fills the level-selection screen and answers its buttons. CreateLv is the way in: it records the
 * chapter, grows or shrinks listBtn to the chapter's level count, redraws each button from
 * GlobalVar::chapters and works out a scroll position. That position is only stored in
 * defaultScrollValue; the list moves when OnEnable starts SetDefaultHorizontal, and FixedUpdate
 * repeats it while holdScroll_ is set. Presses come in through the actions registered at the end,
 * which find the screen above the button and pass the button on to LevelFlow.
 */
#include "flow/level_screen.h"

#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/play_manager.h"
#include "flow/level_flow.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/scroll_view.h"
#include "platform/ui.h"
#include "state/catalogue.h"
#include "state/global_var.h"
#include "state/global_var_define.h"
#include "ui/ui_manager.h"

namespace velmora {

using nlohmann::json;

void ButtonLevel::references(RefTable& t) {
    t.ref("textLv", textLv);
    t.ref("textSecretPassed", textSecretPassed);
    t.ref("imgKey", imgKey);
    t.ref("imgUnlocked", imgUnlocked);
    t.ref("imgLocked", imgLocked);
}

// ---------------------------------------------------------------- references

PlayManagerScript* LevelScreen::controller() {
    // A reference already set wins over the instance. As long as neither exists the lookup is
    // repeated on the next call, so the result can be null.
    if (!playManager) playManager = PlayManagerScript::instance;
    return playManager.get();
}

// Found through the controller, so it stays null until there is one; callers have to check, as
// PackClicked does.
ChapterScript* LevelScreen::chapterScript() {
    if (!cs && controller()) cs = controller()->cs;
    return cs.get();
}

void LevelScreen::references(RefTable& t) {
    // References outside the screen's own file (controller, catalogue owner, chapter strip) are
    // usually absent from it and found or set at run time.
    t.ref("playManager", playManager);
    t.ref("btnLv", btnLv);
    t.ref("scrollView", scrollView);
    t.ref("chapterScrollView", chapterScrollView);
    t.ref("btnRT", btnRT);
    t.ref("rtContent", rtContent);
    t.ref("rtSwipeArea", rtSwipeArea);
    t.ref("cs", cs);
    // Run-time state: the buttons built so far, button 0 first.
    t.ref("listBtn", listBtn);
}

// ---------------------------------------------------------------- lifecycle

void LevelScreen::Awake() {
    if (!btnRT && btnLv) btnRT = btnLv->getComponent<RectTransform>();
}

void LevelScreen::OnEnable() {
    // The screen enabled last is the one the flow knows.
    if (LevelFlow::instance) LevelFlow::instance->levelScreen = this;
    // An earlier hold has to end first: left running, it would clear holdScroll_ in the middle of
    // the new one.
    StopCoroutine(this, holdRoutine_);
    holdRoutine_ = StartCoroutine(this, SetDefaultHorizontal(timeToOpenPanel));
}

// Clears the hold flag here rather than counting on the routine to reach its end, then keeps the
// list's position. The next OnEnable restores it unless CreateLv has worked out another in
// between.
void LevelScreen::OnDisable() {
    holdScroll_ = false;
    if (scrollView) defaultScrollValue = scrollView->horizontalNormalizedPosition();
}

void LevelScreen::Update() {
    if (TakeScreenBack(*this)) BackToChapters();
}

void LevelScreen::BackToChapters() {
    GameObject* chapters = LevelFlow::instance ? LevelFlow::instance->canvasChapter.get() : nullptr;
    if (!chapters) chapters = engine().scene().findByName("Chapters");
    if (!chapters) {
        log::warn("level screen: no chapter screen to go back to");
        return;
    }
    // The chapter screen is looked up before this one is hidden, so when it is missing the player
    // stays here instead of facing an empty view.
    gameObject()->setActive(false);
    chapters->setActive(true);
}

// Repeated at each fixed step of the hold, so whatever else moves the list during that time is
// overridden.
void LevelScreen::FixedUpdate() {
    if (holdScroll_) applyDefaultScroll();
}

void LevelScreen::applyDefaultScroll() {
    if (scrollView) scrollView->setHorizontalNormalizedPosition(defaultScrollValue);
}

Routine LevelScreen::SetDefaultHorizontal(float timeInit) {
    // Held from the moment the screen shows, so its opening animation runs on the right page.
    holdScroll_ = true;
    // Applied at once as well, without waiting for the first fixed step.
    applyDefaultScroll();
    co_await WaitForSeconds(timeInit);
    holdScroll_ = false;
}

// ---------------------------------------------------------------- building

float LevelScreen::ButtonOffsetX(int i) {
    // Column within the page plus one page width for each full page before it. Button 7: column 7
    // % 3 = 1 gives 352, page 7 / 6 = 1 gives 1280, so x is 1632.
    return COLUMN_SPACE * static_cast<float>(i % COLUMN) +
           WIDTH_SIZE * static_cast<float>(i / (COLUMN * ROW));
}

float LevelScreen::ButtonOffsetY(int i) {
    // Negative because rows go downwards. Button 4 is in row (4 / 3) % 2 = 1, so y is -267; button
    // 6 starts the next page in row 0 again.
    return -ROW_SPACE * static_cast<float>((i / COLUMN) % ROW);
}

// Expects a chapter index, not a chapter number. An index out of range or a missing template
// returns before anything is changed.
void LevelScreen::CreateLv(int chapter) {
    auto& chapters = GlobalVar::chapters;
    if (chapter < 0 || chapter >= static_cast<int>(chapters.size()) || !btnLv) {
        log::warn(fmt::format("level screen: no chapter {} to show", chapter));
        return;
    }
    // Runs before the level count is checked: a chapter without levels is still recorded as the
    // one being played, while the buttons and currChapter stay with the previous chapter.
    UpdateChapterScroll(chapter);
    // The template must be entry 0 before any clone is added, because an index in listBtn is also
    // the level index. This matches currentBtnAmount starting at 1.
    if (listBtn.empty()) listBtn.push_back(btnLv);
    if (!btnRT) btnRT = btnLv->getComponent<RectTransform>();

    const int n = static_cast<int>(chapters[static_cast<std::size_t>(chapter)].lv.size());
    if (n < 1) {
        // Nothing to show; the template button stays as it is.
        log::warn(fmt::format("level screen: chapter {} has no levels", chapter));
        return;
    }
    if (chapter != currChapter) defaultScrollValue = 0;

    if (n != currentBtnAmount) {
        if (currentBtnAmount < n) {
            Scene& scene = engine().scene();
            for (int i = currentBtnAmount; i < n; ++i) {
                // Going from 6 buttons to 9 makes indices 6, 7 and 8, named BtnLv7 to BtnLv9.
                // Clones share the template's parent, so their positions can be counted from its
                // own.
                GameObject* btn = scene.instantiate(*btnLv, btnLv->parent());
                btn->setName("BtnLv" + std::to_string(i + 1));
                if (auto* rt = btn->getComponent<RectTransform>(); rt && btnRT) {
                    rt->anchoredPosition = btnRT->anchoredPosition + Vec2{ButtonOffsetX(i), ButtonOffsetY(i)};
                }
                if (auto* bl = btn->getComponent<ButtonLevel>(); bl && bl->textLv)
                    bl->textLv->text = std::to_string(i + 1);
                listBtn.push_back(btn);
            }
        } else {
            // Button 0 is the template itself and always stays.
            for (int i = currentBtnAmount - 1; i >= n && i >= 1; --i) {
                // Going from the last index down keeps the lower ones valid while entries are
                // erased: from 9 buttons to 4, indices 8 to 4 go.
                if (i < static_cast<int>(listBtn.size())) {
                    engine().scene().destroy(listBtn[static_cast<std::size_t>(i)].get());
                    listBtn.erase(listBtn.begin() + i);
                }
            }
        }
    }
    // Kept buttons are redrawn too, since they may still show another chapter's states.
    for (int i = 0; i < static_cast<int>(listBtn.size()); ++i)
        UpdateButtonState(listBtn[static_cast<std::size_t>(i)].get(), chapter, i);
    // Taken from the list rather than from n, so the next call compares with the buttons that
    // really exist.
    currentBtnAmount = static_cast<std::int32_t>(listBtn.size());
    UpdateRectContent(n);
    currChapter = chapter;
    // Comes after the buttons are built because it counts listBtn to find the last page.
    RecalculationScrollbar(chapters[static_cast<std::size_t>(chapter)].curLvPlaying);
}

void LevelScreen::PackClicked(int packType) {
    // The pack entries of the chapter screen carry their type as 0 Christmas, 1 animals, 2 vehicles.
    ChapterScript* c = chapterScript();
    // The pack chapters' indices come from the chapter script, so without one the press has no
    // effect.
    if (!c) return;
    switch (packType) {
        case 0:
            CreateLv(c->CHRISMAS);
            break;
        case 1:
            CreateLv(c->ANIMALs);
            break;
        case 2:
            CreateLv(c->VEHICLE);
            break;
        default:
            log::warn(fmt::format("level screen: unknown pack type {}", packType));
    }
}

// The preference is written and then read back, which keeps the global equal to the stored value.
// Six strip pages cover positions 0 to 1 in steps of 0.2, so chapter 3 goes to 0.6 and chapter 5
// to 1.
void LevelScreen::UpdateChapterScroll(int chapter) {
    PrefStore& prefs = engine().prefs();
    prefs.setInt(GlobalVarDefine::CHAPTER_CURRENT_PLAYING, chapter);
    GlobalVar::curChapterPlaying = prefs.getInt(GlobalVarDefine::CHAPTER_CURRENT_PLAYING);
    // The strip's six pages hold chapter indices 0 to 5; the others leave it where it is.
    if (chapterScrollView && chapter >= 0 && chapter <= 5)
        chapterScrollView->setHorizontalNormalizedPosition(0.2f * static_cast<float>(chapter));
    // The strip's page dots follow the strip (ChapterScrollView listens to its position).
}

namespace {

// The number's look per state, from the tile design: large and centred on an open tile, small
// under the lock on a locked one, in the corner badge over a finished picture.
struct NumberLook {
    Vec2 position;
    Vec2 size;
    int fontSize;
    Color color;
};
constexpr NumberLook kLockedLook{{0, -45}, {200, 44}, 32, {0.710f, 0.612f, 0.502f, 1}};
constexpr NumberLook kOpenLook{{0, -5}, {200, 90}, 72, {0.949f, 0.439f, 0.373f, 1}};
constexpr NumberLook kPassedLook{{-100, 90}, {44, 44}, 22, {1, 1, 1, 1}};

// Accepts null, and calls setActive only when the state really changes.
void setShown(Image* img, bool shown) {
    if (img && img->gameObject() && img->gameObject()->activeSelf() != shown)
        img->gameObject()->setActive(shown);
}

void applyLook(Text* t, const NumberLook& look) {
    if (!t) return;
    t->fontSize = look.fontSize;
    t->setColor(look.color);
    if (auto* rt = t->gameObject()->getComponent<RectTransform>()) {
        rt->anchoredPosition = look.position;
        rt->sizeDelta = look.size;
    }
}

}  // namespace

// Out-of-range indices and objects without a ButtonLevel are passed over. Each case sets all three
// images, because a reused button may still carry the marks of another state.
void LevelScreen::UpdateButtonState(GameObject* objBtn, int chapter, int lv) {
    auto& chapters = GlobalVar::chapters;
    if (!objBtn || chapter < 0 || chapter >= static_cast<int>(chapters.size())) return;
    auto& levels = chapters[static_cast<std::size_t>(chapter)].lv;
    if (lv < 0 || lv >= static_cast<int>(levels.size())) return;
    const Level& level = levels[static_cast<std::size_t>(lv)];
    auto* bl = objBtn->getComponent<ButtonLevel>();
    auto* button = objBtn->getComponent<Button>();
    if (!bl) return;
    switch (level.state) {
        case STATE::LOCK:
            if (button) button->interactable = false;
            setShown(bl->imgUnlocked.get(), false);
            setShown(bl->imgLocked.get(), true);
            setShown(bl->imgKey.get(), false);
            applyLook(bl->textLv.get(), kLockedLook);
            break;
        case STATE::UNLOCK:
            if (button) button->interactable = true;
            setShown(bl->imgUnlocked.get(), true);
            setShown(bl->imgLocked.get(), false);
            setShown(bl->imgKey.get(), false);
            applyLook(bl->textLv.get(), kOpenLook);
            break;
        case STATE::PASSED:
            if (button) button->interactable = true;
            // Set on each redraw, as a reused button may hold another level's picture.
            if (bl->imgKey) bl->imgKey->sprite = level.resultSprite;
            setShown(bl->imgKey.get(), true);
            setShown(bl->imgUnlocked.get(), false);
            setShown(bl->imgLocked.get(), false);
            applyLook(bl->textLv.get(), kPassedLook);
            break;
    }
    if (bl->textSecretPassed)
        bl->textSecretPassed->text = fmt::format("{}/{}", level.PassedSecret(), level.MaxSecret());
}

// Redraws in place for the chapter CreateLv showed last, for use after level states change; the
// number of buttons and the scroll position stay.
void LevelScreen::UpdateAllBtnlvState() {
    for (int i = 0; i < static_cast<int>(listBtn.size()); ++i)
        UpdateButtonState(listBtn[static_cast<std::size_t>(i)].get(), currChapter, i);
}

// Expects at least one level. 6 levels need (5 / 6 + 1) = 1 page, so w is 0; 7 need two and w is
// 1280; 13 need three and w is 2560.
void LevelScreen::UpdateRectContent(int lvAmount) {
    // One page less than the pages needed: the viewport itself shows the first.
    const int perPage = COLUMN * ROW;
    const float w = static_cast<float>((lvAmount - 1) / perPage + 1) * WIDTH_SIZE - WIDTH_SIZE;
    for (RectTransform* rt : {rtContent.get(), rtSwipeArea.get()}) {
        if (!rt) continue;
        // Both rectangles return to their start and get the same right edge, so the swipe area
        // covers just what can scroll; the vertical offset is kept.
        rt->anchoredPosition.x = 0;
        Vec2 off = rt->offsetMax();
        rt->setOffsetMax({w, off.y});
    }
}

// Both divisions by perPage are whole-number on purpose: 14 buttons have last page 13 / 6 = 2, and
// level index 7 is on page 1, giving 0.5. A single page gives 0 and avoids dividing by zero.
void LevelScreen::RecalculationScrollbar(int curLV) {
    const int k = static_cast<int>(listBtn.size());
    if (k == 0) return;
    const int perPage = COLUMN * ROW;
    const int lastPage = (k - 1) / perPage;
    defaultScrollValue =
        lastPage == 0 ? 0.0f : static_cast<float>(curLV / perPage) / static_cast<float>(lastPage);
}

// The flow receives the button object itself, not a level index.
void LevelScreen::LevelPressed(GameObject* btn) {
    if (LevelFlow::instance) LevelFlow::instance->LoadGameUseHeart(btn);
}

// ---------------------------------------------------------------- bindings and loaders

void registerLevelScreenActions(UiActions& a) {
    a.add<ButtonLevel>("LoadGameUseHeart", [](ButtonLevel& b, const json&) {
        GameObject* btn = b.gameObject();
        // The search goes upwards from the button's parent and stops at the nearest LevelScreen,
        // so with several such screens each button reaches its own.
        for (GameObject* o = btn ? btn->parent() : nullptr; o; o = o->parent()) {
            if (auto* ls = o->getComponent<LevelScreen>()) {
                ls->LevelPressed(btn);
                return;
            }
        }
        log::warn("level screen: a level button outside any level screen");
    });
    a.add<LevelScreen>("CreateLv", [](LevelScreen& s, const json& arg) {
        // A binding whose argument is not a whole number is ignored without a message.
        if (arg.is_number_integer()) s.CreateLv(arg.get<int>());
    });
    a.add<LevelScreen>("PackClicked", [](LevelScreen& s, const json& arg) {
        if (arg.is_number_integer()) s.PackClicked(arg.get<int>());
    });
    a.add<LevelScreen>("UpdateAllBtnlvState", [](LevelScreen& s, const json&) { s.UpdateAllBtnlvState(); });
    a.add<LevelScreen>("BackToChapters", [](LevelScreen& s, const json&) { s.BackToChapters(); });
}

void registerLevelScreenComponents(ComponentRegistry& r) {
    r.add<ButtonLevel>([](Component&, const json&, LoadContext&) {});
    r.add<LevelScreen>([](Component& c, const json& j, LoadContext&) {
        auto& s = static_cast<LevelScreen&>(c);
        // The present value is the fallback, so a key absent from the content leaves the header's
        // default.
        s.timeToOpenPanel = jsonValue(j, "timeToOpenPanel", s.timeToOpenPanel);
        s.defaultScrollValue = jsonValue(j, "defaultScrollValue", s.defaultScrollValue);
        // btnLv's rectangle unless the file names another (the references are read already).
        if (!s.btnRT && s.btnLv) s.btnRT = s.btnLv->getComponent<RectTransform>();
    });
}

}  // namespace velmora
