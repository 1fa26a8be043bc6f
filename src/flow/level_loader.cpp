#include "flow/level_loader.h"

#include <fmt/format.h>

#include "core/level_script.h"
#include "core/play_manager.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "state/global_var.h"

namespace velmora {

GameObject* FindLevelTemplate(Engine& e, int chapterIndex, int levelIndex) {
    auto& chapters = GlobalVar::chapters;
    if (chapterIndex < 0 || chapterIndex >= static_cast<int>(chapters.size())) return nullptr;
    auto& levels = chapters[chapterIndex].lv;
    if (levelIndex < 0 || levelIndex >= static_cast<int>(levels.size())) return nullptr;
    return e.resources().loadTemplate("Prefabs/" + levels[levelIndex].lvLoadInfo);
}

GameObject* CreateLevel(Engine& e, PlayManagerScript& pm, int chapterIndex, int levelIndex) {
    GameObject* tmpl = FindLevelTemplate(e, chapterIndex, levelIndex);
    if (!tmpl) {
        log::warn(fmt::format("no level template for chapter {} level {}", chapterIndex + 1, levelIndex + 1));
        return nullptr;
    }
    LevelScript* ls = tmpl->getComponent<LevelScript>();
    if (!ls) {
        log::warn("level template without LevelScript");
        return nullptr;
    }
    ls->chapter = chapterIndex + 1;
    ls->lv = levelIndex + 1;
    if (pm.objCurLevel && e.scene().alive(pm.objCurLevel)) e.scene().destroy(pm.objCurLevel);
    for (GameObject* o : pm.GamePlayObj)
        if (o) o->setActive(true);
    return e.scene().instantiate(*tmpl, pm.gamePlayRoot);
}

}  // namespace velmora
