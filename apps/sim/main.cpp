// velmora-sim: runs the game headless, driven by a script of input and time.
#include <cstdio>
#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>

#include "screenshots.h"
#include "sim_session.h"
#include "solver.h"

#include "core/level_script.h"
#include "core/play_manager.h"
#include "core/progess_bar.h"
#include "platform/engine.h"
#include "platform/prefs.h"

namespace {
// Exit statuses besides 0 (done) and 1 (the run could not be done).
constexpr int kExitNotWon = 3;
constexpr int kExitUnsaved = 4;
}  // namespace

int main(int argc, char** argv) {
    velmora::sim::Options opt;
    opt.contentDir = VELMORA_CONTENT_DIR;
    std::vector<int> level;
    std::vector<int> solve;

    CLI::App app{"velmora-sim: the game without a window, driven by a script"};
    app.add_option("--content", opt.contentDir, "content folder")->capture_default_str();
    app.add_option("--data-dir", opt.dataDir,
                   "where the preference database and caches live (created when missing)");
    app.add_option("--level", level, "load CHAPTER LEVEL (1-based) through the game's loading path")
        ->expected(2);
    app.add_option(
           "--solve", solve,
           "load CHAPTER LEVEL and let the bot play it through the input layer; exit 0 when won, 3 when not")
        ->expected(2);
    app.add_option("--script", opt.scriptFile, "script file, one command a line (see docs/sim-script.md)");
    app.add_option("--frames", opt.defaultFrames, "frames to run when no script is given")
        ->capture_default_str();
    app.add_option("--step", opt.frameStep, "frame time in seconds")->capture_default_str();
    app.add_option("--clock", opt.clock, "local wall clock at start, \"YYYY-MM-DD HH:MM:SS\"")
        ->capture_default_str();
    app.add_option("--dump-prefs", opt.dumpPrefs,
                   "write the preference store as JSON at the end (- for stdout)");
    app.add_option("--dump-log", opt.dumpLog,
                   "write the diagnostic log as a JSON array at the end (- for stdout)");
    app.add_option(
        "--dump-scene", opt.dumpScene,
        "write every scene object (path, active flags, position, angle, sorting order, tag) and the "
        "progress bar's fill as JSON at the end (- for stdout)");
    app.footer(
        "Exit status: 0 done, 1 the run could not be done, 3 --solve did not win, 4 progress did not "
        "reach the preference store (the reason is on stderr).");
    velmora::sim::Screenshots shots;
    shots.addOptions(app);
    CLI11_PARSE(app, argc, argv);
    if (level.size() == 2) opt.level = std::make_pair(level[0], level[1]);

    velmora::sim::Session session(opt);
    if (!session.error().empty()) {
        std::cerr << "velmora-sim: " << session.error() << "\n";
        return 1;
    }
    velmora::Engine& e = session.engine();
    shots.attach(e);
    // One frame first so start-up (catalogue, result pictures) has run.
    e.frame();
    if (opt.level && !session.loadLevel(opt.level->first, opt.level->second)) {
        std::cerr << "velmora-sim: " << session.error() << "\n";
        return 1;
    }
    int exitCode = 0;
    if (solve.size() == 2) {
        if (!session.loadLevel(solve[0], solve[1])) {
            std::cerr << "velmora-sim: " << session.error() << "\n";
            return 1;
        }
        e.frame();
        velmora::sim::SolveResult r = velmora::sim::SolveLevel(e);
        std::printf(
            "solve %d %d: %s after %.2f s (%llu frames), %d drags, %d turns, start progress %.3f%s%s\n",
            solve[0], solve[1], r.won ? "won" : "NOT won", r.seconds,
            static_cast<unsigned long long>(r.frames), r.moves, r.turns, r.startProgress,
            r.failure.empty() ? "" : ": ", r.failure.c_str());
        if (!r.won) exitCode = kExitNotWon;
    }
    if (!opt.scriptFile.empty()) {
        if (!session.runScript(opt.scriptFile)) {
            std::cerr << "velmora-sim: " << session.error() << "\n";
            return 1;
        }
    } else if (solve.empty()) {
        for (int i = 0; i < opt.defaultFrames; ++i) e.frame();
    }

    if (!shots.finish(e)) {
        std::cerr << "velmora-sim: " << shots.error() << "\n";
        return 1;
    }

    auto write = [](const std::string& target, const std::string& text) {
        if (target == "-") {
            std::cout << text << "\n";
            return true;
        }
        std::ofstream out(target);
        out << text << "\n";
        return static_cast<bool>(out);
    };
    if (!opt.dumpPrefs.empty() && !write(opt.dumpPrefs, session.prefsJson())) return 1;
    if (!opt.dumpLog.empty() && !write(opt.dumpLog, session.logJson())) return 1;
    if (!opt.dumpScene.empty() && !write(opt.dumpScene, session.sceneJson())) return 1;

    // Progress the store could not keep fails the run, whatever else went well.
    velmora::PrefStore& prefs = e.prefs();
    prefs.save();
    if (prefs.hasUnsavedChanges()) {
        std::fprintf(stderr, "velmora-sim: progress was not saved: %s\n", prefs.saveError().c_str());
        exitCode = kExitUnsaved;
    }

    // A short account of the run for a person at the terminal.
    auto* pm = velmora::PlayManagerScript::instance;
    std::fprintf(stderr, "velmora-sim: %llu frames, %.2f s of game time",
                 static_cast<unsigned long long>(e.time().frameCount), e.time().time);
    if (pm && pm->levelScriptCur)
        std::fprintf(stderr, ", level %d-%d, progress %.3f", pm->levelScriptCur->chapter,
                     pm->levelScriptCur->lv, pm->progessBar ? pm->progessBar->fillRatio() : 0.0f);
    std::fprintf(stderr, "\n");
    return exitCode;
}
