// The screen side of a paged carousel (ui/scroll_view_manager.h): its previous and next buttons,
// the label with the selected chapter's name, and the cell it opens on. Two carousels use it:
// the chapter carousel, which opens on the chapter being played (CHAPTER_CURRENT_PLAYING), and
// the picture room (`isPicturesRoom`), whose page is the picture room's to choose.
//
// On the level selection (`levelScreen` set) the chapter carousel is the screen's title: the
// chapter the player settles on is the one whose levels show, and for a chapter the carousel has
// no cell for (a pack, the daily chapter) the carousel makes way for the plain title.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/object.h"

namespace velmora {

class Button;
class ComponentRegistry;
class GameInit;
class LevelScreen;
class ScrollViewCell;
class ScrollViewManager;
class Text;
class UiActions;

class ScrollViewChapter : public ComponentOf<ScrollViewChapter> {
public:
    static constexpr const char* kTypeName = "ScrollViewChapter";

    Ref<ScrollViewManager> scrollView;
    Ref<Button> prevCellButton;  // may be absent
    Ref<Button> nextCellButton;  // may be absent
    Ref<Text> selectedItemInfo;  // may be absent
    bool isPicturesRoom = false;
    Ref<GameInit> gameInit;
    std::int32_t scrollviewLength = 0;
    std::vector<Ref<ScrollViewCell>> cellData;
    bool isInited = false;
    Ref<LevelScreen> levelScreen;  // may be absent
    ObjectHandle plainTitle;       // may be absent

    // The picture room's page choice (the page of the last granted piece), set by the picture
    // room when it wakes; without one the room stays on the page it shows.
    static std::function<void(ScrollViewChapter&)> rescrollPicturesRoom;

    // The chapter being played, when the carousel has a cell for it.
    void RescrollChapter();
    void HandleSelectedIndexChanged(int index);

    void Start() override;
    void OnEnable() override;
    void references(RefTable& t) override;

private:
    void rescroll();
    void showTitle();
    bool rescrolling_ = false;  // a selection made by the set-up or a re-selection, not the player
};

// The chapter carousel's name for a selected index (0..9); empty for any other.
std::string_view ChapterCarouselName(int index);

void registerScrollViewChapterComponents(ComponentRegistry& r);

}  // namespace velmora
