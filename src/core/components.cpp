// Content loaders of the puzzle-play components.
#include <nlohmann/json.hpp>

#include "core/level_script.h"
#include "core/play_manager.h"
#include "core/progess_bar.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/bound_actions.h"
#include "platform/physics.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "services/bridge.h"
#include "state/catalogue.h"
#include "ui/ui_manager.h"

namespace velmora {

using nlohmann::json;

// ---------------------------------------------------------------- references

void PlayManagerScript::references(RefTable& t) {
    // Each string is the key under which the reference is declared, and it matches the member's
    // spelling. Renaming a member must not change its key, or content written with the old key no
    // longer matches.
    t.ref("GamePlayObj", GamePlayObj);
    t.ref("frameCollider", frameCollider);
    t.ref("swipeManager", swipeManager);
    t.ref("uIManager", uIManager);
    t.ref("keyWord", keyWord);
    t.ref("coBtnRorate", coBtnRorate);
    t.ref("aniBtnRorate", aniBtnRorate);
    t.ref("progessBar", progessBar);
    t.ref("soundSource", soundSource);
    t.ref("completeEffect", completeEffect);
    t.ref("panelWin", panelWin);
    t.ref("veil", veil);
    t.ref("objCircle", objCircle);
    t.ref("imageHint", imageHint);
    t.ref("imageVideoHint", imageVideoHint);
    t.ref("suggestHint", suggestHint);
    t.ref("panelSuggestHint", panelSuggestHint);
    t.ref("star", star);
    t.ref("cs", cs);
    t.ref("gamePlayRoot", gamePlayRoot);
    t.ref("btnSubscription", btnSubscription);
    t.ref("btnRemoveAds", btnRemoveAds);
    t.ref("btnRemoveAds2", btnRemoveAds2);
    t.ref("panelVip", panelVip);
    // Run-time state: content leaves it out; declared so the dump shows it.
    t.ref("goSolution", goSolution);
    // LevelScript::Awake fills goSolution, objCurLevel and levelScriptCur for each new level, and
    // InitializeNewLevel clears lastObj, so values given here would not outlast the next level
    // set-up.
    t.ref("objCurLevel", objCurLevel);
    t.ref("levelScriptCur", levelScriptCur);
    t.ref("lastObj", lastObj);
    t.ref("curObjSelected", curObjSelected);
    t.ref("objMove", objMove);
    t.ref("objCircleTemp", objCircleTemp);
    t.ref("listUIActive", listUIActive);
    t.ref("listUIActive1", listUIActive1);
    t.ref("listUIActive2", listUIActive2);
}

void LevelScript::references(RefTable& t) {
    // Awake replaces this with the controller it finds by tag. The goSolution list below is copied
    // from the level to the controller in the same set-up.
    t.ref("playManager", playManager);
    t.ref("goSolution", goSolution);
    t.ref("TutorialObj", TutorialObj);
    t.ref("step1", step1);
    t.ref("step1_2", step1_2);
    t.ref("step2", step2);
    t.ref("step2_2", step2_2);
    t.ref("step3", step3);
    t.ref("step3_2", step3_2);
    t.ref("Frame", Frame);
    t.ref("canvas", canvas);
    t.ref("canvas2", canvas2);
}

void SwipeManager::references(RefTable& t) {
    // The order of the list matters: UpdateSwipeAmount shows icons from the front and hides the
    // rest.
    t.ref("swipes", swipes);
}

void ProgessBar::references(RefTable& t) {
    t.ref("rtProgress", rtProgress);
    t.ref("pointProgressEffect", pointProgressEffect);
    t.ref("effect", effect);
}

// ---------------------------------------------------------------- loaders (plain values)

void registerCoreComponents(ComponentRegistry& r) {
    // Loaders copy plain values, while object references go through references(). The static_cast
    // relies on the registry passing a component of the type named in add, so the two types must
    // be changed together.
    r.add<LevelScript>([](Component& c, const json& j, LoadContext&) {
        auto& l = static_cast<LevelScript&>(c);
        // Passing the member as the default keeps its initial value, here "null", when the key is
        // absent.
        l.keyWord = jsonValue(j, "keyWord", l.keyWord);
        // Levels and chapters count from 1, so an absent number loads as 0. Awake then computes
        // index -1, which its range check rejects, and the hint image gets no picture.
        l.lv = jsonValue(j, "lv", 0);
        l.chapter = jsonValue(j, "chapter", 0);
        l.dragAmount = jsonValue(j, "dragAmount", 0);
        l.isDailyLV = jsonValue(j, "isDailyLV", false);
    });
    r.add<MoveableObj>([](Component& c, const json& j, LoadContext&) {
        auto& m = static_cast<MoveableObj&>(c);
        // Five independent flags: several may be set on one piece, and each is false when left
        // out.
        m.isSymmetry = jsonValue(j, "isSymmetry", false);
        m.is180Symmetry = jsonValue(j, "is180Symmetry", false);
        m.is90Symmetry = jsonValue(j, "is90Symmetry", false);
        m.is60Symmetry = jsonValue(j, "is60Symmetry", false);
        m.is120Symmetry = jsonValue(j, "is120Symmetry", false);
    });
    // These two have no plain values, yet registering them gives the registry their types.
    // SolutionObj records its place in Awake, and SwipeManager gets its icons as references.
    r.add<SolutionObj>([](Component&, const json&, LoadContext&) {});
    r.add<SwipeManager>([](Component&, const json&, LoadContext&) {});
    r.add<ProgessBar>([](Component& c, const json& j, LoadContext&) {
        auto& p = static_cast<ProgessBar&>(c);
        p.W = jsonValue(j, "W", p.W);
        p.orgin = jsonValue(j, "orgin", p.orgin);
        p.originH = jsonValue(j, "originH", p.originH);
    });
    // Only the two sound names are plain values here; the controller's many object links are
    // declared in its references().
    r.add<PlayManagerScript>([](Component& c, const json& j, LoadContext&) {
        auto& p = static_cast<PlayManagerScript&>(c);
        p.musicDraged = jsonValue(j, "musicDraged", std::string());
        p.musicCompleteLv = jsonValue(j, "musicCompleteLv", std::string());
    });
}

void registerCoreActions(UiActions& a) {
    using PM = PlayManagerScript;
    using bound::noArg;
    using bound::objectArg;
    using bound::onInstance;
    // noArg binds a method that takes nothing, while objectArg binds one that takes an object. A
    // method whose parameters change must move to the matching helper.
    noArg<PM>(a, "SwapLayer", &PM::SwapLayer);
    objectArg<PM>(a, "PushObjActive", &PM::PushObjActive);
    objectArg<PM>(a, "PushObjActive1", &PM::PushObjActive1);
    objectArg<PM>(a, "PushObjActive2", &PM::PushObjActive2);
    noArg<PM>(a, "PopUIActive", &PM::PopUIActive);
    noArg<PM>(a, "PopUIActive1", &PM::PopUIActive1);
    noArg<PM>(a, "PopUIActive2", &PM::PopUIActive2);
    // On any object, for included scene files (see registerLevelFlowActions).
    onInstance<PM>(a, "SwapLayer", [](PM& pm, GameObject&, const json&) { pm.SwapLayer(); });
    // In this form the object handed to the handler becomes the argument of the push methods;
    // SwapLayer and the pop methods ignore it. Each name registered above needs its twin here to
    // work both ways.
    onInstance<PM>(a, "PushObjActive", [](PM& pm, GameObject& o, const json&) { pm.PushObjActive(&o); });
    onInstance<PM>(a, "PushObjActive1", [](PM& pm, GameObject& o, const json&) { pm.PushObjActive1(&o); });
    onInstance<PM>(a, "PushObjActive2", [](PM& pm, GameObject& o, const json&) { pm.PushObjActive2(&o); });
    onInstance<PM>(a, "PopUIActive", [](PM& pm, GameObject&, const json&) { pm.PopUIActive(); });
    onInstance<PM>(a, "PopUIActive1", [](PM& pm, GameObject&, const json&) { pm.PopUIActive1(); });
    onInstance<PM>(a, "PopUIActive2", [](PM& pm, GameObject&, const json&) { pm.PopUIActive2(); });
    // The rate actions join here, so callers of registerCoreActions get them without a separate
    // call.
    registerRateActions(a);
}

}  // namespace velmora
