// The sandbox store's sheet over the game (platform/sandbox_store.h): while a purchase waits it
// shows the product, its description and price with Buy and Cancel, and the answer goes to the
// store. Other stores bring their own screens: the sheet stays hidden.
#pragma once

#include "platform/object.h"

namespace velmora {

class ComponentRegistry;
class UiActions;
class Text;
class SandboxStore;

class StoreSheet : public ComponentOf<StoreSheet> {
public:
    static constexpr const char* kTypeName = "StoreSheet";
    static StoreSheet* instance;

    ObjectHandle sheet;  // the panel shown while a purchase waits
    Ref<Text> textTitle;
    Ref<Text> textDescription;
    Ref<Text> textPrice;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void references(RefTable& t) override;

    void Buy();
    void Cancel();

private:
    SandboxStore* store();
    void refresh();
};

void registerStoreSheet(ComponentRegistry& r, UiActions& a);

}  // namespace velmora
