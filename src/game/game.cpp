/*
 * Hands the component registry and UI action table of one engine to eight subsystem installers,
 * then builds the running scene from the main scene template. Registration comes before the load
 * so that the scene can draw on the registered types and methods.
 */
#include "game/game.h"

#include "core/install.h"
#include "downloads/install.h"
#include "economy/install.h"
#include "flow/install.h"
#include "home/install.h"
#include "platform/engine.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "rewards/install.h"
#include "services/install.h"
#include "ui/install.h"

namespace velmora {

void installGame(Engine& engine) {
    ComponentRegistry& components = engine.resources().registry();
    UiActions& actions = engine.ui().actions();
    installServices(components, actions);
    installUi(components, actions);
    installCore(components, actions);
    installEconomy(components, actions);
    installDownloads(components, actions);
    installFlow(components, actions);
    installRewards(components, actions);
    installHome(components, actions);
}

bool startGame(Engine& engine, std::string* error) {
    installGame(engine);
    GameObject* main = engine.resources().loadTemplate("Scenes/main");
    // A failed load leaves the registrations in place, so calling startGame again on the same
    // engine would register everything twice.
    if (!main) {
        if (error) *error = "cannot load the main scene from " + engine.resources().path("Scenes/main.json");
        return false;
    }
    engine.scene().instantiate(*main);
    return true;
}

}  // namespace velmora
