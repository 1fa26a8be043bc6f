// Every shipped level of chapter 1 can be won by the bot through the input layer, and none is
// won before it is touched.

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "support/run_sim.h"

namespace {

velmora::test::SimRun solve(int chapter, int lv) {
    return velmora::test::runSim("--solve " + std::to_string(chapter) + " " + std::to_string(lv));
}

class ChapterOne : public ::testing::TestWithParam<int> {};

TEST_P(ChapterOne, BotWinsFromAnUnwonStart) {
    int lv = GetParam();
    velmora::test::SimRun o = solve(1, lv);
    EXPECT_EQ(o.status, 0) << o.output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(o.output, m, std::regex("start progress ([0-9.]+)"))) << o.output;
    EXPECT_LT(std::stof(m[1].str()), 0.99f) << "level " << lv << " is won before it is played";
}

INSTANTIATE_TEST_SUITE_P(AllLevels, ChapterOne, ::testing::Range(1, 23));

}  // namespace
