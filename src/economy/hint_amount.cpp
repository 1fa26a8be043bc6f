/*
 * Draws one hint counter from the stored HINT_AMOUNT, either as a number or as the ad badge. The
 * count is read afresh on every enable and on every refresh sent by Hints, which Start arranges by
 * joining listHintBtn. No copy of the count is kept here, so a counter that was hidden catches up
 * when it is enabled.
 */
#include "economy/hint_amount.h"

#include <nlohmann/json.hpp>

#include "core/play_manager.h"
#include "economy/hints.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "state/global_var_define.h"

namespace velmora {

void HintAmount::Start() {
    GameObject* tagged = engine().scene().findWithTag("play_manager");
    playManager = tagged ? tagged->getComponent<PlayManagerScript>() : nullptr;
    if (!playManager) return;
    // Without Hints beside the controller this counter still refreshes on enable, but hears of no
    // change in between.
    if (auto* hints = playManager->gameObject()->getComponent<Hints>()) hints->listHintBtn.emplace_back(this);
}

void HintAmount::OnEnable() {
    UpdateHintAmount();
}

void HintAmount::UpdateHintAmount() {
    const int h = engine().prefs().getInt(GlobalVarDefine::HINT_AMOUNT);
    if (videoIcon) {
        if (h <= 0) {
            // The ad badge stands in for the count; the text keeps its last value.
            videoIcon->setActive(true);
            setActive(hintBG.get(), false);
            return;
        }
        setActive(hintBG.get(), true);
        videoIcon->setActive(false);
    }
    // Without a badge this line is reached at 0 too, so such a counter shows "0".
    if (textHint) textHint->text = std::to_string(h);
}

void HintAmount::references(RefTable& t) {
    t.ref("videoIcon", videoIcon);
    t.ref("hintBG", hintBG);
    t.ref("textHint", textHint);
    t.ref("playManager", playManager);
}

void registerHintAmountComponents(ComponentRegistry& r) {
    r.add<HintAmount>([](Component&, const nlohmann::json&, LoadContext&) {});
}

}  // namespace velmora
