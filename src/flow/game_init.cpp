#include "flow/game_init.h"

#include "core/play_manager.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "platform/singleton.h"
#include "state/catalogue.h"
#include "state/global_var.h"
#include "state/global_var_define.h"

namespace velmora {

GameInit* GameInit::instance = nullptr;

void GameInit::Awake() {
    if (!claimInstance(this)) return;
    PrefStore& prefs = engine().prefs();
    // First-start defaults.
    if (!prefs.hasKey(GlobalVarDefine::HEART_AMOUNT)) prefs.setInt(GlobalVarDefine::HEART_AMOUNT, GlobalVarDefine::HEART_FULL);
    if (!prefs.hasKey(GlobalVarDefine::HINT_AMOUNT)) prefs.setInt(GlobalVarDefine::HINT_AMOUNT, 1);
    if (!prefs.hasKey(GlobalVarDefine::IS_REMOVEADS_PRESSED)) prefs.setInt(GlobalVarDefine::IS_REMOVEADS_PRESSED, 0);
    GlobalVar::isRemoveAdsPressed = prefs.getInt(GlobalVarDefine::IS_REMOVEADS_PRESSED);
    if (!prefs.hasKey(GlobalVarDefine::IS_SOUND_KEY)) prefs.setInt(GlobalVarDefine::IS_SOUND_KEY, 1);
    if (!prefs.hasKey(GlobalVarDefine::IS_MUSIC_KEY)) prefs.setInt(GlobalVarDefine::IS_MUSIC_KEY, 1);
    // The catalogue, before any screen is shown.
    if (cs) {
        cs->setStore(&prefs);
        cs->InitChapter();
        cs->ReadDefaultLevelJson();
    }
    engine().routines().start(this, IELoadResultAtlas());
}

void GameInit::OnDestroy() { releaseInstance(this); }

Routine GameInit::IELoadResultAtlas() {
    // The atlas is read on the next frame so start-up is not held up by it.
    co_await NextFrame();
    AttachResultSprites(engine().resources().loadAtlas("resultatlas"));
    resultAtlasLoaded = true;
}

void GameInit::remap(const Remapper& r) { r(playManager), r(cs); }

void registerGameInitComponents(ComponentRegistry& r) {
    r.add<GameInit>([](Component& c, const nlohmann::json& j, LoadContext& ctx) {
        auto& g = static_cast<GameInit&>(c);
        g.playManager = ctx.component<PlayManagerScript>(j.value("playManager", nlohmann::json()));
        g.cs = ctx.component<ChapterScript>(j.value("cs", nlohmann::json()));
    });
    r.add<ChapterScript>([](Component&, const nlohmann::json&, LoadContext&) {});
}

}  // namespace velmora
