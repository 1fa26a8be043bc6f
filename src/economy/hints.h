// Hints: the stored count, the hint button, the hint frame with the level's finished picture,
// hints earned from rewarded ads and the lucky spin.
//
// One component beside the game-play controller (PlayManagerScript) on the same object. The
// controller keeps what level set-up needs (the hint picture, the badge, `hintPressed`, the
// suggest-hint button and its countdown); this holds the operations the scene binds to the hint
// buttons ("ShowHint", "BuyHint", "HintLaterPressed") and the counters to refresh.
//
// Every grant reaches the count through the controller's main-thread queue, so it takes effect
// at the next frame.
#pragma once

#include <memory>
#include <vector>

#include "platform/object.h"

namespace velmora {

struct AudioClip;
using AudioClipRef = std::shared_ptr<const AudioClip>;
class ComponentRegistry;
class HintAmount;
class PlayManagerScript;
class UiActions;

class Hints : public ComponentOf<Hints> {
public:
    static constexpr const char* kTypeName = "Hints";
    static Hints* instance;

    // Scene references.
    AudioClipRef musicHint;       // a displayed hint
    AudioClipRef buyHintSuccess;  // hints earned
    ObjectHandle effectSpinHint;  // the "+1" of a hint won on the spin
    // Every counter that started; entries read null once their object is gone.
    std::vector<Ref<HintAmount>> listHintBtn;

    // The hint button. Free in chapter 1 levels 1 to MAXLV_FREE_HINT; elsewhere it costs one
    // hint, even when the frame is already open; with none left it plays a rewarded ad, after
    // which the hint is shown and nothing is spent. `panelRate` is not used.
    void ShowHint(GameObject* panelRate);
    // Queues the display step and counts the hint for analytics.
    void Displayhint();
    // The rewarded ad of ShowHint was watched to the end.
    void CallHintSuccess();
    // A rewarded ad for 2 hints; `effect` is shown when they are credited.
    void BuyHint(GameObject* effect);
    // One hint won (the lucky spin calls this once per hint).
    void IncreaseHint();
    // The dismiss button of a hint offer panel.
    void HintLaterPressed(GameObject* panelHint);
    // Refreshes every counter in listHintBtn.
    void UpdateHintCounters();

    // The controller beside this component (else the single instance); null without one.
    PlayManagerScript* pm() const;

    void Awake() override;
    void OnDestroy() override;
    void references(RefTable& t) override;

private:
    // The display step, run from the main-thread queue.
    void ShowHintFrame();
    // Adds n to the stored count and refreshes the counters, with the reward's effect and sound.
    void CreditHints(int n, GameObject* effect);
};

void registerHintsComponents(ComponentRegistry& r);
void registerHintsActions(UiActions& a);

}  // namespace velmora
