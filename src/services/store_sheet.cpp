/*
 * Polls the sandbox store on each update and mirrors its waiting purchase onto a panel; the two
 * buttons send an outcome back through the same store. The button actions reach the component
 * through the shared instance pointer, claimed in Awake and released in OnDestroy.
 */
#include "services/store_sheet.h"

#include "platform/engine.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/sandbox_store.h"
#include "platform/singleton.h"
#include "platform/ui.h"

namespace velmora {

StoreSheet* StoreSheet::instance = nullptr;

void StoreSheet::Awake() {
    claimInstance(this);
}
void StoreSheet::OnDestroy() {
    releaseInstance(this);
}

void StoreSheet::references(RefTable& t) {
    t.ref("sheet", sheet);
    t.ref("textTitle", textTitle);
    t.ref("textDescription", textDescription);
    t.ref("textPrice", textPrice);
}

// The cast yields null for a store of another type; refresh treats that as no purchase waiting and
// hides the panel.
SandboxStore* StoreSheet::store() {
    return dynamic_cast<SandboxStore*>(&engine().store());
}

void StoreSheet::Update() {
    refresh();
}

void StoreSheet::refresh() {
    SandboxStore* s = store();
    auto request = s ? s->waiting() : std::nullopt;
    if (request) {
        if (textTitle) textTitle->text = request->title;
        if (textDescription) textDescription->text = request->description;
        if (textPrice) textPrice->text = request->priceText;
    }
    // setActive runs only when the visibility has to change, not on each update.
    if (sheet && sheet->activeSelf() != request.has_value()) sheet->setActive(request.has_value());
}

void StoreSheet::Buy() {
    if (SandboxStore* s = store()) s->answer(PurchaseOutcome::Purchased);
    // Refreshes at once so the panel need not wait for the next Update.
    refresh();
}

void StoreSheet::Cancel() {
    if (SandboxStore* s = store()) s->answer(PurchaseOutcome::Cancelled);
    refresh();
}

void registerStoreSheet(ComponentRegistry& r, UiActions& a) {
    r.add<StoreSheet>([](Component&, const nlohmann::json&, LoadContext&) {});
    a.addObject("StoreSheetBuy", [](GameObject&, const nlohmann::json&) {
        if (StoreSheet::instance) StoreSheet::instance->Buy();
    });
    a.addObject("StoreSheetCancel", [](GameObject&, const nlohmann::json&) {
        if (StoreSheet::instance) StoreSheet::instance->Cancel();
    });
}

}  // namespace velmora
