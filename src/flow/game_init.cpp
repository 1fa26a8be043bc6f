#include "flow/game_init.h"

#include <nlohmann/json.hpp>

#include "core/level_script.h"
#include "core/play_manager.h"
#include "flow/level_flow.h"
#include "flow/level_screen.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/singleton.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "services/bridge.h"
#include "state/catalogue.h"
#include "state/global_var.h"
#include "state/global_var_define.h"
#include "ui/ui_manager.h"

namespace velmora {

GameInit* GameInit::instance = nullptr;

void GameInit::Awake() {
    if (!claimInstance(this)) return;
    PrefStore& prefs = engine().prefs();
    // First-start defaults.
    if (!prefs.hasKey(GlobalVarDefine::HEART_AMOUNT))
        prefs.setInt(GlobalVarDefine::HEART_AMOUNT, GlobalVarDefine::HEART_FULL);
    if (!prefs.hasKey(GlobalVarDefine::HINT_AMOUNT)) prefs.setInt(GlobalVarDefine::HINT_AMOUNT, 1);
    if (!prefs.hasKey(GlobalVarDefine::IS_REMOVEADS_PRESSED))
        prefs.setInt(GlobalVarDefine::IS_REMOVEADS_PRESSED, 0);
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

void GameInit::Start() {
    // Once per app start: the played-time milestones count from here.
    if (instance == this && Bridge::instance) Bridge::instance->LoggingPlayedTime();
}

void GameInit::OnDestroy() {
    releaseInstance(this);
}

void GameInit::OnApplicationPause(bool paused) {
    if (paused) engine().prefs().save();
}

Routine GameInit::IELoadResultAtlas() {
    // The atlas is read on the next frame so start-up is not held up by it.
    co_await NextFrame();
    AttachResultSprites(engine().resources().loadAtlas("resultatlas"));
    resultAtlasLoaded = true;
}

void GameInit::Play() {
    PrefStore& prefs = engine().prefs();
    LevelFlow* flow = LevelFlow::instance;
    if (prefs.hasKey(GlobalVarDefine::IS_SAVE_CHAPTER_KEY)) {
        // A returning player sees the screen a little longer before its first popup.
        ChapterScript* c = cs ? cs.get() : nullptr;
        if (!c && PlayManagerScript::instance) c = PlayManagerScript::instance->cs.get();
        if (c) c->timeLoading = 1.0f;
        if (flow && flow->canvasChapter) flow->canvasChapter->setActive(true);
        setActive(titleScreen.get(), false);
        return;
    }
    if (flow) flow->LoadGameTutorial();
    prefs.setInt(GlobalVarDefine::IS_SAVE_CHAPTER_KEY, 0);
}

void GameInit::ClaimPiece() {
    PrefStore& prefs = engine().prefs();
    PlayManagerScript* pm = playManager ? playManager.get() : PlayManagerScript::instance;
    LevelScript* level = pm ? pm->levelScriptCur.get() : nullptr;
    if (level) {
        if (level->isDailyLV) {
            const auto& chapters = GlobalVar::chapters;
            const int daily = cs ? cs->DAILY : 11;
            bool allSolved = daily >= 0 && daily < static_cast<int>(chapters.size());
            for (int i = 0; allSolved && i < 3; ++i)
                allSolved =
                    prefs.getInt(levelStateKeyOf(daily, GlobalVar::lvdaily[static_cast<std::size_t>(i)])) ==
                    static_cast<int>(STATE::PASSED);
            if (allSolved && !prefs.hasKey(GlobalVarDefine::GIFT_READY)) {
                prefs.setInt(GlobalVarDefine::GIFT_READY, 1);
                ClaimDailyPiece();
                return;
            }
        } else {
            prefs.setInt(GlobalVarDefine::giftClaimedLvKey(level->chapter, level->lv), 1);
        }
    }
    // Drawing the piece and showing it on the piece panel come with the picture room.
}

void GameInit::ClaimDailyPiece() {
    engine().prefs().setInt(GlobalVarDefine::GIFT_READY, 1);
    // The three pieces of the gift come with the picture room.
}

void GameInit::UpdatePicture(int index) {
    // Showing the finished picture on the picture panel comes with the picture room.
    shownPicture = index;
}

void GameInit::references(RefTable& t) {
    t.ref("playManager", playManager);
    t.ref("cs", cs);
    t.ref("titleScreen", titleScreen);
}

void registerGameInitComponents(ComponentRegistry& r) {
    r.add<GameInit>([](Component&, const nlohmann::json&, LoadContext&) {});
    r.add<ChapterScript>([](Component&, const nlohmann::json&, LoadContext&) {});
}

}  // namespace velmora
