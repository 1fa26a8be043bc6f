// Content loaders of the puzzle-play components.
#include <nlohmann/json.hpp>

#include "core/level_script.h"
#include "core/play_manager.h"
#include "core/progess_bar.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/bound_actions.h"
#include "platform/physics.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "services/bridge.h"
#include "state/catalogue.h"
#include "ui/ui_manager.h"

namespace velmora {

using nlohmann::json;

void registerCoreComponents(ComponentRegistry& r) {
    r.add<LevelScript>([](Component& c, const json& j, LoadContext& ctx) {
        auto& l = static_cast<LevelScript&>(c);
        l.keyWord = j.value("keyWord", l.keyWord);
        l.goSolution = ctx.objects(j.value("goSolution", json::array()));
        l.lv = j.value("lv", 0);
        l.chapter = j.value("chapter", 0);
        l.dragAmount = j.value("dragAmount", 0);
        l.TutorialObj = ctx.objects(j.value("TutorialObj", json::array()));
        l.step1 = ctx.object(j.value("step1", json()));
        l.step1_2 = ctx.object(j.value("step1_2", json()));
        l.step2 = ctx.object(j.value("step2", json()));
        l.step2_2 = ctx.object(j.value("step2_2", json()));
        l.step3 = ctx.object(j.value("step3", json()));
        l.step3_2 = ctx.object(j.value("step3_2", json()));
        l.Frame = ctx.object(j.value("Frame", json()));
        l.canvas = ctx.component<Canvas>(j.value("canvas", json()));
        l.canvas2 = ctx.component<Canvas>(j.value("canvas2", json()));
        l.isDailyLV = j.value("isDailyLV", false);
    });
    r.add<MoveableObj>([](Component& c, const json& j, LoadContext&) {
        auto& m = static_cast<MoveableObj&>(c);
        m.isSymmetry = j.value("isSymmetry", false);
        m.is180Symmetry = j.value("is180Symmetry", false);
        m.is90Symmetry = j.value("is90Symmetry", false);
        m.is60Symmetry = j.value("is60Symmetry", false);
        m.is120Symmetry = j.value("is120Symmetry", false);
    });
    r.add<SolutionObj>([](Component&, const json&, LoadContext&) {});
    r.add<SwipeManager>([](Component& c, const json& j, LoadContext& ctx) {
        static_cast<SwipeManager&>(c).swipes = ctx.objects(j.value("swipes", json::array()));
    });
    r.add<ProgessBar>([](Component& c, const json& j, LoadContext& ctx) {
        auto& p = static_cast<ProgessBar&>(c);
        p.rtProgress = ctx.object(j.value("rtProgress", json()));
        auto marks = ctx.objects(j.value("pointProgressEffect", json::array()));
        for (std::size_t i = 0; i < marks.size() && i < 4; ++i) p.pointProgressEffect[i] = marks[i];
        p.effect = ctx.object(j.value("effect", json()));
        p.W = j.value("W", p.W);
        p.orgin = j.value("orgin", p.orgin);
        p.originH = j.value("originH", p.originH);
    });
    r.add<PlayManagerScript>([](Component& c, const json& j, LoadContext& ctx) {
        auto& p = static_cast<PlayManagerScript&>(c);
        p.GamePlayObj = ctx.objects(j.value("GamePlayObj", json::array()));
        p.frameCollider = ctx.component<Collider2D>(j.value("frameCollider", json()));
        p.swipeManager = ctx.component<SwipeManager>(j.value("swipeManager", json()));
        p.uIManager = ctx.component<UIManager>(j.value("uIManager", json()));
        p.keyWord = ctx.component<Text>(j.value("keyWord", json()));
        p.coBtnRorate = ctx.component<Collider2D>(j.value("coBtnRorate", json()));
        p.aniBtnRorate = ctx.component<Animator>(j.value("aniBtnRorate", json()));
        p.progessBar = ctx.component<ProgessBar>(j.value("progessBar", json()));
        p.soundSource = ctx.component<AudioSource>(j.value("soundSource", json()));
        p.musicDraged = j.value("musicDraged", std::string());
        p.musicCompleteLv = j.value("musicCompleteLv", std::string());
        p.completeEffect = ctx.object(j.value("completeEffect", json()));
        p.panelWin = ctx.object(j.value("panelWin", json()));
        p.veil = ctx.object(j.value("veil", json()));
        p.objCircle = ctx.object(j.value("objCircle", json()));
        p.imageHint = ctx.object(j.value("imageHint", json()));
        p.imageVideoHint = ctx.object(j.value("imageVideoHint", json()));
        p.suggestHint = ctx.object(j.value("suggestHint", json()));
        p.panelSuggestHint = ctx.object(j.value("panelSuggestHint", json()));
        p.cs = ctx.component<ChapterScript>(j.value("cs", json()));
        p.gamePlayRoot = ctx.object(j.value("gamePlayRoot", json()));
    });
}

void registerCoreActions(UiActions& a) {
    using PM = PlayManagerScript;
    using bound::noArg;
    using bound::objectArg;
    using bound::onInstance;
    noArg<PM>(a, "SwapLayer", &PM::SwapLayer);
    objectArg<PM>(a, "PushObjActive", &PM::PushObjActive);
    objectArg<PM>(a, "PushObjActive1", &PM::PushObjActive1);
    objectArg<PM>(a, "PushObjActive2", &PM::PushObjActive2);
    noArg<PM>(a, "PopUIActive", &PM::PopUIActive);
    noArg<PM>(a, "PopUIActive1", &PM::PopUIActive1);
    noArg<PM>(a, "PopUIActive2", &PM::PopUIActive2);
    // On any object, for included scene files (see registerLevelFlowActions).
    onInstance<PM>(a, "SwapLayer", [](PM& pm, GameObject&, const json&) { pm.SwapLayer(); });
    onInstance<PM>(a, "PushObjActive", [](PM& pm, GameObject& o, const json&) { pm.PushObjActive(&o); });
    onInstance<PM>(a, "PushObjActive1", [](PM& pm, GameObject& o, const json&) { pm.PushObjActive1(&o); });
    onInstance<PM>(a, "PushObjActive2", [](PM& pm, GameObject& o, const json&) { pm.PushObjActive2(&o); });
    onInstance<PM>(a, "PopUIActive", [](PM& pm, GameObject&, const json&) { pm.PopUIActive(); });
    onInstance<PM>(a, "PopUIActive1", [](PM& pm, GameObject&, const json&) { pm.PopUIActive1(); });
    onInstance<PM>(a, "PopUIActive2", [](PM& pm, GameObject&, const json&) { pm.PopUIActive2(); });
}

}  // namespace velmora
