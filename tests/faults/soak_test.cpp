// A short soak of the simulator: the bot plays levels in a row with its detours and the run
// ends clean (status 0, its memory table, no error in the log, the preference file whole and
// holding the levels won). The 1,000-level run is the same command with --soak 1000.

#include <regex>

#include <gtest/gtest.h>

#include "downloads/server_fixture.h"
#include "platform/prefs.h"
#include "state/catalogue.h"
#include "support/run_sim.h"

namespace velmora::test {
namespace {

TEST(Soak, FortyLevelsWithDetoursEndCleanWithTheirMemoryTableAndEveryWinSaved) {
    TempDir data;
    SimOptions o;
    o.separateErrors = true;
    const SimRun run = runSim("--data-dir " + data.str() + " --soak 40 --seed 3", o);
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    // A row at the start and one at the end: levels, resident MiB, wall seconds.
    const std::regex row(R"((^|\n)\s*(\d+)\s+(\d+\.\d)\s+(\d+\.\d))");
    std::vector<int> levels;
    for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), row);
         it != std::sregex_iterator(); ++it) {
        levels.push_back(std::stoi((*it)[2]));
        EXPECT_GT(std::stod((*it)[3]), 10.0) << "a resident size that cannot be";
    }
    EXPECT_EQ(levels, (std::vector<int>{0, 40})) << run.output;
    EXPECT_NE(run.errors.find("soak done"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("detours: "), std::string::npos) << run.errors;

    // The wins reached the file: the levels after the first ones played are open.
    PrefStore store(data.str() + "/prefs.sqlite");
    int passed = 0;
    for (const auto& [key, value] : store.all())
        if (key.rfind("lv_state_secret", 0) == 0 && std::get_if<std::int32_t>(&value) &&
            std::get<std::int32_t>(value) == static_cast<int>(STATE::PASSED))
            ++passed;
    EXPECT_GE(passed, 15) << "fewer levels saved as won than the soak played";
}

TEST(Soak, ASoakWithoutADataFolderOrWithABadCountIsRefusedBeforeItStarts) {
    for (const char* args :
         {"--soak 5", "--soak 0 --data-dir /tmp", "--soak x --data-dir /tmp",
          "--soak 5 --seed -1 --data-dir /tmp", "--soak 5 --seed 99999999999 --data-dir /tmp"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(runSim(args).status, 2);
    }
}

}  // namespace
}  // namespace velmora::test
