// Paged carousels: a row of cells of which one is selected and sits in the middle. The row moves
// by a scroll position controller (platform/scroll_position_controller.h: drag, glide, snap, a
// scroll to a cell); each cell is placed by its animator state "scroll" played at its place in
// the row (0 left edge, 0.5 middle, 1 right edge), so the content decides how cells look on
// their way through. The selection is shared by the carousel and its cells through one context.
//
// `ScrollViewManager` sits on the carousel's viewport beside its controller; the cells are
// objects of the scene (one per data record), `ScrollViewCell` on each. The screen-side
// controllers (the chapter carousel, the picture room) set the data and listen to the selection.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/object.h"

namespace velmora {

class Animator;
class Button;
class ComponentRegistry;
class Image;
class ScrollPositionController;
class ScrollViewCell;
class Text;
class UiActions;

// The data record of one cell.
struct ScrollViewCellDto {
    std::string Message;  // not shown by the carousels here
};

// The selection shared by a carousel and its cells.
class ScrollViewContext {
public:
    int SelectedIndex() const { return selectedIndex; }
    // Stores a new value and then tells OnSelectedIndexChanged; the same value does nothing.
    void SelectedIndex(int value) {
        if (value == selectedIndex) return;
        selectedIndex = value;
        if (OnSelectedIndexChanged) OnSelectedIndexChanged(value);
    }

    int selectedIndex = -1;
    std::function<void(ScrollViewCell&)> OnPressedCell;
    std::function<void(int)> OnSelectedIndexChanged;
};

class ScrollViewCell : public ComponentOf<ScrollViewCell> {
public:
    static constexpr const char* kTypeName = "ScrollViewCell";

    Ref<Animator> animator;  // null: the one on this object
    Ref<Text> message;
    Ref<Image> image;
    Ref<Button> button;  // null: the one on this object
    static int scrollTriggerHash();
    float currentPosition = 0;
    // Set by the carousel: the record this cell shows and the shared selection.
    int Index = -1;
    std::shared_ptr<ScrollViewContext> Context;

    void UpdateContent(const ScrollViewCellDto& itemData);
    // Places the cell at `position` in the row (see the top of this file).
    void UpdatePosition(float position);
    void OnPressedCell();

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void references(RefTable& t) override;
};

class ScrollViewManager : public ComponentOf<ScrollViewManager> {
public:
    static constexpr const char* kTypeName = "ScrollViewManager";

    Ref<ScrollPositionController> scrollPositionController;  // null: the one on this object
    std::function<void(int)> onSelectedIndexChanged;
    // Distance between neighbouring cells in row positions, and the position of the selected one.
    float cellInterval = 0.25f;
    float scrollOffset = 0.5f;
    // Seconds a scroll to a cell takes.
    float scrollDuration = 0.4f;

    // Replaces the records, shown by the cells `cells` (record i on cell i), and redraws.
    void UpdateData(const std::vector<ScrollViewCellDto>& data,
                    const std::vector<Ref<ScrollViewCell>>& cells);
    // Scrolls onto cell `index` and selects it.
    void UpdateSelection(int index);
    void SelectNextCell();
    void SelectPrevCell();
    // A drag (or glide) settled on a cell.
    void HandleItemSelected(int selectedItemIndex);
    void OnPressedCell(ScrollViewCell& cell);
    void OnSelectedIndexChanged(std::function<void(int)> callback);

    const std::shared_ptr<ScrollViewContext>& context() const { return context_; }
    int selectedIndex() const { return context_->SelectedIndex(); }
    const std::vector<ScrollViewCellDto>& data() const { return data_; }
    const std::vector<Ref<ScrollViewCell>>& cells() const { return cells_; }
    ScrollPositionController* controller();

    void Awake() override;
    void references(RefTable& t) override;

private:
    // Moves every cell to its place for the controller's position `position`.
    void UpdatePosition(float position);
    void Refresh();

    std::vector<ScrollViewCellDto> data_;
    std::vector<Ref<ScrollViewCell>> cells_;
    std::shared_ptr<ScrollViewContext> context_ = std::make_shared<ScrollViewContext>();
    float position_ = 0;
};

void registerScrollViewManagerComponents(ComponentRegistry& r);

}  // namespace velmora
