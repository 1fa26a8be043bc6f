/*
 * Registers two named actions for scene objects, each finding its engine through the object's
 * scene, or through Engine::current() without one, and doing nothing when that gives null.
 */
#include "home/settings_screen.h"

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/ui.h"
#include "services/service_links.h"

namespace velmora {

void registerSettingsScreenActions(UiActions& a) {
    auto engineOf = [](GameObject& o) { return o.scene() ? &o.scene()->engine() : Engine::current(); };
    a.addObject("ToggleFullScreen", [engineOf](GameObject& o, const nlohmann::json&) {
        if (Engine* e = engineOf(o)) e->requestFullscreenToggle();
    });
    a.addObject("OpenPrivacy", [engineOf](GameObject& o, const nlohmann::json&) {
        if (Engine* e = engineOf(o)) e->links().open(serviceLinks().privacyPolicy);
    });
}

}  // namespace velmora
