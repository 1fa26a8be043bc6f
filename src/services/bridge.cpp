#include "services/bridge.h"

#include <fmt/format.h>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/singleton.h"
#include "state/catalogue.h"
#include "state/global_var_define.h"

namespace velmora {

Bridge* Bridge::instance = nullptr;

void Bridge::Awake() { claimInstance(this); }
void Bridge::OnDestroy() { releaseInstance(this); }
void Bridge::Update() { QueueRemoteConfig.drain(); }

void Bridge::references(RefTable& t) {
    t.ref("cs", cs);
}

void Bridge::LastLvLoaded(int chapter, int lv) {
    auto& a = engine().analytics();
    a.logEvent(fmt::format("last_chapter_{}_level_{}", chapter, lv));
    a.setUserProperty("last_level_chapter", fmt::format("chapter_{}_lvl_{}", chapter, lv));
}

void Bridge::MaxLvLoaded(int chapter, int lv) {
    auto& a = engine().analytics();
    a.logEvent(fmt::format("max_chapter_{}_level_{}", chapter, lv));
    a.setUserProperty("max_level_chapter", fmt::format("chapter_{}_lvl_{}", chapter, lv));
    if (chapter >= 1 && chapter <= 5) PlayedChapter(chapter);
}

void Bridge::PlayedChapter(int chapter) {
    static const char* const kGuards[] = {GlobalVarDefine::CHAPTER_1_LOGGED, GlobalVarDefine::CHAPTER_2_LOGGED,
                                          GlobalVarDefine::CHAPTER_3_LOGGED, GlobalVarDefine::CHAPTER_4_LOGGED,
                                          GlobalVarDefine::CHAPTER_5_LOGGED};
    if (chapter < 1 || chapter > 5) return;
    auto& prefs = engine().prefs();
    const char* guard = kGuards[chapter - 1];
    if (prefs.hasKey(guard)) return;
    prefs.setInt(guard, 1);
    engine().analytics().logEvent(fmt::format("af_chapter{}_reached", chapter));
    log::debug(fmt::format("PlayedChapter{}", chapter));
}

void Bridge::PlayingTime(int chapter, int lv, float time) {
    std::string name = fmt::format("timepass_level_chapter_{}_lvl_{}", chapter, lv);
    auto& a = engine().analytics();
    a.logEvent(name, "time", static_cast<double>(time));
    a.setUserProperty(name, fmt::format("{}", time));
}

void Bridge::UseHeartInGame(int second) {
    isUseHeart = true;
    isRemoveSpin = false;
    if (second > 0) timeCDHeart = second;
}

void registerBridgeComponents(ComponentRegistry& r) {
    r.add<Bridge>([](Component& c, const nlohmann::json& j, LoadContext&) {
        auto& b = static_cast<Bridge&>(c);
        b.isUseHeart = jsonValue(j, "isUseHeart", b.isUseHeart);
    });
}

}  // namespace velmora
