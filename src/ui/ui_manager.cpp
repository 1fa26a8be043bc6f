#include "ui/ui_manager.h"

#include <algorithm>
#include <functional>

#include <nlohmann/json.hpp>

#include "core/play_manager.h"
#include "flow/game_init.h"
#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/singleton.h"
#include "platform/skeleton.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "ui/animation_script.h"
#include "ui/button_script.h"
#include "ui/light_effect_pack.h"

namespace velmora {

using nlohmann::json;

UIManager* UIManager::instance = nullptr;

void PlayPanelTween(GameObject* obj, std::string_view id) {
    // A hidden panel shows nothing of its tween, and its completion hooks would not be in place.
    if (obj && obj->activeInHierarchy()) TweenAnimation::RestartById(obj, id);
}

namespace {

void setActive(GameObject* o, bool a) {
    if (o) o->setActive(a);
}

// The first descendant (depth first) of that name that is active in the hierarchy.
GameObject* findActiveDescendant(GameObject* root, std::string_view name) {
    for (auto& ch : root->children()) {
        if (!ch->activeInHierarchy()) continue;
        if (ch->name() == name) return ch.get();
        if (GameObject* o = findActiveDescendant(ch.get(), name)) return o;
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- the queue

void UIManager::Awake() {
    if (!claimInstance(this)) return;
    registerFlowActions(engine().ui().actions());
    if (!playManager) playManager = PlayManagerScript::instance;
}

void UIManager::OnDestroy() {
    releaseInstance(this);
}

void UIManager::PushPanel(GameObject* panel) {
    if (!panel || SearchObjInStack(panel)) return;
    uiPanelStack.push_back(panel);
}

bool UIManager::SearchObjInStack(GameObject* obj) const {
    return std::find(uiPanelStack.begin(), uiPanelStack.end(), obj) != uiPanelStack.end();
}

void UIManager::PopPanel() {
    if (uiPanelStack.empty()) return;
    GameObject* panel = uiPanelStack.back();
    uiPanelStack.pop_back();
    // A panel destroyed while it waited is dropped (the scene owns the objects).
    if (!engine().scene().alive(panel)) return;
    PlayManagerScript* pm = playManager ? playManager : PlayManagerScript::instance;
    if (pm && pm->panelPicture && panel->name() == pm->panelPicture->name() && !pictureStack.empty()) {
        const int picture = pictureStack.back();
        pictureStack.pop_back();
        if (GameInit::instance) GameInit::instance->UpdatePicture(picture);
    }
    panel->setActive(true);
    PlayPanelTween(panel, "enable");
    PlayPanelTween(panel, "panel_pause_fade");
    noteShown(panel);
}

void UIManager::PopPanelNotShow() {
    if (!uiPanelStack.empty()) uiPanelStack.pop_back();
}

void UIManager::ShowPanel(GameObject* panel) {
    if (!panel) return;
    panel->setActive(true);
    noteShown(panel);
}

void UIManager::ClosePanel(GameObject* panel) {
    setActive(panel, false);
}

void UIManager::SetZeroScale(RectTransform* rect) {
    if (rect) rect->gameObject()->setLocalScale({0, 0, 0});
}

void UIManager::SetZeroYScale(RectTransform* rect) {
    if (!rect) return;
    Vec3 s = rect->gameObject()->localScale();
    s.y = 0;
    rect->gameObject()->setLocalScale(s);
}

// ---------------------------------------------------------------- lights and the gift box

Routine UIManager::StartLightEffect() {
    for (;;) {
        TweenManager& tm = engine().tweens();
        for (std::size_t i = 0; i < vipLight.size(); ++i) {
            TweenAnimation* light = vipLight[i];
            if (!light) continue;
            if (i < imgVipLight.size() && imgVipLight[i]) {
                Image* img = imgVipLight[i];
                tm.fade(img, 1, 0.5f).onComplete([img, &tm] { tm.fade(img, 0, 0.5f); });
            }
            TweenAnimation::RestartAll(light->gameObject());
        }
        for (std::size_t k = 0; k < 3 && k < skeletonAnimationLight2.size(); ++k)
            if (SkeletonAnimation* s = skeletonAnimationLight2[k]; s && s->state())
                s->state()->SetAnimation(0, "idle", true);
        co_await WaitForSecondsRealtime(3);
    }
}

void UIManager::ClearLightEffectState() {
    engine().routines().stop(lightEffect_);
    lightEffect_ = StartCoroutine(this, StartLightEffect());
}

void UIManager::SetGiftOpen() {
    if (!skeletonAnimationGift || !skeletonAnimationGift->state()) return;
    skeletonAnimationGift->state()->ClearTracks();
    skeletonAnimationGift->state()->SetAnimation(0, "gif_open", true);
}

void UIManager::SetGiftEnd() {
    if (!skeletonAnimationGift || !skeletonAnimationGift->state()) return;
    skeletonAnimationGift->state()->SetAnimation(0, "gif_end_open", true);
}

// The reward buttons of the win popup and the spin panel's buttons come with the lucky spin.
void UIManager::EnableButtonReward() {}
void UIManager::EnableSpinPanel() {}

// ---------------------------------------------------------------- back key

void UIManager::noteShown(GameObject* panel) {
    std::erase(shown_, panel->id());
    shown_.push_back(panel->id());
}

GameObject* UIManager::TopPanel() {
    Scene& scene = engine().scene();
    while (!shown_.empty()) {
        GameObject* p = scene.byId(shown_.back());
        if (p && p->activeInHierarchy()) return p;
        shown_.pop_back();
    }
    return nullptr;
}

bool UIManager::CloseTopPanel() {
    GameObject* panel = TopPanel();
    if (!panel) return false;
    // Forgotten at once: a close tween may keep it visible a moment, and a second back press
    // goes to the popup below.
    shown_.pop_back();
    for (const char* name : {"BtnClose", "BtnHome"}) {
        if (GameObject* b = findActiveDescendant(panel, name)) {
            if (auto* button = b->getComponent<Button>(); button && button->interactable) {
                button->click();
                return true;
            }
        }
    }
    ClosePanel(panel);
    return true;
}

void UIManager::Update() {
    Input& in = engine().input();
    if (in.getKeyUp(Key::Back) || in.getKeyUp(Key::Escape)) CloseTopPanel();
}

void UIManager::remap(const Remapper& r) {
    r(btnReward), r(skeletonAnimationGift), r(playManager), r(vipLight), r(imgVipLight), r(VeilWinPanel);
    r(guideSpin), r(skeletonAnimationLight2), r(btnDailyPuzzleWin), r(heartInfo), r(hintInfo);
    r(puzzleSuggest), r(videoSpin);
}

// ---------------------------------------------------------------- restore lists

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
void popAll(std::vector<GameObject*>& list, const std::function<void(GameObject*)>& show) {
    Scene* scene = nullptr;
    while (!list.empty()) {
        GameObject* o = list.front();
        list.erase(list.begin());
        if (!scene && o) scene = o->scene();
        if (o && scene && scene->alive(o)) show(o);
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

// ---------------------------------------------------------------- bound methods

namespace {

// An object argument of a bound call: a path from the scene root, or from the root of the main
// scene ("Canvas/PanelWin"); null when absent.
GameObject* argObject(Component& c, const json& arg) { return boundObjectArg(c.engine().scene(), arg); }

template <class T>
T* argComponent(Component& c, const json& arg) {
    GameObject* o = argObject(c, arg);
    return o ? o->getComponent<T>() : nullptr;
}

using PM = PlayManagerScript;

template <class T>
void noArg(UiActions& a, const char* name, void (T::*fn)()) {
    a.add<T>(name, std::function<void(T&, const json&)>([fn](T& t, const json&) { (t.*fn)(); }));
}

template <class T>
void objectArg(UiActions& a, const char* name, void (T::*fn)(GameObject*)) {
    a.add<T>(name, std::function<void(T&, const json&)>(
                       [fn](T& t, const json& arg) { (t.*fn)(argObject(t, arg)); }));
}

}  // namespace

void registerFlowActions(UiActions& a) {
    // UIManager.
    objectArg<UIManager>(a, "PushPanel", &UIManager::PushPanel);
    noArg<UIManager>(a, "PopPanel", &UIManager::PopPanel);
    noArg<UIManager>(a, "PopPanelNotShow", &UIManager::PopPanelNotShow);
    objectArg<UIManager>(a, "ShowPanel", &UIManager::ShowPanel);
    objectArg<UIManager>(a, "ClosePanel", &UIManager::ClosePanel);
    a.add<UIManager>("SetZeroScale",
                     std::function<void(UIManager&, const json&)>([](UIManager& u, const json& arg) {
                         u.SetZeroScale(argComponent<RectTransform>(u, arg));
                     }));
    a.add<UIManager>("SetZeroYScale",
                     std::function<void(UIManager&, const json&)>([](UIManager& u, const json& arg) {
                         u.SetZeroYScale(argComponent<RectTransform>(u, arg));
                     }));
    noArg<UIManager>(a, "ClearLightEffectState", &UIManager::ClearLightEffectState);
    noArg<UIManager>(a, "SetGiftOpen", &UIManager::SetGiftOpen);
    noArg<UIManager>(a, "SetGiftEnd", &UIManager::SetGiftEnd);
    noArg<UIManager>(a, "EnableButtonReward", &UIManager::EnableButtonReward);
    noArg<UIManager>(a, "EnableSpinPanel", &UIManager::EnableSpinPanel);
    a.add<UIManager>("CloseTopPanel", std::function<void(UIManager&, const json&)>(
                                          [](UIManager& u, const json&) { u.CloseTopPanel(); }));

    // PlayManagerScript: the level flow and the restore lists.
    noArg<PM>(a, "ShowTransition", &PM::ShowTransition);
    objectArg<PM>(a, "LoadGameUseHeart", &PM::LoadGameUseHeart);
    objectArg<PM>(a, "LoadGame", &PM::LoadGame);
    a.add<PM>("GoHome", std::function<void(PM&, const json&)>([](PM& pm, const json& arg) {
                  GameObject* panel = argObject(pm, arg);
                  pm.GoHome(panel ? panel : pm.lvPanelCanvas);
              }));
    a.add<PM>(
        "LoadLv", std::function<void(PM&, const json&)>([](PM& pm, const json& arg) {
            if (arg.is_array() && arg.size() == 2 && arg[0].is_number_integer() && arg[1].is_number_integer())
                pm.LoadLv(arg[0].get<int>(), arg[1].get<int>());
        }));
    noArg<PM>(a, "DestroyGamePlay", &PM::DestroyGamePlay);
    noArg<PM>(a, "Refresh", &PM::Refresh);
    noArg<PM>(a, "NewChapterClick", &PM::NewChapterClick);
    noArg<PM>(a, "LoadNextLV", &PM::LoadNextLV);
    noArg<PM>(a, "SwapLayer", &PM::SwapLayer);
    objectArg<PM>(a, "PushObjActive", &PM::PushObjActive);
    objectArg<PM>(a, "PushObjActive1", &PM::PushObjActive1);
    objectArg<PM>(a, "PushObjActive2", &PM::PushObjActive2);
    noArg<PM>(a, "PopUIActive", &PM::PopUIActive);
    noArg<PM>(a, "PopUIActive1", &PM::PopUIActive1);
    noArg<PM>(a, "PopUIActive2", &PM::PopUIActive2);

    // GameInit.
    noArg<GameInit>(a, "Play", &GameInit::Play);

    // Scene hooks.
    noArg<AnimationScript>(a, "ClosePanel", &AnimationScript::ClosePanel);
    noArg<AnimationScript>(a, "OpenPanel", &AnimationScript::OpenPanel);
    noArg<AnimationScript>(a, "CloseChapterPanel", &AnimationScript::CloseChapterPanel);
    noArg<ButtonScript>(a, "OnClick", &ButtonScript::OnClick);
    noArg<ButtonScript>(a, "Effect", &ButtonScript::Effect);
    a.add<ButtonScript>("OnPointerDownDelegate", std::function<void(ButtonScript&, const json&)>(
                                                     [](ButtonScript& b, const json&) { b.Effect(); }));

    // On any object ("component" left out, the target defaults to the file's root). Included
    // scene files bind these, since their references cannot leave the file: the controller, the
    // panel queue and the start-up component are reached as the single instances they are.
    // A level button passes itself (bound with the button as the target, copies of the button
    // pass themselves); a panel plays one of its tweens; a panel collapsed by its close tween gets
    // its scale back for the next opening.
    auto withPm = [&a](const char* name, std::function<void(PM&, GameObject&, const json&)> fn) {
        a.addObject(name, [fn = std::move(fn)](GameObject& o, const json& arg) {
            if (PM::instance) fn(*PM::instance, o, arg);
        });
    };
    withPm("LoadGameUseHeart", [](PM& pm, GameObject& o, const json&) { pm.LoadGameUseHeart(&o); });
    withPm("LoadGame", [](PM& pm, GameObject& o, const json&) { pm.LoadGame(&o); });
    withPm("GoHome", [](PM& pm, GameObject&, const json& arg) {
        GameObject* panel = argObject(pm, arg);
        pm.GoHome(panel ? panel : pm.lvPanelCanvas);
    });
    withPm("LoadNextLV", [](PM& pm, GameObject&, const json&) { pm.LoadNextLV(); });
    withPm("NewChapterClick", [](PM& pm, GameObject&, const json&) { pm.NewChapterClick(); });
    withPm("Refresh", [](PM& pm, GameObject&, const json&) { pm.Refresh(); });
    withPm("SwapLayer", [](PM& pm, GameObject&, const json&) { pm.SwapLayer(); });
    withPm("ShowTransition", [](PM& pm, GameObject&, const json&) { pm.ShowTransition(); });
    withPm("DestroyGamePlay", [](PM& pm, GameObject&, const json&) { pm.DestroyGamePlay(); });
    withPm("PushObjActive", [](PM& pm, GameObject& o, const json&) { pm.PushObjActive(&o); });
    withPm("PushObjActive1", [](PM& pm, GameObject& o, const json&) { pm.PushObjActive1(&o); });
    withPm("PushObjActive2", [](PM& pm, GameObject& o, const json&) { pm.PushObjActive2(&o); });
    withPm("PopUIActive", [](PM& pm, GameObject&, const json&) { pm.PopUIActive(); });
    withPm("PopUIActive1", [](PM& pm, GameObject&, const json&) { pm.PopUIActive1(); });
    withPm("PopUIActive2", [](PM& pm, GameObject&, const json&) { pm.PopUIActive2(); });
    a.addObject("PopPanel", [](GameObject&, const json&) {
        if (UIManager::instance) UIManager::instance->PopPanel();
    });
    a.addObject("PopPanelNotShow", [](GameObject&, const json&) {
        if (UIManager::instance) UIManager::instance->PopPanelNotShow();
    });
    a.addObject("PushPanel", [](GameObject& o, const json&) {
        if (UIManager::instance) UIManager::instance->PushPanel(&o);
    });
    a.addObject("ShowPanel", [](GameObject& o, const json&) {
        if (UIManager::instance) UIManager::instance->ShowPanel(&o);
    });
    a.addObject("Play", [](GameObject&, const json&) {
        if (GameInit::instance) GameInit::instance->Play();
    });
    a.addObject("PlayTween", [](GameObject& o, const json& arg) {
        if (arg.is_string()) PlayPanelTween(&o, arg.get<std::string>());
    });
    a.addObject("ResetScale", [](GameObject& o, const json&) { o.setLocalScale({1, 1, 1}); });
}

// ---------------------------------------------------------------- loaders

void registerUiManagerComponents(ComponentRegistry& r) {
    r.add<UIManager>([](Component& c, const json& j, LoadContext& ctx) {
        auto& u = static_cast<UIManager&>(c);
        u.btnReward = ctx.objects(j.value("btnReward", json::array()));
        u.skeletonAnimationGift = ctx.component<SkeletonAnimation>(j.value("skeletonAnimationGift", json()));
        u.playManager = ctx.component<PlayManagerScript>(j.value("playManager", json()));
        u.vipLight = ctx.components<TweenAnimation>(j.value("vipLight", json::array()));
        u.imgVipLight = ctx.components<Image>(j.value("imgVipLight", json::array()));
        u.VeilWinPanel = ctx.component<Image>(j.value("VeilWinPanel", json()));
        u.guideSpin = ctx.object(j.value("guideSpin", json()));
        u.skeletonAnimationLight2 =
            ctx.components<SkeletonAnimation>(j.value("skeletonAnimationLight2", json::array()));
        u.btnDailyPuzzleWin = ctx.object(j.value("btnDailyPuzzleWin", json()));
        u.heartInfo = ctx.object(j.value("heartInfo", json()));
        u.hintInfo = ctx.object(j.value("hintInfo", json()));
        u.puzzleSuggest = ctx.object(j.value("puzzleSuggest", json()));
        u.videoSpin = ctx.object(j.value("videoSpin", json()));
        u.isShowSpinBtn = j.value("isShowSpinBtn", u.isShowSpinBtn);
    });
    r.add<ButtonScript>([](Component& c, const json& j, LoadContext&) {
        auto& b = static_cast<ButtonScript&>(c);
        b.isUseEventTrigger = j.value("isUseEventTrigger", b.isUseEventTrigger);
        b.isUseAnimationEffect = j.value("isUseAnimationEffect", b.isUseAnimationEffect);
        b.idAnimState = j.value("idAnimState", b.idAnimState);
    });
    r.add<AnimationScript>([](Component& c, const json& j, LoadContext& ctx) {
        auto& a = static_cast<AnimationScript&>(c);
        a.objDisable = ctx.object(j.value("objDisable", json()));
        a.objEnable = ctx.object(j.value("objEnable", json()));
        a.chapterPanel = ctx.object(j.value("chapterPanel", json()));
        a.levelPanel = ctx.object(j.value("levelPanel", json()));
    });
    r.add<LightEffectPack>([](Component& c, const json& j, LoadContext& ctx) {
        static_cast<LightEffectPack&>(c).uIManager = ctx.component<UIManager>(j.value("uIManager", json()));
    });
    registerSkeletonComponents(r);
}

}  // namespace velmora
