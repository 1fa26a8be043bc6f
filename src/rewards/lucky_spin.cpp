#include "rewards/lucky_spin.h"

#include <cmath>
#include <functional>

#include <nlohmann/json.hpp>

#include "core/level_script.h"
#include "core/play_manager.h"
#include "economy/hearts.h"
#include "economy/hints.h"
#include "flow/level_flow.h"
#include "platform/audio.h"
#include "platform/bound_actions.h"
#include "platform/callback_event.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/routine.h"
#include "platform/singleton.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "services/bridge.h"
#include "state/catalogue.h"
#include "state/global_var_define.h"
#include "ui/ui_manager.h"

namespace velmora {

using nlohmann::json;
using GVD = GlobalVarDefine;

LuckySpin* LuckySpin::instance = nullptr;

namespace {

const std::vector<ChapterInfo>& chapterTable(const PlayManagerScript* pm) {
    const ChapterScript* cs = pm ? pm->cs.get() : nullptr;
    return cs && !cs->ChapterLoad.empty() ? cs->ChapterLoad : DefaultChapterTable();
}

const ChapterInfo* chapterInfo(const PlayManagerScript* pm, int chapterNumber) {
    const auto& table = chapterTable(pm);
    if (chapterNumber < 1 || chapterNumber > static_cast<int>(table.size())) return nullptr;
    return &table[static_cast<std::size_t>(chapterNumber - 1)];
}

// The levels of the first five chapters after whose win the spin is offered (hearts on).
bool spinOfferedAfter(int c, int l) {
    switch (c) {
        case 1:
            return l == 3 || l == 7 || l == 13 || l == 20 || l == 28;
        case 2:
            return l % 7 == 0;
        case 3:
            return l % 5 == 0;
        case 4:
        case 5:
            return l % 3 == 0;
        default:
            return false;
    }
}

}  // namespace

// ---------------------------------------------------------------- the prize table

const std::vector<LuckySpin::Prize>& LuckySpin::PrizeTable() {
    static const std::vector<Prize> table = {
        {1, 0, 34, 1, 0, 0},  {2, 35, 44, 0, 5, 0}, {3, 45, 51, 3, 0, 0},
        {4, 52, 86, 0, 3, 0}, {5, 87, 96, 0, 0, 1}, {6, 97, 99, 5, 0, 0},
    };
    return table;
}

int LuckySpin::ResultOfDraw(int b) {
    for (const Prize& p : PrizeTable())
        if (b >= p.drawFrom && b <= p.drawTo) return p.result;
    return 0;
}

const LuckySpin::Prize* LuckySpin::PrizeOf(int result) {
    for (const Prize& p : PrizeTable())
        if (p.result == result) return &p;
    return nullptr;
}

LuckySpin::Draw LuckySpin::DrawSpin(Random& rnd, int forced) {
    Draw d;
    d.a = rnd.range(85, 150);
    d.b = rnd.range(0, 100);
    d.result = forced ? forced : ResultOfDraw(d.b);
    d.targetAngle = static_cast<float>(rnd.range(60 * d.result - 55, 60 * d.result - 6 + 1));
    return d;
}

// ---------------------------------------------------------------- lifecycle

void LuckySpin::Awake() {
    if (claimInstance(this)) linkUi();
}

void LuckySpin::Start() {
    // A manager that woke after this component is linked here.
    if (instance == this) linkUi();
}

void LuckySpin::linkUi() {
    // The win popup and the spin panel are the manager's scene hooks; their choices are ours.
    UIManager* ui = UIManager::instance;
    if (!ui) return;
    Ref<LuckySpin> self(this);
    ui->enableButtonReward = [self] {
        if (self) self->EnableButtonReward();
    };
    ui->enableSpinPanel = [self] {
        if (self) self->EnableSpinPanel();
    };
}

void LuckySpin::OnDestroy() {
    if (instance == this && UIManager::instance) {
        UIManager::instance->enableButtonReward = nullptr;
        UIManager::instance->enableSpinPanel = nullptr;
    }
    releaseInstance(this);
}

PlayManagerScript* LuckySpin::pm() const {
    if (auto* own = gameObject()->getComponent<PlayManagerScript>()) return own;
    return PlayManagerScript::instance;
}

LevelScript* LuckySpin::level() const {
    PlayManagerScript* c = pm();
    return c ? c->levelScriptCur.get() : nullptr;
}

bool LuckySpin::freeSpinDue() const {
    const LevelScript* l = level();
    return l && l->chapter == 1 && l->lv == 3 && !engine().prefs().hasKey(GVD::FREESPIN);
}

void LuckySpin::playOnce(const std::string& clip) {
    AudioSource* src = soundSource.get();
    if (!src && pm()) src = pm()->soundSource.get();
    if (src && !clip.empty()) src->playOneShot(engine().audio().clip(clip));
}

void LuckySpin::references(RefTable& t) {
    t.ref("panelSpin", panelSpin);
    t.ref("btnSpin", btnSpin);
    t.ref("btnSpinAgain", btnSpinAgain);
    t.ref("spinAgain", spinAgain);
    t.ref("soundSource", soundSource);
}

// ---------------------------------------------------------------- the win popup's buttons

void LuckySpin::EnableButtonReward() {
    UIManager* ui = UIManager::instance;
    LevelScript* lv = level();
    // The buttons belong to the level won: without one there is nothing to choose.
    if (!ui || !lv) return;
    const int c = lv->chapter, l = lv->lv;
    const ChapterInfo* info = chapterInfo(pm(), c);
    PrefStore& prefs = engine().prefs();

    const bool v = !(c == 1 && l <= 2);
    setActive(ui->puzzleSuggest.get(), v);
    setActive(ui->btnDailyPuzzleWin.get(), v);
    if (!ui->btnReward.empty() && ui->btnReward[0]) setActive(ui->btnReward[0]->parent(), v);
    if ((info && info->type == TYPE::DAILY) || lv->isTrial) {
        setActive(ui->btnDailyPuzzleWin.get(), false);
        setActive(ui->puzzleSuggest.get(), false);
    }
    for (std::size_t i = 0; i < ui->btnReward.size() && i < 5; ++i) setActive(ui->btnReward[i].get(), false);
    if (info && l == info->lvAmount) return;

    auto show = [ui](std::size_t i) {
        if (i < ui->btnReward.size()) setActive(ui->btnReward[i].get(), true);
    };
    if (!lv->isShowWin) {
        const Bridge* bridge = Bridge::instance;
        const bool removeSpin = !bridge || bridge->isRemoveSpin;
        if (removeSpin) {
            const bool adsRemoved =
                prefs.hasKey(GVD::IS_REMOVEADS_PRESSED) && prefs.getInt(GVD::IS_REMOVEADS_PRESSED) == 1;
            if (l >= 5 && !adsRemoved) show(3);
        } else if (bridge->isUseHeart && spinOfferedAfter(c, l)) {
            show(0);
        }
    }
    lv->isShowWin = true;
    // The free first spin carries no ad badge.
    setActive(ui->videoSpin.get(), !freeSpinDue());
}

void LuckySpin::EnableSpinPanel() {
    const bool first = !UIManager::instance || UIManager::instance->isShowSpinBtn;
    GameObject* shown = first ? btnSpin.get() : btnSpinAgain.get();
    setActive(first ? btnSpinAgain.get() : btnSpin.get(), false);
    setActive(shown, true);
    PlayPanelTween(shown, "enable");
}

// ---------------------------------------------------------------- paying for a spin

void LuckySpin::FreeSpin(GameObject* btn) {
    PlayManagerScript* c = pm();
    if (!c) return;
    auto leave = [panelWin = c->panelWin, btn = ObjectHandle(btn)] {
        PlayPanelTween(panelWin.get(), "disable");
        PlayPanelTween(btn.get(), "click");
    };
    if (freeSpinDue()) {
        leave();
        return;
    }
    if (!Bridge::instance) return;
    Bridge::instance->FreeSpinPressed(CallbackEvent([pmRef = Ref<PlayManagerScript>(c), leave] {
        if (pmRef) pmRef->ExecuteOnMainThread.enqueue(leave);
    }));
}

// ---------------------------------------------------------------- the spin

void LuckySpin::SpinEffect(GameObject* wheel) {
    // One spin at a time: a second would turn the same wheel and pay out twice.
    if (!wheel || spin_) return;
    if (UIManager::instance) UIManager::instance->isShowSpinBtn = false;
    // Pressed again only once this spin has paid out.
    if (spinAgain) spinAgain->interactable = false;
    Spin(wheel);
}

void LuckySpin::Spin(GameObject* wheel) {
    if (!wheel) return;
    if (Bridge::instance) Bridge::instance->WatchAdsFreeSpinSuccess();
    SpinState s;
    s.wheel = wheel;
    // The free first spin is always the piece; FREESPIN is stored as it starts, so one cut short
    // by closing the panel is not offered again.
    const bool free = freeSpinDue();
    if (free) engine().prefs().setInt(GVD::FREESPIN, 1);
    const Draw d = DrawSpin(engine().random(), free ? 5 : 0);
    s.result = d.result;
    s.targetAngle = d.targetAngle;
    s.stopSpeed = s.deceleration * 30;
    s.accelerationSteps = 2 * d.a / 5;
    s.lastTickAngle = s.turnedAngle = wheel->localAngle();
    playOnce(spinSound);
    GameObject* panel = panelSpin.get();
    if (!panel || !panel->activeInHierarchy()) return;
    s.step = 1;
    spin_ = s;
}

void LuckySpin::FixedUpdate() {
    if (!spin_) return;
    if (!advance(*spin_)) spin_.reset();
}

bool LuckySpin::advance(SpinState& s) {
    GameObject* wheel = s.wheel.get();
    GameObject* panel = panelSpin.get();
    // Closing the panel (or losing the wheel) ends the spin without a prize.
    if (!wheel || !panel || !panel->activeInHierarchy()) return false;

    if (s.step < s.accelerationSteps)
        s.speed += s.acceleration;
    else
        s.speed -= s.deceleration;
    wheel->setLocalAngle(wheel->localAngle() + s.speed);
    s.turnedAngle += s.speed;
    if (s.turnedAngle - s.lastTickAngle >= 60) {
        playOnce(spinSound);
        s.lastTickAngle = s.turnedAngle;
    }

    const float w = wheel->localAngle();
    if (s.speed <= s.stopSpeed && s.step >= s.accelerationSteps && !s.stopStarted) {
        const float d = std::fmod(s.targetAngle + 360 - w, 360.0f);
        // Already on the target: stop here rather than brake over no distance.
        s.deceleration = d > 0 ? s.speed * s.speed / (2 * d) : s.speed;
        s.stopStarted = true;
    }
    if (s.speed <= s.deceleration) s.speed = 0;

    if (s.speed > 0) {
        ++s.step;
        return true;
    }
    finish(s);
    return false;
}

void LuckySpin::finish(SpinState& s) {
    setActive(btnSpinAgain.get(), true);
    PlayPanelTween(btnSpinAgain.get(), "enable");
    playOnce(winItemSound);
    lastResult_ = s.result;
    if (const Prize* p = PrizeOf(s.result)) {
        if (Hints* h = Hints::instance)
            for (int i = 0; i < p->hints; ++i) h->IncreaseHint();
        if (Hearts* h = Hearts::instance)
            for (int i = 0; i < p->hearts; ++i) h->IncreaseHeart();
        if (p->pieces > 0) {
            // The piece panel shows over the spin panel, which waits in the queue to come back
            // when the piece panel closes.
            PlayPanelTween(panelSpin.get(), "disable");
            if (UIManager::instance) UIManager::instance->PushPanel(panelSpin.get());
            if (LevelFlow* flow = LevelFlow::instance) StartCoroutine(flow, flow->WaitForEnablePiecePanel());
        }
    }
    if (spinAgain) spinAgain->interactable = true;
}

// ---------------------------------------------------------------- calls on showing

void OnShowCalls::OnEnable() {
    invokeAll(onShow);
}

void OnShowCalls::references(RefTable& t) {
    t.each("onShow", onShow, boundCallReferences);
}

// ---------------------------------------------------------------- registration

void registerLuckySpinComponents(ComponentRegistry& r) {
    r.add<LuckySpin>([](Component& c, const json& j, LoadContext&) {
        auto& s = static_cast<LuckySpin&>(c);
        s.spinSound = jsonValue(j, "spinSound", s.spinSound);
        s.winItemSound = jsonValue(j, "winItemSound", s.winItemSound);
    });
    r.add<OnShowCalls>([](Component& c, const json& j, LoadContext&) {
        readBoundCalls(jsonMember(j, "onShow"), static_cast<OnShowCalls&>(c).onShow);
    });
}

void registerLuckySpinActions(UiActions& a) {
    using bound::onInstance;
    // The manager's two scene hooks, for the panels' OnShowCalls in their own files.
    a.addObject("EnableButtonReward", [](GameObject&, const json&) {
        if (UIManager::instance) UIManager::instance->EnableButtonReward();
    });
    a.addObject("EnableSpinPanel", [](GameObject&, const json&) {
        if (UIManager::instance) UIManager::instance->EnableSpinPanel();
    });
    // On any object: the spin offer and the spin panel live in included scene files, which
    // cannot reference the controller's object. "FreeSpin" animates the button it is bound to;
    // "SpinEffect" turns the wheel its argument names.
    onInstance<LuckySpin>(a, "FreeSpin", [](LuckySpin& s, GameObject& o, const json&) { s.FreeSpin(&o); });
    onInstance<LuckySpin>(a, "SpinEffect", [](LuckySpin& s, GameObject& o, const json& arg) {
        GameObject* wheel = arg.is_string() ? bound::object(s, arg) : nullptr;
        s.SpinEffect(wheel ? wheel : &o);
    });
}

}  // namespace velmora
