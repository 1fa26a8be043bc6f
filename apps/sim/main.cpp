// velmora-sim: runs the game headless, driven by a script of input and time.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "screenshots.h"
#include "sim_options.h"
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
// Set after the solver's status, so a run that neither won nor saved its progress ends with 4 and
// not 3.
constexpr int kExitUnsaved = 4;
}  // namespace

int main(int argc, char** argv) {
    velmora::sim::Options opt;
    velmora::sim::Script script;
    // Declared before the session and so destroyed after it: the presenter that attach installs in
    // the engine points back to this object.
    velmora::sim::Screenshots shots;
    // A status here means the run ends at once with that value; an empty result means go on.
    if (auto status = velmora::sim::readCommandLine(argc, argv, opt, script, shots)) return *status;

    velmora::sim::Session session(opt);
    if (!session.error().empty()) {
        std::cerr << "velmora-sim: " << session.error() << "\n";
        return 1;
    }
    velmora::Engine& e = session.engine();
    // Attached before the first frame, so that frame is already counted and can already be taken
    // as a timed picture.
    shots.attach(e);
    // One frame first so start-up (catalogue, result pictures) has run.
    e.frame();
    // This only loads the level. Frames for it come from the script or the default run below.
    if (opt.level && !session.loadLevel(opt.level->first, opt.level->second)) {
        std::cerr << "velmora-sim: " << session.error() << "\n";
        return 1;
    }
    int exitCode = 0;
    // Solving loads its own level, so with both options given it replaces the one loaded above.
    // One frame runs between loading and solving.
    if (opt.solve) {
        auto [chapter, lv] = *opt.solve;
        if (!session.loadLevel(chapter, lv)) {
            std::cerr << "velmora-sim: " << session.error() << "\n";
            return 1;
        }
        e.frame();
        velmora::sim::SolveResult r = velmora::sim::SolveLevel(e);
        std::string unpickable;
        // Joins the names with single spaces; an empty result is printed as "none".
        for (auto& name : r.unpickable) unpickable += (unpickable.empty() ? "" : " ") + name;
        std::printf(
            "solve %d %d: %s after %.2f s (%llu frames), %d drags, %d turns, start progress %.3f, "
            "unpickable at start: %s%s%s\n",
            chapter, lv, r.won ? "won" : "NOT won", r.seconds, static_cast<unsigned long long>(r.frames),
            r.moves, r.turns, r.startProgress, unpickable.empty() ? "none" : unpickable.c_str(),
            r.failure.empty() ? "" : ": ", r.failure.c_str());
        // A lost solve only sets the status. The run goes on, so pictures and dumps are still
        // written for it.
        if (!r.won) exitCode = kExitNotWon;
    }
    if (opt.soakLevels > 0 && !session.soak(opt.soakLevels, opt.soakSeed, opt.contentServerGiven)) {
        std::cerr << "velmora-sim: soak: " << session.error() << "\n";
        return 1;
    }
    // The default frames run only when there is no script, no solve and no soak. A script still
    // runs after a solve or soak, on the state they left.
    if (!opt.scriptFile.empty()) {
        if (!session.runScript(script)) {
            std::cerr << "velmora-sim: " << session.error() << "\n";
            return 1;
        }
    } else if (!opt.solve && opt.soakLevels == 0) {
        session.runFrames(opt.defaultFrames);
    }

    shots.printStats(e);
    // Comes after everything that advances the game, since the final picture shows the state at
    // this point.
    if (!shots.finish(e)) {
        std::cerr << "velmora-sim: " << shots.error() << "\n";
        return 1;
    }

    // Writes text and a line break to a file, or to standard output when the target is "-". The
    // result is false when the stream has failed, for example because the file could not be
    // opened.
    auto write = [](const std::string& target, const std::string& text) {
        if (target == "-") {
            std::cout << text << "\n";
            return true;
        }
        std::ofstream out(target);
        out << text << "\n";
        if (!out) std::cerr << "velmora-sim: cannot write " << target << "\n";
        return static_cast<bool>(out);
    };
    // The dumps are written in this order, and the first that fails ends the run with 1, leaving
    // out the later ones as well as the explicit save below.
    if (!opt.dumpPrefs.empty() && !write(opt.dumpPrefs, session.prefsJson())) return 1;
    if (!opt.dumpLog.empty() && !write(opt.dumpLog, session.logJson())) return 1;
    if (!opt.dumpScene.empty() && !write(opt.dumpScene, session.sceneJson())) return 1;
    if (!opt.dumpEvents.empty() && !write(opt.dumpEvents, session.eventsJsonLines())) return 1;
    if (!opt.dumpNotifications.empty() && !write(opt.dumpNotifications, session.notificationsJson()))
        return 1;
    // A short run gives the collector a moment to take the run's events; what it does not take
    // stays in the journal for the next run.
    if (!opt.collectorUrl.empty() && !e.analytics().waitUntilSent(5))
        std::fprintf(stderr, "velmora-sim: analytics events not delivered yet: %s\n",
                     e.analytics().uploadState().lastError.c_str());

    // Progress the store could not keep fails the run, whatever else went well.
    velmora::PrefStore& prefs = e.prefs();
    // Saving first means that whatever is still unsaved afterwards is what the store failed to
    // keep.
    prefs.save();
    if (prefs.hasUnsavedChanges()) {
        std::fprintf(stderr, "velmora-sim: progress was not saved: %s\n", prefs.saveError().c_str());
        exitCode = kExitUnsaved;
    }

    // A short account of the run for a person at the terminal.
    auto* pm = velmora::PlayManagerScript::instance;
    std::fprintf(stderr, "velmora-sim: %llu frames, %.2f s of game time%s",
                 static_cast<unsigned long long>(e.time().frameCount), e.time().time,
                 e.quitRequested() ? ", ended by the game's quit" : "");
    // The level is added only when a play manager exists and has a current level; without a
    // progress bar the progress reads 0. The line is still open here, and the line break follows
    // in either case.
    if (pm && pm->levelScriptCur)
        std::fprintf(stderr, ", level %d-%d, progress %.3f", pm->levelScriptCur->chapter,
                     pm->levelScriptCur->lv, pm->progessBar ? pm->progessBar->fillRatio() : 0.0f);
    std::fprintf(stderr, "\n");
    return exitCode;
}
