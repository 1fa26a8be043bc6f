// The level-selection screen: one button per level of a chapter, in pages of three columns and
// two rows that scroll sideways, each showing the level number, an open or lock mark, the
// finished picture once passed and the secrets counter.
//
// The buttons are built once and reused: a chapter with as many levels only redraws them, one
// with more clones the first button (`btnLv`), one with fewer destroys the surplus. Pressing a
// level button starts the level through the game-play controller.
//
// Content: `LevelScreen` sits on the screen's root object; `btnLv` is button 0 (its anchored
// position is the first column of the first row of page 0); each button carries a `ButtonLevel`
// and a Button whose click runs the bound action "ButtonLevel.LoadGameUseHeart" on itself.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/object.h"
#include "platform/routine.h"

namespace velmora {

class ChapterScrollView;
class ScrollViewChapter;
class DailyTaskBar;
class ChapterScript;
class PlayManagerScript;
class ScrollView;
class RectTransform;
class Text;
class Image;
class UiActions;
class ComponentRegistry;

// What one level button is made of. No behaviour of its own.
class ButtonLevel : public ComponentOf<ButtonLevel> {
public:
    static constexpr const char* kTypeName = "ButtonLevel";

    Ref<Text> textLv;            // the level number
    Ref<Text> textSecretPassed;  // the secrets counter, "passed/max"
    Ref<Image> imgKey;           // the finished picture of a passed level
    Ref<Image> imgUnlocked;      // open mark
    Ref<Image> imgLocked;        // lock mark

    void references(RefTable& t) override;
};

class LevelScreen : public ComponentOf<LevelScreen> {
public:
    static constexpr const char* kTypeName = "LevelScreen";

    static constexpr int COLUMN = 3;
    static constexpr int ROW = 2;
    static constexpr float WIDTH_SIZE = 1280.0f;
    // Distance between button centres, in canvas units.
    static constexpr float COLUMN_SPACE = 352.0f;
    static constexpr float ROW_SPACE = 267.0f;
    // The daily screen's three buttons stand in one row, this far apart.
    static constexpr float DAILY_SPACE = 420.0f;

    // The chapter strip's page logic and the daily task bar come with the chapter screen and
    // the tasks; their types are only declared here, so these join references() with them.
    Ref<ChapterScrollView> chapterScrollViewScript;
    Ref<ScrollViewChapter> scrollViewChapterNew;  // scene reference only
    Ref<PlayManagerScript> playManager;           // null: the controller's instance
    ObjectHandle btnLv;                           // the template, itself button 0
    Ref<ScrollView> scrollView;                   // the paged level list
    Ref<ScrollView> chapterScrollView;            // the chapter strip
    // How long the scroll position is held after the screen opens.
    float timeToOpenPanel = 0.25f;
    // Scroll position (0..1) to restore.
    float defaultScrollValue = 0;
    Ref<RectTransform> btnRT;  // btnLv's rectangle (taken from btnLv when not set)
    Ref<RectTransform> rtContent;
    Ref<RectTransform> rtSwipeArea;
    std::int32_t currChapter = 0;
    Ref<DailyTaskBar> dailyTaskBar;
    // Set by the daily task bar (rewards, above this layer) when it wakes: the daily screen's
    // buttons were built, so the bar counts today's set again.
    std::function<void()> onDailyBuilt;
    Ref<ChapterScript> cs;  // null: the controller's
    std::vector<ObjectHandle> listBtn;
    std::int32_t currentBtnAmount = 1;

    // Builds (or reuses) the buttons of chapter index `chapter` and draws them.
    void CreateLv(int chapter);
    // The daily screen: today's set (drawn when there is none for today) on three buttons, and
    // the daily gift once all three are solved (flow/daily_levels.cpp).
    void CreateDailyLV();
    // The pack buttons: CreateLv of the pack's chapter (0 Christmas, 1 animals, 2 vehicles, as the
    // pack entries' type numbers).
    void PackClicked(int packType);
    // Records the chapter being shown and moves the chapter strip to its page.
    void UpdateChapterScroll(int chapter);
    // Draws one button from the record of level index `lv` of chapter index `chapter`.
    void UpdateButtonState(GameObject* objBtn, int chapter, int lv);
    void UpdateAllBtnlvState();
    // Widens the scrolled content to the pages `lvAmount` buttons need.
    void UpdateRectContent(int lvAmount);
    // defaultScrollValue for level index curLV: its page over the last page.
    void RecalculationScrollbar(int curLV);
    // Holds the list on defaultScrollValue for timeInit seconds (at every fixed step).
    Routine SetDefaultHorizontal(float timeInit);

    // A level button was pressed: the controller starts that level.
    void LevelPressed(GameObject* btn);
    // The back arrow (and the back key when no popup is open): this screen goes, the chapter
    // screen (the flow's canvasChapter, else the object "Chapters") shows.
    void BackToChapters();

    // Anchored position of button i, from btnLv's.
    static float ButtonOffsetX(int i);
    static float ButtonOffsetY(int i);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void FixedUpdate() override;
    void Update() override;
    void references(RefTable& t) override;

private:
    PlayManagerScript* controller();
    ChapterScript* chapterScript();
    void applyDefaultScroll();
    bool holdScroll_ = false;
    RoutineHandle holdRoutine_{};
};

// Content loaders of LevelScreen and ButtonLevel.
void registerLevelScreenComponents(ComponentRegistry& r);
// The methods the screens' content binds: "ButtonLevel.LoadGameUseHeart" (level buttons),
// "LevelScreen.CreateLv" (arg: chapter index), "LevelScreen.PackClicked" (arg: pack type),
// "LevelScreen.UpdateAllBtnlvState" and "LevelScreen.BackToChapters" (the back arrow).
// The screens also add them when they wake, so their own buttons work without a central call.
void registerLevelScreenActions(UiActions& actions);

}  // namespace velmora
