/*
 * Ties a paged carousel to the screen around it. Start connects the buttons and the selection
 * callback, fills the cells and picks the opening page; later enables pick the page again, and
 * isInited holds that back until Start has filled the carousel. Moves by the player and by the
 * code share one callback, HandleSelectedIndexChanged, so rescrolling_ is raised around the code's
 * own moves to keep them from rebuilding the level list.
 */
#include "home/scroll_view_chapter.h"

#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "flow/game_init.h"
#include "flow/level_screen.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "services/bridge.h"
#include "state/global_var_define.h"
#include "ui/localization_manager.h"
#include "ui/scroll_view_manager.h"

namespace velmora {

std::function<void(ScrollViewChapter&)> ScrollViewChapter::rescrollPicturesRoom;

std::string_view ChapterCarouselName(int index) {
    static constexpr std::array<std::string_view, 10> kNames = {
        "Canvas",    "Pencil",   "Paper",  "Template", "Color",
        "Shredding", "Layering", "Gluing", "Tracing",  "Velmora Master"};
    if (index < 0 || index >= static_cast<int>(kNames.size())) return {};
    return kNames[static_cast<std::size_t>(index)];
}

void ScrollViewChapter::Start() {
    ScrollViewManager* view = scrollView.get();
    // Without a carousel isInited stays false, so OnEnable does not try to move it later.
    if (!view) return;
    if (prevCellButton)
        prevCellButton->addListener([self = Ref<ScrollViewChapter>(this)] {
            if (self && self->scrollView) self->scrollView->SelectPrevCell();
        });
    if (nextCellButton)
        nextCellButton->addListener([self = Ref<ScrollViewChapter>(this)] {
            if (self && self->scrollView) self->scrollView->SelectNextCell();
        });
    // Registered before the first selection so that the label can follow it.
    view->OnSelectedIndexChanged([self = Ref<ScrollViewChapter>(this)](int index) {
        if (self) self->HandleSelectedIndexChanged(index);
    });
    // The entries carry no content of their own; only their number matters, and a negative length
    // counts as 0.
    std::vector<ScrollViewCellDto> data(static_cast<std::size_t>(std::max(0, scrollviewLength)));
    view->UpdateData(data, cellData);
    rescrolling_ = true;
    view->UpdateSelection(0);
    rescrolling_ = false;
    rescroll();
    isInited = true;
    showTitle();
}

void ScrollViewChapter::OnEnable() {
    if (Bridge::instance) Bridge::instance->PictureRoomPressed();
    if (isInited) rescroll();
    showTitle();
}

void ScrollViewChapter::showTitle() {
    if (!levelScreen || isPicturesRoom) return;
    const int c = levelScreen->currChapter;
    // With ten cells, chapters 0 to 9 show the carousel and chapter 10 gets the plain title.
    const bool ordinary = c >= 0 && c < static_cast<int>(cellData.size());
    // The children are switched and not this object, which stays active and can show them again.
    for (auto& child : gameObject()->children())
        if (child->activeSelf() != ordinary) child->setActive(ordinary);
    setActive(plainTitle.get(), !ordinary);
}

void ScrollViewChapter::rescroll() {
    rescrolling_ = true;
    if (isPicturesRoom) {
        // The bound GameInit comes first, then the shared one; the static hook is used only when
        // there is neither.
        GameInit* g = gameInit ? gameInit.get() : GameInit::instance;
        if (g)
            g->RescrollPicturesRoom();
        else if (rescrollPicturesRoom)
            rescrollPicturesRoom(*this);
    } else {
        RescrollChapter();
    }
    rescrolling_ = false;
}

void ScrollViewChapter::RescrollChapter() {
    const int c = engine().prefs().getInt(GlobalVarDefine::CHAPTER_CURRENT_PLAYING, 0);
    // A chapter without a cell, such as a pack, leaves the carousel on its current page.
    if (scrollView && c < static_cast<int>(cellData.size())) scrollView->UpdateSelection(c);
}

void ScrollViewChapter::HandleSelectedIndexChanged(int index) {
    if (selectedItemInfo) {
        const std::string_view name = ChapterCarouselName(index);
        if (!name.empty()) {
            // Text keys count from 1 and indices from 0: index 3 looks up "chn_4" and falls back
            // to "Template".
            selectedItemInfo->text = LocalizationManager::TextOr("chn_" + std::to_string(index + 1), name);
            if (const LocalizationManager* m = LocalizationManager::instance; m && m->GetIsReady())
                m->StyleText(*selectedItemInfo);
        }
    }
    // The level selection follows the chapter the player moved to.
    LevelScreen* ls = levelScreen.get();
    // Levels are rebuilt only for a player's move on a visible level screen, to another chapter
    // that has a cell.
    if (ls && isInited && !rescrolling_ && ls->isActiveAndEnabled() && index != ls->currChapter &&
        index >= 0 && index < static_cast<int>(cellData.size()))
        ls->CreateLv(index);
}

void ScrollViewChapter::references(RefTable& t) {
    t.ref("scrollView", scrollView);
    t.ref("prevCellButton", prevCellButton);
    t.ref("nextCellButton", nextCellButton);
    t.ref("selectedItemInfo", selectedItemInfo);
    t.ref("gameInit", gameInit);
    t.ref("cellData", cellData);
    t.ref("levelScreen", levelScreen);
    t.ref("plainTitle", plainTitle);
}

void registerScrollViewChapterComponents(ComponentRegistry& r) {
    using nlohmann::json;
    r.add<ScrollViewChapter>([](Component& c, const json& j, LoadContext&) {
        auto& s = static_cast<ScrollViewChapter&>(c);
        // The present value is passed as the default, for content that leaves the key out.
        s.isPicturesRoom = jsonValue(j, "isPicturesRoom", s.isPicturesRoom);
        s.scrollviewLength = jsonValue(j, "scrollviewLength", s.scrollviewLength);
    });
}

}  // namespace velmora
