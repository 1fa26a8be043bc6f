// The daily task bar of the daily screen: three steps that count today's solved daily puzzles,
// the next-daily-puzzles button once all three are solved, and the gift box, shown open once
// today's gift (three picture pieces, given when the third daily puzzle is won) has been given
// (GIFT_READY).
//
// `DailyTaskBar` sits on the bar's object of the daily screen (content/Scenes/daily_screen.json).
// It redraws each time it is enabled and each time the screen builds its buttons (the screen's
// onDailyBuilt, which the bar sets when it wakes: a new set drawn by ad, a new day at midnight).
#pragma once

#include <array>

#include "platform/object.h"

namespace velmora {

class Button;
class ComponentRegistry;
class GameInit;
class Image;
class LevelScreen;
class SkeletonAnimation;
class TweenAnimation;
class UiActions;

class DailyTaskBar : public ComponentOf<DailyTaskBar> {
public:
    static constexpr const char* kTypeName = "DailyTaskBar";

    // Scene references.
    Ref<Image> imgTaskBar;               // the filled bar
    std::array<ObjectHandle, 3> circle;  // the step marks
    Ref<TweenAnimation> giftBox;         // kept in the record; no behaviour
    Ref<Button> btnGiftBox;
    Ref<GameInit> gameInit;                        // null: the single instance (the catalogue's owner)
    Ref<SkeletonAnimation> skeletonAnimationGift;  // the closed gift box
    ObjectHandle boxGift;                          // kept in the record; no behaviour
    ObjectHandle giftBoxOpened;
    ObjectHandle btnNextDaily;
    Ref<LevelScreen> levelScreen;  // the daily screen; null: the LevelScreen above the bar

    // How many of today's three daily puzzles are solved.
    int SolvedToday() const;
    void UpdateTaskBar();
    // Bound in the scene; the gift is given by winning the third puzzle, not by a press.
    void ClaimGift() {}

    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;
    void references(RefTable& t) override;
};

void registerDailyTaskBarComponents(ComponentRegistry& r);
void registerDailyTaskBarActions(UiActions& a);

}  // namespace velmora
