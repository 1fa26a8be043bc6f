// The restore lists: objects a panel hides while it is up, shown again when it closes.
#include <functional>
#include <vector>

#include "core/play_manager.h"
#include "platform/object.h"
#include "ui/ui_manager.h"

namespace velmora {

void PlayManagerScript::PushObjActive(GameObject* obj) {
    if (obj && obj->activeSelf()) listUIActive.push_back(obj);
}

void PlayManagerScript::PushObjActive1(GameObject* obj) {
    if (obj && obj->activeSelf()) listUIActive1.push_back(obj);
}

void PlayManagerScript::PushObjActive2(GameObject* obj) {
    if (obj && obj->activeSelf()) listUIActive2.push_back(obj);
}

namespace {
// An object destroyed while the panel was up reads null and is skipped.
void popAll(std::vector<ObjectHandle>& list, const std::function<void(GameObject*)>& show) {
    while (!list.empty()) {
        GameObject* o = list.front().get();
        list.erase(list.begin());
        if (o) show(o);
    }
}
}  // namespace

void PlayManagerScript::PopUIActive() {
    popAll(listUIActive, [](GameObject* o) { o->setActive(true); });
}

void PlayManagerScript::PopUIActive1() {
    popAll(listUIActive1, [](GameObject* o) { o->setActive(true); });
}

void PlayManagerScript::PopUIActive2() {
    popAll(listUIActive2, [](GameObject* o) {
        o->setActive(true);
        PlayPanelTween(o, "enable");
        PlayPanelTween(o, "panel_pause_fade");
    });
}

}  // namespace velmora
