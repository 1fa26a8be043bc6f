// The daily puzzle's heart clock on the play screen: entering a daily puzzle costs a heart and
// every LIFE_TIME seconds in it another, unless the player is subscribed. When none are left the
// out-of-hearts panel opens over the puzzle and the clock stops; closing the panel goes back to
// the daily screen.
//
// The clock reads the wall clock (the seconds since `beginTime`) at every fixed step and shows
// the share of the period gone in `imgHeartCD`'s fill. A clock set back before `beginTime`
// starts the period over rather than running a negative one.
#pragma once

#include "platform/object.h"
#include "platform/time.h"

namespace velmora {

class ComponentRegistry;
class Image;
class PlayManagerScript;
class Text;
class TweenAnimation;

class LifeTimePuzzle : public ComponentOf<LifeTimePuzzle> {
public:
    static constexpr const char* kTypeName = "LifeTimePuzzle";
    static constexpr int LIFE_TIME = 90;  // seconds per heart

    Ref<Text> textHeartAmount;           // the heart count
    Ref<Image> imgHeartCD;               // radial fill: the share of the period gone
    Ref<TweenAnimation> animOutOfHeart;  // the out-of-hearts panel's tween; its object is the panel
    Ref<PlayManagerScript> playManager;  // null: the single instance
    ObjectHandle pnDailyLVScreen;        // the daily screen (null: the level flow's)
    LocalDateTime beginTime{};           // start of the present period
    bool isCD = false;                   // the clock runs

    // The daily puzzle's start: the entry heart (a subscriber with none gets a full set), then
    // the clock. With no heart the out-of-hearts panel opens and the clock stays stopped.
    void LoadLV();
    // Starts a new period now and shows the stored count.
    void ResetTimeCd();
    // The out-of-hearts panel's close button: back to the daily screen.
    void CloseOutOfHeartPanel();

    void OnEnable() override;
    void FixedUpdate() override;
    void references(RefTable& t) override;

private:
    void showOutOfHearts();
    void showCount();
};

}  // namespace velmora
