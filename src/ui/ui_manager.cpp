#include "ui/ui_manager.h"

#include "platform/resources.h"
#include "platform/singleton.h"

namespace velmora {

UIManager* UIManager::instance = nullptr;

void UIManager::Awake() { claimInstance(this); }
void UIManager::OnDestroy() { releaseInstance(this); }

void registerUiManagerComponents(ComponentRegistry& r) {
    r.add<UIManager>([](Component&, const nlohmann::json&, LoadContext&) {});
}

}  // namespace velmora
