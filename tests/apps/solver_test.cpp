// Every shipped level of chapter 1 can be won by the bot through the input layer, and none is
// won before it is touched.
#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace {

struct Outcome {
    int status = -1;
    std::string out;
};

Outcome solve(int chapter, int lv) {
    std::string cmd = std::string(VELMORA_SIM_PATH) + " --solve " + std::to_string(chapter) + " " +
                      std::to_string(lv) + " 2>/dev/null";
    Outcome o;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[1024];
    while (p && fgets(buf, sizeof buf, p)) o.out += buf;
    int st = p ? pclose(p) : -1;
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return o;
}

class ChapterOne : public ::testing::TestWithParam<int> {};

TEST_P(ChapterOne, BotWinsFromAnUnwonStart) {
    int lv = GetParam();
    Outcome o = solve(1, lv);
    EXPECT_EQ(o.status, 0) << o.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(o.out, m, std::regex("start progress ([0-9.]+)"))) << o.out;
    EXPECT_LT(std::stof(m[1].str()), 0.99f) << "level " << lv << " is won before it is played";
}

INSTANTIATE_TEST_SUITE_P(AllLevels, ChapterOne, ::testing::Range(1, 23));

}  // namespace
