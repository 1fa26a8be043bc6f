#include "sim_session.h"
#include "solver.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/game.h"
#include "core/level_script.h"
#include "core/play_manager.h"
#include "flow/level_loader.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/sprite_renderer.h"
#include "platform/ui.h"
#include "core/progess_bar.h"

namespace velmora::sim {

using nlohmann::json;

std::optional<LocalDateTime> parseDateTime(const std::string& text) {
    LocalDateTime t;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second,
                    &tail) != 6)
        return std::nullopt;
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
        t.minute > 59 || t.second < 0 || t.second > 59)
        return std::nullopt;
    return t;
}

Session::Session(const Options& opt) : opt_(opt) {
    if (!opt_.dataDir.empty()) std::filesystem::create_directories(opt_.dataDir);
    EngineConfig cfg;
    cfg.contentDir = opt_.contentDir;
    cfg.dataDir = opt_.dataDir;
    cfg.frameStep = opt_.frameStep;
    engine_ = std::make_unique<Engine>(cfg);
    auto start = parseDateTime(opt_.clock);
    engine_->setClock(std::make_unique<ManualClock>(start.value_or(LocalDateTime{2026, 1, 1, 9, 0, 0})));
    installGame(*engine_);
    GameObject* main = engine_->resources().loadTemplate("Scenes/main");
    if (!main) {
        error_ = "cannot load the main scene from " + engine_->resources().path("Scenes/main.json");
        return;
    }
    engine_->scene().instantiate(*main);
}

Session::~Session() = default;

bool Session::loadLevel(int chapter, int lv) {
    PlayManagerScript* pm = PlayManagerScript::instance;
    if (!pm) {
        error_ = "no game-play controller in the main scene";
        return false;
    }
    if (!CreateLevel(*engine_, *pm, chapter - 1, lv - 1)) {
        error_ = fmt::format("no level {} {}", chapter, lv);
        return false;
    }
    return true;
}

namespace {
std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> w;
    std::istringstream in(line);
    std::string s;
    while (in >> s) w.push_back(s);
    return w;
}

bool toFloat(const std::string& s, float& out) {
    try {
        std::size_t used = 0;
        out = std::stof(s, &used);
        return used == s.size();
    } catch (...) {
        return false;
    }
}

bool toInt(const std::string& s, int& out) {
    try {
        std::size_t used = 0;
        out = std::stoi(s, &used);
        return used == s.size();
    } catch (...) {
        return false;
    }
}

// The marker of a piece name: the first marker (in the current level's order) whose name the
// piece name contains.
GameObject* markerFor(const std::string& pieceName) {
    auto* pm = PlayManagerScript::instance;
    if (!pm) return nullptr;
    for (GameObject* m : pm->goSolution)
        if (m && pieceName.find(m->name()) != std::string::npos) return m;
    return nullptr;
}
}  // namespace

bool Session::point(const std::vector<std::string>& w, std::size_t at, Vec2& out, std::size_t& used) {
    Camera& cam = engine_->camera();
    if (at >= w.size()) {
        error_ = "missing point";
        return false;
    }
    if (w[at] == "world") {
        float x, y;
        if (at + 2 >= w.size() || !toFloat(w[at + 1], x) || !toFloat(w[at + 2], y)) {
            error_ = "bad world point";
            return false;
        }
        out = cam.worldToScreen({x, y});
        used = 3;
        return true;
    }
    if (w[at][0] == '@') {
        std::string ref = w[at].substr(1);
        std::string suffix;
        if (auto dot = ref.rfind('.'); dot != std::string::npos) {
            std::string s = ref.substr(dot + 1);
            if (s == "origin" || s == "marker") {
                suffix = s;
                ref = ref.substr(0, dot);
            }
        }
        GameObject* o = engine_->scene().findByName(ref);
        if (!o) {
            error_ = "no object named " + ref;
            return false;
        }
        Vec2 wp = o->position().xy();
        if (suffix == "origin") {
            if (auto* m = o->getComponent<MoveableObj>()) wp = m->originPostion.xy();
            else if (auto* s = o->getComponent<SolutionObj>()) wp = s->originPos.xy();
        } else if (suffix == "marker") {
            GameObject* m = markerFor(o->name());
            if (!m) {
                error_ = "no marker for " + ref;
                return false;
            }
            auto* so = m->getComponent<SolutionObj>();
            // Before the first check the marker has not recorded its place; it still stands there.
            bool recorded = so && !(so->originPos == Vec3{});
            wp = recorded ? so->originPos.xy() : m->position().xy();
        }
        out = cam.worldToScreen(wp);
        used = 1;
        return true;
    }
    float x, y;
    if (at + 1 >= w.size() || !toFloat(w[at], x) || !toFloat(w[at + 1], y)) {
        error_ = "bad point";
        return false;
    }
    out = {x, y};
    used = 2;
    return true;
}

bool Session::runLine(const std::string& rawLine, int lineNo) {
    std::string line = rawLine.substr(0, rawLine.find('#'));
    auto w = splitWords(line);
    if (w.empty()) return true;
    auto fail = [&](const std::string& why) {
        error_ = fmt::format("line {}: {}: {}", lineNo, why, rawLine);
        return false;
    };
    Input& in = engine_->input();
    const std::string& cmd = w[0];
    int n = 0;
    float f = 0;
    Vec2 p;
    std::size_t used = 0;
    if (cmd == "frames") {
        if (w.size() != 2 || !toInt(w[1], n) || n < 0) return fail("frames needs a count");
        for (int i = 0; i < n; ++i) engine_->frame();
    } else if (cmd == "advance") {
        if (w.size() != 2 || !toFloat(w[1], f) || f < 0) return fail("advance needs seconds");
        engine_->advance(f);
    } else if (cmd == "step") {
        if (w.size() != 2 || !toFloat(w[1], f) || f <= 0) return fail("step needs seconds");
        opt_.frameStep = f;
        engine_->setFrameStep(f);
    } else if (cmd == "clock") {
        auto t = w.size() == 3 ? parseDateTime(w[1] + " " + w[2]) : std::nullopt;
        if (!t) return fail("clock needs YYYY-MM-DD HH:MM:SS");
        if (auto* mc = engine_->manualClock()) mc->set(*t);
    } else if (cmd == "level") {
        int c = 0, l = 0;
        if (w.size() != 3 || !toInt(w[1], c) || !toInt(w[2], l)) return fail("level needs CHAPTER LEVEL");
        if (!loadLevel(c, l)) return fail(error_);
    } else if (cmd == "touch") {
        if (w.size() < 3 || !toInt(w[2], n)) return fail("touch needs down|move|up ID");
        if (w[1] == "down" || w[1] == "move") {
            if (!point(w, 3, p, used) || 3 + used != w.size()) return fail(error_.empty() ? "bad point" : error_);
            if (w[1] == "down") in.touchDown(n, p);
            else in.touchMove(n, p);
        } else if (w[1] == "up") {
            if (w.size() == 3) {
                in.touchUp(n);
            } else {
                if (!point(w, 3, p, used) || 3 + used != w.size()) return fail(error_);
                in.touchUp(n, p);
            }
        } else {
            return fail("unknown touch action");
        }
    } else if (cmd == "mouse") {
        if (w.size() < 2) return fail("mouse needs down|move|up P");
        if (!point(w, 2, p, used) || 2 + used != w.size()) return fail(error_);
        if (w[1] == "down") in.mouseDown(0, p);
        else if (w[1] == "move") in.mouseMove(p);
        else if (w[1] == "up") in.mouseUp(0, p);
        else return fail("unknown mouse action");
    } else if (cmd == "key") {
        if (w.size() != 3) return fail("key needs down|up NAME");
        auto k = keyFromName(w[2]);
        if (!k) return fail("unknown key " + w[2]);
        if (w[1] == "down") in.keyDown(*k);
        else if (w[1] == "up") in.keyUp(*k);
        else return fail("unknown key action");
    } else if (cmd == "solve") {
        if (w.size() != 1) return fail("solve takes no arguments");
        SolveResult r = SolveLevel(*engine_);
        if (!r.won) return fail("the bot did not win the level: " + r.failure);
    } else if (cmd == "press") {
        if (w.size() != 2) return fail("press needs an object path");
        GameObject* o = engine_->scene().findPath(w[1]);
        if (!o) return fail("no object at " + w[1]);
        if (!o->getComponent<RectTransform>()) return fail(w[1] + " is not a UI element");
        Aabb2 r = engine_->ui().screenRect(*o);
        Vec2 c{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
        // A finger of its own, down and up at the centre: the UI raycast and button rules
        // decide what the press does. The two frames let the press complete.
        constexpr int kPressFinger = 97;
        in.touchDown(kPressFinger, c);
        in.touchUp(kPressFinger, c);
        engine_->frame();
        engine_->frame();
    } else {
        return fail("unknown command");
    }
    return true;
}

std::string Session::sceneJson() const {
    json objects = json::array();
    engine_->scene().forEach([&](GameObject& o) {
        Vec3 p = o.position();
        json e = {{"path", o.path()},
                  {"activeSelf", o.activeSelf()},
                  {"activeInHierarchy", o.activeInHierarchy()},
                  {"position", {p.x, p.y, p.z}},
                  {"angle", o.angle()},
                  {"tag", o.tag()}};
        if (auto* sr = o.getComponent<SpriteRenderer>()) e["sortingOrder"] = sr->sortingOrder();
        json refs = json::array();
        for (auto& c : o.components())
            if (hasReferences(*c))
                refs.push_back({{"type", std::string(c->typeName())}, {"fields", referencesJson(*c)}});
        if (!refs.empty()) e["references"] = std::move(refs);
        objects.push_back(std::move(e));
    });
    json out = {{"objects", std::move(objects)}};
    auto* pm = PlayManagerScript::instance;
    out["progress"] = pm && pm->progessBar ? pm->progessBar->fillRatio() : 0.0f;
    return out.dump(1);
}

bool Session::runScript(const std::string& file) {
    std::ifstream in(file);
    if (!in) {
        error_ = "cannot open script " + file;
        return false;
    }
    std::string line;
    int no = 0;
    while (std::getline(in, line)) {
        ++no;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!runLine(line, no)) return false;
    }
    return true;
}

std::string Session::prefsJson() const {
    json out = json::object();
    for (auto& [key, value] : engine_->prefs().all()) {
        if (auto* i = std::get_if<std::int32_t>(&value)) out[key] = *i;
        else if (auto* fl = std::get_if<float>(&value)) out[key] = static_cast<double>(*fl);
        else out[key] = std::get<std::string>(value);
    }
    // Floats keep a fraction so a reader can tell them from integers.
    std::string text = out.dump(2);
    return text;
}

std::string Session::logJson() const { return json(log::lines()).dump(2); }

}  // namespace velmora::sim
