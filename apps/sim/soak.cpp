// The soak (--soak N --seed S): the bot plays N levels in a row through the game's own paths,
// with detours a player takes (a hint, a reset, the pause panel, the back key, home in the middle
// of a level, the win popup's next and home buttons, a pack, a daily puzzle), chosen from the seed
// so a run can be repeated. It reports resident memory every 100 levels and fails on an error in
// the log, a level the bot cannot win, or a preference file that does not come back whole.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <random>

#include <fmt/format.h>
#include <spdlog/sinks/base_sink.h>

#include "core/level_script.h"
#include "core/play_manager.h"
#include "downloads/bundle_downloads.h"
#include "flow/level_flow.h"
#include "flow/level_loader.h"
#include "platform/ad_service.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/store_service.h"
#include "sim_session.h"
#include "solver.h"
#include "state/catalogue.h"

namespace velmora::sim {

namespace {

// Counts the log's warnings and errors (and keeps the first few) while the soak runs.
class ProblemSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    int errors = 0, warnings = 0;
    std::vector<std::string> first;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (msg.level < spdlog::level::warn) return;
        (msg.level >= spdlog::level::err ? errors : warnings)++;
        if (first.size() < 5) first.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}
};

// Resident memory of this process in KiB (0 when /proc cannot tell).
long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// "ok", or what SQLite's integrity check (or opening the file) says.
std::string integrity(const std::string& file) {
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        result = std::string("cannot open: ") + sqlite3_errmsg(db);
    } else {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK) {
            while (sqlite3_step(s) == SQLITE_ROW) {
                if (!result.empty()) result += "; ";
                result += reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            }
        } else {
            result = sqlite3_errmsg(db);
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return result;
}

constexpr const char* kPopupCloses[] = {
    "Main/Canvas/PanelPiece/Card/BtnClose",       "Main/Canvas/PanelPicture/Card/BtnClose",
    "Main/Canvas/PanelRate/Card/BtnLater",        "Main/Canvas/PanelHintOffer/Card/BtnLater",
    "Main/Canvas/PanelSpin/Card/BtnClose",        "Main/Canvas/PanelChristmas/Card/BtnClose",
    "Main/Canvas/PanelAnimal/Card/BtnClose",      "Main/Canvas/PanelVehicle/Card/BtnClose",
    "Main/Canvas/PanelPause/Card/BtnResume",      "Main/CanvasAds/PanelAd/BtnClose",
    "Main/Canvas/Chapters/PanelVip/Card/BtnClose"};

}  // namespace

bool Session::shown(const std::string& path) {
    GameObject* o = engine_->scene().findPath(path);
    return o && o->activeInHierarchy();
}

bool Session::press(const std::string& path) {
    ScriptCommand c;
    c.op = ScriptCommand::Op::Press;
    c.path = path;
    return run(c);
}

void Session::advance(double seconds) {
    ScriptCommand c;
    c.op = ScriptCommand::Op::Advance;
    c.seconds = seconds;
    run(c);
}

// Answers every rewarded ad and purchase the stand-ins hold, then closes what popped up, as a
// player taps through them.
void Session::settlePopups() {
    if (auto* ads = dynamic_cast<StandInAdService*>(&engine_->ads()))
        while (ads->answers.answer(AdOutcome::Completed)) advance(0.2);
    if (auto* store = dynamic_cast<StandInStore*>(&engine_->store()))
        while (store->answers.answer(PurchaseOutcome::Cancelled)) advance(0.2);
    for (int round = 0; round < 4; ++round) {
        bool closed = false;
        for (const char* path : kPopupCloses)
            if (shown(path)) {
                press(path);
                advance(0.6);
                closed = true;
            }
        if (!closed) break;
    }
}

bool Session::soak(int levels, std::uint32_t seed, bool remoteChapters) {
    if (opt_.dataDir.empty()) {
        error_ = "the soak needs --data-dir";
        return false;
    }
    std::mt19937 rng(seed);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

    // The chapters to play: those of the content folder, and with a content server the rest.
    const auto& table = DefaultChapterTable();
    std::vector<int> ordinary, daily, packs;  // 1-based chapter numbers
    for (const ChapterInfo& c : table) {
        const int chapter = c.id + 1;
        const bool local = FindLevelTemplate(*engine_, c.id, 0) != nullptr;
        if (!local && !remoteChapters) continue;
        (c.type == TYPE::NORAML ? ordinary : c.type == TYPE::DAILY ? daily : packs).push_back(chapter);
    }
    if (ordinary.empty()) {
        error_ = "the soak found no chapter to play";
        return false;
    }
    std::fprintf(stderr, "velmora-sim: soak of %d levels, seed %u, chapters", levels, seed);
    for (int c : ordinary) std::fprintf(stderr, " %d", c);
    for (int c : daily) std::fprintf(stderr, " %d (daily)", c);
    for (int c : packs) std::fprintf(stderr, " %d (pack)", c);
    std::fprintf(stderr, "\n");

    auto problems = std::make_shared<ProblemSink>();
    log::logger().sinks().push_back(problems);
    struct Unhook {
        std::shared_ptr<ProblemSink> sink;
        ~Unhook() {
            auto& sinks = log::logger().sinks();
            sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
        }
    } unhook{problems};

    auto* pm = PlayManagerScript::instance;
    auto current = [&] {
        LevelScript* l = pm ? pm->levelScriptCur.get() : nullptr;
        return l ? std::pair{l->chapter, l->lv} : std::pair{0, 0};
    };
    auto lvAmount = [&](int chapter) { return table[static_cast<std::size_t>(chapter - 1)].lvAmount; };
    std::size_t chapterAt = 0;
    int lvAt = 0;  // 0-based level of the ordinary chapter being played through
    std::map<std::string, int> detours;
    bool ready = false;  // a level the game opened itself (the win popup's next) waits
    const auto start = std::chrono::steady_clock::now();
    const long startKiB = residentKiB();
    std::printf("levels  resident MiB  wall s\n%6d  %12.1f  %6.1f\n", 0, startKiB / 1024.0, 0.0);
    std::fflush(stdout);

    for (int won = 0; won < levels;) {
        if (engine_->quitRequested()) {
            error_ = "the game quit during the soak";
            return false;
        }
        if (!ready) {
            int chapter = 0, lv = 0;
            if (!daily.empty() && chance(0.08)) {
                chapter = daily[static_cast<std::size_t>(pick(static_cast<int>(daily.size())))];
                lv = 1 + pick(lvAmount(chapter));
                ++detours["daily puzzle"];
            } else if (!packs.empty() && chance(0.08)) {
                chapter = packs[static_cast<std::size_t>(pick(static_cast<int>(packs.size())))];
                lv = 1 + pick(lvAmount(chapter));
                ++detours["pack"];
            } else {
                if (lvAt >= lvAmount(ordinary[chapterAt])) {
                    chapterAt = (chapterAt + 1) % ordinary.size();
                    lvAt = 0;
                }
                chapter = ordinary[chapterAt];
                lv = ++lvAt;
            }
            // Straight into the level from wherever the last one left the player, as the level
            // buttons do: the menus go first.
            HideMenusForLevel(*LevelFlow::instance);
            if (!loadLevel(chapter, lv)) return false;
            engine_->frame();
        }
        ready = false;
        const auto level = current();
        if (level.first == 0) {
            error_ = "no level is open";
            return false;
        }

        // Detours before the bot plays.
        if (chance(0.15)) {
            ++detours["hint"];
            press("Main/Canvas/PlayUI/BtnHint");
            advance(1.5);
            settlePopups();
        }
        if (chance(0.1)) {
            ++detours["reset"];
            press("Main/Canvas/PlayUI/BtnReset");
            advance(1.0);
            settlePopups();
        }
        if (chance(0.08)) {
            ++detours["pause"];
            press("Main/Canvas/PlayUI/BtnPause");
            advance(0.5);
            settlePopups();
        }
        if (chance(0.08)) {
            ++detours["back key"];
            engine_->input().keyDown(Key::Back);
            engine_->frame();
            engine_->input().keyUp(Key::Back);
            advance(0.5);
            settlePopups();
        }
        if (chance(0.05)) {
            // Home in the middle of a level: the level is left unfinished and another opened.
            ++detours["home mid-level"];
            press("Main/Canvas/PlayUI/BtnHome");
            advance(1.5);
            settlePopups();
            continue;
        }
        if (current() != level) {
            error_ = fmt::format("level {}-{} was left by a detour", level.first, level.second);
            return false;
        }

        SolveResult r = SolveLevel(*engine_);
        if (!r.won) {
            error_ = fmt::format("the bot did not win level {}-{}: {}", level.first, level.second, r.failure);
            return false;
        }
        ++won;
        advance(3.0);  // the win sequence and the popups it brings
        settlePopups();
        // The next button after a chapter's last level opens the next chapter, which without a
        // content server cannot come.
        const bool nextReachable = remoteChapters || level.second < lvAmount(level.first);
        if (nextReachable && shown("Main/Canvas/PanelWin/Card/Buttons/BtnNext") && chance(0.4)) {
            ++detours["win next"];
            press("Main/Canvas/PanelWin/Card/Buttons/BtnNext");
            advance(2.0);
            if (!waitForDownloads()) return false;
            settlePopups();
            const auto next = current();
            ready = next.first != 0 && next != level && !LevelFlow::instance->isChangingLevel;
        } else if (shown("Main/Canvas/PanelWin/Card/Buttons/BtnHome") && chance(0.3)) {
            ++detours["win home"];
            press("Main/Canvas/PanelWin/Card/Buttons/BtnHome");
            advance(1.5);
            settlePopups();
        }
        if (won % 100 == 0 || won == levels) {
            const double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("%6d  %12.1f  %6.1f\n", won, residentKiB() / 1024.0, wall);
            std::fflush(stdout);
        }
    }

    std::string taken;
    for (const auto& [name, n] : detours) taken += fmt::format("{}{} {}", taken.empty() ? "" : ", ", name, n);
    std::fprintf(stderr, "velmora-sim: soak detours: %s\n", taken.c_str());

    // Everything the run wrote reaches the file, which passes SQLite's check and reads back the
    // same in a store opened afresh.
    PrefStore& prefs = engine_->prefs();
    prefs.save();
    const std::string file = opt_.dataDir + "/prefs.sqlite";
    const std::string check = integrity(file);
    if (check != "ok") {
        error_ = "the preference file fails its integrity check: " + check;
        return false;
    }
    if (PrefStore(file).all() != prefs.all()) {
        error_ = "the preference file does not read back what the game holds";
        return false;
    }
    if (problems->errors > 0) {
        error_ =
            fmt::format("{} errors in the log, the first: {}", problems->errors, problems->first.front());
        return false;
    }
    std::fprintf(stderr, "velmora-sim: soak done: %d warnings, no errors, preference file ok\n",
                 problems->warnings);
    return true;
}

}  // namespace velmora::sim
