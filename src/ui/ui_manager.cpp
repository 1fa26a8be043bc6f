#include "ui/ui_manager.h"

#include <algorithm>
#include <functional>

#include <nlohmann/json.hpp>

#include "platform/animator.h"
#include "platform/bound_actions.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/singleton.h"
#include "platform/skeleton.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/util.h"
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

// The first descendant (depth first) of that name that is active in the hierarchy.
GameObject* findActiveDescendant(GameObject* root, std::string_view name) {
    for (auto& ch : root->children()) {
        if (!ch->activeInHierarchy()) continue;
        if (ch->name() == name) return ch.get();
        if (GameObject* o = findActiveDescendant(ch.get(), name)) return o;
    }
    return nullptr;
}

// Whether the object has a descendant of that name, shown or not.
bool hasDescendant(const GameObject* root, std::string_view name) {
    for (auto& ch : root->children())
        if (ch->name() == name || hasDescendant(ch.get(), name)) return true;
    return false;
}

// A popup: something with a close or home button of its own. A button or badge that goes
// through the queue (the daily-puzzle button) is not closed by the back key.
bool isPopup(const GameObject* panel) {
    return hasDescendant(panel, "BtnClose") || hasDescendant(panel, "BtnHome");
}

bool isInside(const GameObject* o, const GameObject* root) {
    for (; o; o = o->parent())
        if (o == root) return true;
    return false;
}

// A popup made active without the manager (by a button's bound SetActive): the last close
// button shown in scene order, since later objects of a canvas draw over earlier ones; null
// when there is none, or when it draws under `above` (a popup the manager showed). Buttons
// already pressed are passed by: their popup is on its way out.
Button* closeButtonDrawnOnTop(Scene& scene, const GameObject* above,
                              const std::vector<ObjectHandle>& pressed) {
    Button* last = nullptr;
    bool pastAbove = above == nullptr;
    scene.forEach([&](GameObject& o) {
        if (&o == above) {
            pastAbove = true;
            last = nullptr;  // only what draws after it counts
            return;
        }
        if (!pastAbove || o.name() != "BtnClose" || !o.activeInHierarchy() || isInside(&o, above)) return;
        if (std::find(pressed.begin(), pressed.end(), &o) != pressed.end()) return;
        if (auto* b = o.getComponent<Button>(); b && b->interactable) last = b;
    });
    return last;
}

}  // namespace

bool TakeScreenBack(Component& asking) {
    if (UIManager::instance) return UIManager::instance->TakeScreenBack();
    const Input& in = asking.engine().input();
    return in.getKeyUp(Key::Back) || in.getKeyUp(Key::Escape);
}

// ---------------------------------------------------------------- the queue

void UIManager::Awake() {
    claimInstance(this);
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
    GameObject* panel = uiPanelStack.back().get();
    uiPanelStack.pop_back();
    // A panel destroyed while it waited is dropped (the scene owns the objects).
    if (!panel) return;
    if (panelPopped) panelPopped(*panel);
    panel->setActive(true);
    PlayPanelTween(panel, "enable");
    PlayPanelTween(panel, "panel_pause_fade");
    noteShown(panel);
}

void UIManager::PopPanelNotShow() {
    if (!uiPanelStack.empty()) uiPanelStack.pop_back();
}

void UIManager::RemovePanel(GameObject* panel) {
    std::erase(uiPanelStack, panel);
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
            TweenAnimation* light = vipLight[i].get();
            if (!light) continue;
            if (i < imgVipLight.size() && imgVipLight[i]) {
                // The fade is killed with the image's object, so its completion never runs on a
                // destroyed image.
                Image* img = imgVipLight[i].get();
                tm.fade(img, 1, 0.5f).onComplete([img, &tm] { tm.fade(img, 0, 0.5f); });
            }
            TweenAnimation::RestartAll(light->gameObject());
        }
        for (std::size_t k = 0; k < 3 && k < skeletonAnimationLight2.size(); ++k)
            if (SkeletonAnimation* s = skeletonAnimationLight2[k].get(); s && s->state())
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

// The reward buttons of the win popup and the spin panel's buttons are the lucky spin's choice.
void UIManager::EnableButtonReward() {
    if (enableButtonReward) enableButtonReward();
}
void UIManager::EnableSpinPanel() {
    if (enableSpinPanel) enableSpinPanel();
}

// ---------------------------------------------------------------- back key

void UIManager::noteShown(GameObject* panel) {
    std::erase(shown_, panel);
    shown_.push_back(panel);
}

GameObject* UIManager::TopPanel() {
    while (!shown_.empty()) {
        GameObject* p = shown_.back().get();
        if (p && p->activeInHierarchy() && isPopup(p)) return p;
        shown_.pop_back();
    }
    return nullptr;
}

bool UIManager::CloseTopPanel() {
    // A close tween keeps a popup (and its button) shown a moment after its button was pressed.
    std::erase_if(pressed_, [](const ObjectHandle& b) { return !b || !b->activeInHierarchy(); });
    GameObject* panel = TopPanel();
    if (Button* close = closeButtonDrawnOnTop(engine().scene(), panel, pressed_)) {
        pressed_.push_back(close->gameObject());
        close->click();
        return true;
    }
    if (!panel) return false;
    // Forgotten at once: a close tween may keep it visible a moment, and a second back press
    // goes to the popup below.
    shown_.pop_back();
    for (const char* name : {"BtnClose", "BtnHome"}) {
        if (GameObject* b = findActiveDescendant(panel, name)) {
            if (auto* button = b->getComponent<Button>(); button && button->interactable) {
                pressed_.push_back(b);
                button->click();
                return true;
            }
        }
    }
    ClosePanel(panel);
    return true;
}

void UIManager::settleBack() {
    const std::uint64_t frame = engine().time().frameCount;
    if (backSettledFrame_ == frame) return;
    backSettledFrame_ = frame;
    const Input& in = engine().input();
    // Escape comes with Back from a desktop; either alone (a test, a script) counts once.
    backForScreen_ = (in.getKeyUp(Key::Back) || in.getKeyUp(Key::Escape)) && !CloseTopPanel();
}

bool UIManager::TakeScreenBack() {
    settleBack();
    const bool mine = backForScreen_;
    backForScreen_ = false;
    return mine;
}

void UIManager::Update() {
    settleBack();
}

void UIManager::references(RefTable& t) {
    t.ref("btnReward", btnReward);
    t.ref("skeletonAnimationGift", skeletonAnimationGift);
    t.ref("vipLight", vipLight);
    t.ref("imgVipLight", imgVipLight);
    t.ref("VeilWinPanel", VeilWinPanel);
    t.ref("guideSpin", guideSpin);
    t.ref("skeletonAnimationLight2", skeletonAnimationLight2);
    t.ref("btnDailyPuzzleWin", btnDailyPuzzleWin);
    t.ref("heartInfo", heartInfo);
    t.ref("hintInfo", hintInfo);
    t.ref("puzzleSuggest", puzzleSuggest);
    t.ref("videoSpin", videoSpin);
    // Run-time state: content leaves it out; declared so the dump shows it.
    t.ref("uiPanelStack", uiPanelStack);
    t.ref("shown", shown_);
}

// ---------------------------------------------------------------- bound methods

void registerUiManagerActions(UiActions& a) {
    using bound::noArg;
    using bound::objectArg;
    objectArg<UIManager>(a, "PushPanel", &UIManager::PushPanel);
    noArg<UIManager>(a, "PopPanel", &UIManager::PopPanel);
    noArg<UIManager>(a, "PopPanelNotShow", &UIManager::PopPanelNotShow);
    objectArg<UIManager>(a, "ShowPanel", &UIManager::ShowPanel);
    objectArg<UIManager>(a, "ClosePanel", &UIManager::ClosePanel);
    a.add<UIManager>("SetZeroScale",
                     std::function<void(UIManager&, const json&)>([](UIManager& u, const json& arg) {
                         u.SetZeroScale(bound::component<RectTransform>(u, arg));
                     }));
    a.add<UIManager>("SetZeroYScale",
                     std::function<void(UIManager&, const json&)>([](UIManager& u, const json& arg) {
                         u.SetZeroYScale(bound::component<RectTransform>(u, arg));
                     }));
    noArg<UIManager>(a, "ClearLightEffectState", &UIManager::ClearLightEffectState);
    noArg<UIManager>(a, "SetGiftOpen", &UIManager::SetGiftOpen);
    noArg<UIManager>(a, "SetGiftEnd", &UIManager::SetGiftEnd);
    noArg<UIManager>(a, "EnableButtonReward", &UIManager::EnableButtonReward);
    noArg<UIManager>(a, "EnableSpinPanel", &UIManager::EnableSpinPanel);
    a.add<UIManager>("CloseTopPanel", std::function<void(UIManager&, const json&)>(
                                          [](UIManager& u, const json&) { u.CloseTopPanel(); }));

    // Scene hooks.
    noArg<AnimationScript>(a, "ClosePanel", &AnimationScript::ClosePanel);
    noArg<AnimationScript>(a, "OpenPanel", &AnimationScript::OpenPanel);
    noArg<AnimationScript>(a, "CloseChapterPanel", &AnimationScript::CloseChapterPanel);
    noArg<ButtonScript>(a, "OnClick", &ButtonScript::OnClick);
    noArg<ButtonScript>(a, "Effect", &ButtonScript::Effect);
    a.add<ButtonScript>("OnPointerDownDelegate",
                        std::function<void(ButtonScript&, const json&)>(
                            [](ButtonScript& b, const json&) { b.OnPointerDownDelegate(PointerEvent{}); }));

    // On any object ("component" left out, the target defaults to the file's root). Included
    // scene files bind these, since their references cannot leave the file: the panel queue is
    // reached as the single instance it is. A panel plays one of its tweens; a panel collapsed
    // by its close tween gets its scale back for the next opening.
    a.addObject("PopPanel", [](GameObject&, const json&) {
        if (UIManager::instance) UIManager::instance->PopPanel();
    });
    a.addObject("PopPanelNotShow", [](GameObject&, const json&) {
        if (UIManager::instance) UIManager::instance->PopPanelNotShow();
    });
    a.addObject("PushPanel", [](GameObject& o, const json&) {
        if (UIManager::instance) UIManager::instance->PushPanel(&o);
    });
    // With an object path for its argument, that panel (a button showing a panel of another file).
    a.addObject("ShowPanel", [](GameObject& o, const json& arg) {
        if (!UIManager::instance) return;
        GameObject* panel = arg.is_string() ? boundObjectArg(*o.scene(), arg) : &o;
        if (!panel) return;
        UIManager::instance->ShowPanel(panel);
        if (arg.is_string()) {
            PlayPanelTween(panel, "enable");
            PlayPanelTween(panel, "panel_pause_fade");
        }
    });
    a.addObject("PlayTween", [](GameObject& o, const json& arg) {
        if (arg.is_string()) PlayPanelTween(&o, arg.get<std::string>());
    });
    a.addObject("ResetScale", [](GameObject& o, const json&) { o.setLocalScale({1, 1, 1}); });
}

// ---------------------------------------------------------------- loaders

void registerUiManagerComponents(ComponentRegistry& r) {
    r.add<UIManager>([](Component& c, const json& j, LoadContext&) {
        auto& u = static_cast<UIManager&>(c);
        u.isShowSpinBtn = jsonValue(j, "isShowSpinBtn", u.isShowSpinBtn);
    });
    r.add<ButtonScript>([](Component& c, const json& j, LoadContext&) {
        auto& b = static_cast<ButtonScript&>(c);
        b.isUseEventTrigger = jsonValue(j, "isUseEventTrigger", b.isUseEventTrigger);
        b.isUseAnimationEffect = jsonValue(j, "isUseAnimationEffect", b.isUseAnimationEffect);
        b.idAnimState = jsonValue(j, "idAnimState", b.idAnimState);
    });
    r.add<AnimationScript>([](Component&, const json&, LoadContext&) {});
    r.add<LightEffectPack>([](Component&, const json&, LoadContext&) {});
    registerSkeletonComponents(r);
}

}  // namespace velmora
