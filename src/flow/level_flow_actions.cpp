// The methods the scene binds to the level flow's buttons and the title screen's Play button.
#include <functional>

#include <nlohmann/json.hpp>

#include "flow/game_init.h"
#include "flow/level_flow.h"
#include "flow/life_time_puzzle.h"
#include "platform/bound_actions.h"
#include "platform/ui.h"

namespace velmora {

using nlohmann::json;

void registerLevelFlowActions(UiActions& a) {
    using LF = LevelFlow;
    using bound::noArg;
    using bound::objectArg;
    noArg<LF>(a, "ShowTransition", &LF::ShowTransition);
    objectArg<LF>(a, "LoadGameUseHeart", &LF::LoadGameUseHeart);
    objectArg<LF>(a, "LoadGame", &LF::LoadGame);
    a.add<LF>("GoHome", std::function<void(LF&, const json&)>([](LF& f, const json& arg) {
                  GameObject* panel = bound::object(f, arg);
                  f.GoHome(panel ? panel : f.lvPanelCanvas.get());
              }));
    a.add<LF>(
        "LoadLv", std::function<void(LF&, const json&)>([](LF& f, const json& arg) {
            if (arg.is_array() && arg.size() == 2 && arg[0].is_number_integer() && arg[1].is_number_integer())
                f.LoadLv(arg[0].get<int>(), arg[1].get<int>());
        }));
    noArg<LF>(a, "DestroyGamePlay", &LF::DestroyGamePlay);
    noArg<LF>(a, "Refresh", &LF::Refresh);
    noArg<LF>(a, "NewChapterClick", &LF::NewChapterClick);
    noArg<LF>(a, "LoadNextLV", &LF::LoadNextLV);
    noArg<GameInit>(a, "Play", &GameInit::Play);

    // On any object: included scene files cannot reference the flow, so they reach it as the
    // single instance it is. A level button passes itself (copies of the button pass
    // themselves).
    using bound::onInstance;
    onInstance<LF>(a, "LoadGameUseHeart", [](LF& f, GameObject& o, const json&) { f.LoadGameUseHeart(&o); });
    onInstance<LF>(a, "LoadGame", [](LF& f, GameObject& o, const json&) { f.LoadGame(&o); });
    onInstance<LF>(a, "ShowTransitionPictureRoom", [](LF& f, GameObject&, const json& arg) {
        f.ShowTransitionPictureRoom(bound::object(f, arg));
    });
    onInstance<LF>(a, "EnablePieceHint",
                   [](LF& f, GameObject&, const json& arg) { f.EnablePieceHint(bound::object(f, arg)); });
    onInstance<LF>(a, "GoHome", [](LF& f, GameObject&, const json& arg) {
        GameObject* panel = bound::object(f, arg);
        f.GoHome(panel ? panel : f.lvPanelCanvas.get());
    });
    onInstance<LF>(a, "LoadNextLV", [](LF& f, GameObject&, const json&) { f.LoadNextLV(); });
    onInstance<LF>(a, "NewChapterClick", [](LF& f, GameObject&, const json&) { f.NewChapterClick(); });
    onInstance<LF>(a, "Refresh", [](LF& f, GameObject&, const json&) { f.Refresh(); });
    onInstance<LF>(a, "ShowTransition", [](LF& f, GameObject&, const json&) { f.ShowTransition(); });
    onInstance<LF>(a, "DestroyGamePlay", [](LF& f, GameObject&, const json&) { f.DestroyGamePlay(); });
    // A daily level button passes itself; a pack offer's trial button the pack's chapter number.
    onInstance<LF>(a, "LoadDailyLv", [](LF& f, GameObject& o, const json&) { f.LoadDailyLv(&o); });
    onInstance<LF>(a, "LoadTrial", [](LF& f, GameObject&, const json& arg) {
        if (arg.is_number_integer()) f.LoadTrial(arg.get<int>());
    });
    a.addObject("CloseOutOfHeartPanel", [](GameObject&, const json&) {
        if (LF* f = LF::instance; f && f->lifeTimePuzzle) f->lifeTimePuzzle->CloseOutOfHeartPanel();
    });
    onInstance<GameInit>(a, "Play", [](GameInit& g, GameObject&, const json&) { g.Play(); });
}

}  // namespace velmora
