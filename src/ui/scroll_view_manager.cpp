/*
 * Runs a carousel by turning one row position into a place for each cell. Dragging comes in
 * through the controller's callbacks; a press goes from the cell's button through the shared
 * context to the manager, which scrolls there and stores the selection. Both ways end in Refresh,
 * which places the cells again. Awake must run before UpdateData, because it replaces the context
 * that UpdateData hands to the cells.
 */
#include "ui/scroll_view_manager.h"

#include <nlohmann/json.hpp>

#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/scroll_position_controller.h"
#include "platform/ui.h"

namespace velmora {

// ---------------------------------------------------------------- cell

int ScrollViewCell::scrollTriggerHash() {
    static const int hash = Animator::StringToHash("scroll");
    return hash;
}

void ScrollViewCell::Awake() {
    if (!animator) animator = gameObject()->getComponent<Animator>();
    if (!button) button = gameObject()->getComponent<Button>();
}

void ScrollViewCell::Start() {
    if (button)
        button->addListener([self = Ref<ScrollViewCell>(this)] {
            if (self) self->OnPressedCell();
        });
}

void ScrollViewCell::OnEnable() {
    // Plays the stored position again, so a cell switched back on takes its place without waiting
    // for the row to move.
    UpdatePosition(currentPosition);
}

void ScrollViewCell::UpdateContent(const ScrollViewCellDto&) {}

void ScrollViewCell::UpdatePosition(float position) {
    // Stored even without an animator, since OnEnable reads it back.
    currentPosition = position;
    if (!animator) return;
    // The position serves as the state's normalized time, so 0.5 shows the middle of "scroll";
    // speed 0 then holds that pose until the next call.
    animator->Play(scrollTriggerHash(), -1, position);
    animator->speed = 0;
}

void ScrollViewCell::OnPressedCell() {
    // Context stays null until UpdateData hands it over, so an earlier press does nothing.
    if (Context && Context->OnPressedCell) Context->OnPressedCell(*this);
}

void ScrollViewCell::references(RefTable& t) {
    t.ref("animator", animator);
    t.ref("message", message);
    t.ref("image", image);
    t.ref("button", button);
}

// ---------------------------------------------------------------- carousel

ScrollPositionController* ScrollViewManager::controller() {
    // Looked up on demand, so it also works before Awake, and a failed lookup is tried again on
    // the next call.
    if (!scrollPositionController)
        scrollPositionController = gameObject()->getComponent<ScrollPositionController>();
    return scrollPositionController.get();
}

void ScrollViewManager::Awake() {
    if (ScrollPositionController* c = controller()) {
        c->onUpdatePosition = [self = Ref<ScrollViewManager>(this)](float p) {
            if (self) self->UpdatePosition(p);
        };
        c->onSelectionChanged = [self = Ref<ScrollViewManager>(this)](int i) {
            if (self) self->HandleItemSelected(i);
        };
    }
    // A fresh context starts with selection -1, so the first index chosen, even 0, counts as a
    // change.
    context_ = std::make_shared<ScrollViewContext>();
    context_->OnPressedCell = [self = Ref<ScrollViewManager>(this)](ScrollViewCell& cell) {
        if (self) self->OnPressedCell(cell);
    };
    context_->OnSelectedIndexChanged = [self = Ref<ScrollViewManager>(this)](int index) {
        // The listener is read at the time of the call, so it may be set or replaced after Awake.
        if (self && self->onSelectedIndexChanged) self->onSelectedIndexChanged(index);
    };
}

void ScrollViewManager::UpdateData(const std::vector<ScrollViewCellDto>& data,
                                   const std::vector<Ref<ScrollViewCell>>& cells) {
    data_ = data;
    cells_ = cells;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        if (ScrollViewCell* cell = cells_[i].get()) {
            cell->Index = static_cast<int>(i);
            cell->Context = context_;
        }
    }
    if (ScrollPositionController* c = controller()) c->SetTotalCount(static_cast<int>(data_.size()));
    Refresh();
}

void ScrollViewManager::UpdateSelection(int index) {
    if (ScrollPositionController* c = controller()) c->ScrollTo(index, scrollDuration);
    // Choosing the current index again still scrolls and refreshes, but the context does not tell
    // the listener.
    context_->SelectedIndex(index);
    Refresh();
}

void ScrollViewManager::SelectNextCell() {
    // With nothing selected the index is -1, so this goes to cell 0.
    UpdateSelection(context_->SelectedIndex() + 1);
}

void ScrollViewManager::SelectPrevCell() {
    UpdateSelection(context_->SelectedIndex() - 1);
}

void ScrollViewManager::HandleItemSelected(int selectedItemIndex) {
    // Only stores the selection: the controller reported this index itself, so no ScrollTo is sent
    // back to it.
    context_->SelectedIndex(selectedItemIndex);
    Refresh();
}

void ScrollViewManager::OnPressedCell(ScrollViewCell& cell) {
    UpdateSelection(cell.Index);
}

void ScrollViewManager::OnSelectedIndexChanged(std::function<void(int)> callback) {
    onSelectedIndexChanged = std::move(callback);
}

void ScrollViewManager::Refresh() {
    for (std::size_t i = 0; i < cells_.size() && i < data_.size(); ++i)
        if (ScrollViewCell* cell = cells_[i].get()) cell->UpdateContent(data_[i]);
    ScrollPositionController* c = controller();
    // Without a controller the row stays at the last position it was given.
    UpdatePosition(c ? c->position() : position_);
}

void ScrollViewManager::UpdatePosition(float position) {
    position_ = position;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        ScrollViewCell* cell = cells_[i].get();
        if (!cell) continue;
        // With offset 0.5, interval 0.25 and position 2, cell 2 lands at 0.5, cell 3 at 0.75 and
        // cell 0 at 0. The test below leaves one interval of margin on either side, so cell 5 at
        // 1.25 is still shown and cell 6 at 1.5 is hidden.
        const float p = scrollOffset + (static_cast<float>(i) - position) * cellInterval;
        // Cells beyond the row's ends are not drawn (nor pressed).
        const bool shown = i < data_.size() && p >= -cellInterval && p <= 1 + cellInterval;
        if (cell->gameObject()->activeSelf() != shown) cell->gameObject()->setActive(shown);
        // Hidden cells are placed too, which keeps their stored position current for OnEnable.
        cell->UpdatePosition(p);
    }
}

void ScrollViewManager::references(RefTable& t) {
    t.ref("scrollPositionController", scrollPositionController);
}

void registerScrollViewManagerComponents(ComponentRegistry& r) {
    using nlohmann::json;
    r.add<ScrollViewCell>([](Component&, const json&, LoadContext&) {});
    r.add<ScrollViewManager>([](Component& c, const json& j, LoadContext&) {
        auto& m = static_cast<ScrollViewManager&>(c);
        // The field's present value is the fallback, so a key left out of the content keeps the
        // default from the class.
        m.cellInterval = jsonValue(j, "cellInterval", m.cellInterval);
        m.scrollOffset = jsonValue(j, "scrollOffset", m.scrollOffset);
        m.scrollDuration = jsonValue(j, "scrollDuration", m.scrollDuration);
    });
}

}  // namespace velmora
