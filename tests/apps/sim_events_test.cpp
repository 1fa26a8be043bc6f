// velmora-sim --dump-events: the events of the run in the order they were logged, the journal
// in the data dir holding every run.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/game_fixture.h"
#include "support/run_sim.h"

namespace velmora::test {
namespace {

using nlohmann::json;

// Blank lines are skipped; a malformed line makes parse throw, which fails the test.
std::vector<json> jsonLines(const std::string& file) {
    std::vector<json> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(json::parse(line));
    return out;
}

TEST(SimEvents, DumpHoldsTheRunsEventsInOrderAndTheJournalEveryRun) {
    TempDir dir;
    const std::string data = dir.str() + "/data", dump = dir.str() + "/events.jsonl";
    std::vector<std::vector<std::string>> runs;
    // Both runs share the data directory, so the second one sees what the first recorded. They
    // also share the dump path, and names is built afresh for each run.
    for (int run = 0; run < 2; ++run) {
        SimRun r = runSim("--data-dir " + data + " --level 1 1 --frames 5 --dump-events " + dump);
        ASSERT_EQ(r.status, 0) << r.output;
        std::vector<std::string> names;
        for (const json& e : jsonLines(dump)) {
            names.push_back(e["kind"].get<std::string>() + " " + e["name"].get<std::string>());
            // No --clock is given, so this is the simulator's default start time, and five frames
            // do not move it by a whole second.
            EXPECT_EQ(e["time"], "2026-01-01 09:00:00");
        }
        runs.push_back(names);
    }
    EXPECT_EQ(runs[0], (std::vector<std::string>{"event last_chapter_1_level_1",
                                                 "property last_level_chapter", "event max_chapter_1_level_1",
                                                 "property max_level_chapter", "event af_chapter1_reached"}));
    // The second run must repeat the first four entries in order and drop the fifth,
    // af_chapter1_reached.
    EXPECT_EQ(runs[1], (std::vector<std::string>(runs[0].begin(), runs[0].end() - 1)))
        << "the chapter milestone once per installation";
    const auto journal = jsonLines(data + "/analytics/events.jsonl");
    // Five events from the first run plus four from the second.
    ASSERT_EQ(journal.size(), 9u);
    EXPECT_NE(journal[0]["session"], journal[8]["session"]);
    // Numbering carries on across runs although the session changes: index 8 is the ninth event.
    EXPECT_EQ(journal[8]["seq"], 9);
}

}  // namespace
}  // namespace velmora::test
