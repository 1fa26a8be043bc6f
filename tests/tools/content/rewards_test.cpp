// The piece collection's pictures: the tool refuses reward sets that do not fit the
// collection's piece table or whose pieces do not cover their picture, places every piece where
// it belongs, and the built content folder holds exactly the collection's pieces and pictures.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "rewards.h"

namespace velmora::content {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A picture of `n` upright strips across the 8 x 6 picture; `right` moves the first strip's
// right edge (a gap below 0, an overlap above).
json strips(const std::string& name, int n, double right = 0) {
    json pieces = json::array();
    for (int i = 0; i < n; ++i) {
        double x0 = -4 + 8.0 * i / n, x1 = -4 + 8.0 * (i + 1) / n;
        if (i == 0) x1 += right;
        pieces.push_back(
            {{"name", name + std::to_string(i)}, {"points", {{x0, -3}, {x1, -3}, {x1, 3}, {x0, 3}}}});
    }
    return {{"name", name}, {"pieces", pieces}};
}

json rewardSet(int pictures = 12) {
    json list = json::array();
    for (int p = 0; p < pictures; ++p) {
        int n = kPiecesInPictures[static_cast<std::size_t>(p)] - (p == 0 ? 0 : kPiecesInPictures[p - 1]);
        list.push_back(strips("pic" + std::to_string(p), n));
    }
    return {{"pixelsPerUnit", 12}, {"size", {8, 6}}, {"pictures", list}};
}

std::string refusal(const json& j) {
    try {
        RewardSet set = parseRewards(j, "rewards.json");
        for (const RewardPicture& pic : set.pictures) labelPieces(set, pic, 7);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(RewardSet, RefusesWhatDoesNotFitTheCollection) {
    json fewer = rewardSet(11);
    json counts = rewardSet();
    counts["pictures"][3] = strips("pic3", 5);
    json gap = rewardSet();
    gap["pictures"][1] = strips("pic1", 4, -0.4);
    json overlap = rewardSet();
    overlap["pictures"][2] = strips("pic2", 4, 0.4);
    json sliver = rewardSet();
    sliver["pictures"][0]["pieces"][0]["points"] = {{-4, -3}, {-3.7, -3}, {-3.7, 3}, {-4, 3}};
    sliver["pictures"][0]["pieces"][1]["points"] = {
        {-3.7, -3}, {-4 + 8.0 * 2 / 6, -3}, {-4 + 8.0 * 2 / 6, 3}, {-3.7, 3}};
    json twice = rewardSet();
    twice["pictures"][5]["name"] = "pic4";
    struct Case {
        const char* what;
        json set;
        std::string message;  // a part of the refusal; empty for none
    } cases[] = {
        {"the collection's table", rewardSet(), ""},
        {"eleven pictures", fewer, "rewards.json: 11 pictures, the collection has 12"},
        {"five pieces where six belong", counts,
         "rewards.json: picture 4 (pic3) has 5 pieces, the collection gives it 6"},
        {"a gap between two pieces", gap, "rewards.json: picture pic1: "},
        {"two pieces over one place", overlap, " pixels lie in two pieces (pic20 and pic21, the first near "},
        {"a sliver of a piece", sliver, "rewards.json: picture pic0: piece pic00 holds "},
        {"a name given twice", twice, "rewards.json: picture pic4 is given twice"},
    };
    for (const Case& c : cases) {
        std::string got = refusal(c.set);
        if (c.message.empty())
            EXPECT_EQ(got, "") << c.what;
        else
            EXPECT_NE(got.find(c.message), std::string::npos) << c.what << ": " << got;
    }
    EXPECT_NE(refusal(gap).find("pixels lie in no piece (the first near -2."), std::string::npos)
        << refusal(gap);
}

TEST(RewardSet, LabelsEveryPixelOnceWithTornSeams) {
    RewardSet set = parseRewards(rewardSet(), "rewards.json");
    set.pixelsPerUnit = 30;
    const PieceLabels l = labelPieces(set, set.pictures[0], 7);
    ASSERT_EQ(l.w, 240);
    ASSERT_EQ(l.h, 180);
    long total = 0, moved = 0;
    for (int p : l.pixels) total += p;
    EXPECT_EQ(total, 240L * 180);
    // The seams wander: along the first seam (x = -2.67, pixel 40) rows disagree about where it
    // is, but the picture's outer edge stays where it is.
    for (int y = 0; y < l.h; ++y) {
        EXPECT_EQ(l.label[static_cast<std::size_t>(y) * l.w], 0);
        EXPECT_EQ(l.label[static_cast<std::size_t>(y) * l.w + l.w - 1], 5);
        if (l.label[static_cast<std::size_t>(y) * l.w + 38] != 0 ||
            l.label[static_cast<std::size_t>(y) * l.w + 42] != 1)
            ++moved;
    }
    EXPECT_GT(moved, 5);
}

TEST(RewardSet, RefusesAnIllustrationALevelUses) {
    RewardSet set = parseRewards(rewardSet(), "rewards.json");
    set.pictures[6].illustration = "castle";
    ChapterConfig chapter;
    LevelConfig level;
    level.path = "chapter1/lv25";
    level.illustration = "castle";
    chapter.levels.push_back(level);
    try {
        checkRewardIllustrations(set, {chapter});
        FAIL() << "accepted";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "rewards.json: pic6: illustration castle is also used by chapter1/lv25");
    }
    set.pictures[6].illustration = "pic6";
    EXPECT_NO_THROW(checkRewardIllustrations(set, {chapter}));
    set.pictures[7].illustration = "pic6";
    EXPECT_THROW(checkRewardIllustrations(set, {chapter}), std::runtime_error);
}

// The real sources, drawn small: every piece laid at its place covers the picture exactly where
// the finished picture shows it, and the outputs carry the collection's names.
TEST(RewardPictures, PiecesLieWhereTheyBelong) {
    RewardSet set = loadRewards(VELMORA_CONTENT_SRC);
    ASSERT_EQ(set.pictures.size(), 12u);
    set.pixelsPerUnit = 16;
    const std::vector<BuiltReward> built = buildRewards(set, VELMORA_CONTENT_SRC, 0);
    for (const BuiltReward& r : built) {
        ASSERT_EQ(r.empty.w, r.picture.w);
        ASSERT_EQ(r.empty.h, r.picture.h);
        // Alpha added up: neighbours' soft seam edges share a pixel, each piece covering its part.
        std::vector<float> laid(static_cast<std::size_t>(r.picture.w) * r.picture.h, 0.f);
        int first = r.index == 0 ? 0 : kPiecesInPictures[static_cast<std::size_t>(r.index) - 1];
        for (const BuiltRewardPiece& p : r.pieces) {
            EXPECT_EQ(p.index, first++);
            ASSERT_GE(p.atX, 0);
            ASSERT_GE(p.atY, 0);
            ASSERT_LE(p.atX + p.image.w, r.picture.w);
            ASSERT_LE(p.atY + p.image.h, r.picture.h);
            for (int y = 0; y < p.image.h; ++y)
                for (int x = 0; x < p.image.w; ++x)
                    laid[static_cast<std::size_t>(p.atY + y) * r.picture.w + p.atX + x] +=
                        p.image.at(x, y)[3];
        }
        EXPECT_EQ(first, kPiecesInPictures[static_cast<std::size_t>(r.index)]);
        const int W = 8 * 16, H = 6 * 16;
        long holes = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (laid[static_cast<std::size_t>(r.contentY + y) * r.picture.w + r.contentX + x] < 0.97f)
                    ++holes;
        EXPECT_EQ(holes, 0) << r.name;
        // Beyond the picture only the pieces' soft shadows fall.
        EXPECT_LT(laid[static_cast<std::size_t>(r.contentY + H / 2) * r.picture.w + r.contentX - 4], 0.5f)
            << r.name;
    }
    // The sheet shows every picture, the first one too: its first panel is not plain card.
    const Image sheet = rewardsSheet(built);
    double lo = 1, hi = 0;
    for (int y = 90; y < 300; y += 3)
        for (int x = 20; x < 310; x += 3)
            lo = std::min<double>(lo, sheet.at(x, y)[2]), hi = std::max<double>(hi, sheet.at(x, y)[2]);
    EXPECT_GT(hi - lo, 0.3) << "no picture in the first cell";

    Outputs out;
    emitRewards(set, built, out);
    // A sprite's pivot is its centre, which `place` gives from the picture's centre.
    const json atlas = json::parse(out.at("atlases/pieces.json"));
    ASSERT_EQ(atlas["sprites"].size(), 60u);
    for (const json& s : atlas["sprites"]) {
        EXPECT_EQ(s["pivot"], json({0.5, 0.5})) << s["name"];
        EXPECT_EQ(s["rect"][0], 0) << s["name"];
        EXPECT_EQ(s["rect"][1], 0) << s["name"];
    }
    json manifest = json::parse(out.at("Rewards/pictures.json"));
    ASSERT_EQ(manifest["pictures"].size(), 12u);
    const json& third = manifest["pictures"][2];
    EXPECT_EQ(third["picture"], "rewardpictures/picture_3");
    EXPECT_EQ(third["pieces"][0]["sprite"], "pieces/piece_11");
    EXPECT_EQ(third["pieces"][0]["at"][0], built[2].pieces[0].atX);
    EXPECT_EQ(third["frame"][0], built[2].picture.w);
    const BuiltRewardPiece& p = built[2].pieces[1];
    EXPECT_NEAR(third["pieces"][1]["place"][0].get<double>(),
                (p.atX + p.image.w / 2.0 - built[2].picture.w / 2.0) / 16, 1e-3);
    EXPECT_NEAR(third["pieces"][1]["place"][1].get<double>(),
                (built[2].picture.h / 2.0 - p.atY - p.image.h / 2.0) / 16, 1e-3);
}

// At the game's resolution: the finished picture's edge is torn white paper all round (the top
// row as much as the others), and the empty frame is the scene faded to plain paper.
TEST(RewardPictures, TornEdgeAllRoundAndAFadedEmptyFrame) {
    RewardSet set = loadRewards(VELMORA_CONTENT_SRC);
    const BuiltReward r = buildReward(set, 0, VELMORA_CONTENT_SRC);
    const int W = static_cast<int>(set.size.x * set.pixelsPerUnit),
              H = static_cast<int>(set.size.y * set.pixelsPerUnit);
    auto whiteness = [&](const Image& img, int x0, int y0, int dx, int dy, int n) {
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            const float* c = img.at(r.contentX + x0 + dx * i, r.contentY + y0 + dy * i);
            sum += std::min({c[0], c[1], c[2]});
        }
        return sum / n;
    };
    EXPECT_GT(whiteness(r.picture, 0, 0, 1, 0, W), whiteness(r.picture, 0, 10, 1, 0, W) + 0.1) << "top";
    EXPECT_GT(whiteness(r.picture, 0, H - 1, 1, 0, W), whiteness(r.picture, 0, H - 11, 1, 0, W) + 0.1)
        << "bottom";
    EXPECT_GT(whiteness(r.picture, 0, 0, 0, 1, H), whiteness(r.picture, 10, 0, 0, 1, H) + 0.1) << "left";
    // Inside, the empty frame is one pale paper, hardly the scene's colours.
    const float* e = r.empty.at(r.contentX + W / 2, r.contentY + H / 4);
    EXPECT_FLOAT_EQ(e[3], 1.f);
    EXPECT_GT(e[0], 0.8f);
    EXPECT_GT(e[0], e[2]);
    EXPECT_LT(std::fabs(e[0] - e[1]) + std::fabs(e[1] - e[2]), 0.2f);
}

std::set<std::string> spriteNames(const fs::path& atlas, const fs::path& content) {
    std::ifstream in(atlas);
    json j = json::parse(in);
    std::set<std::string> names;
    for (const json& s : j.at("sprites")) {
        names.insert(s.at("name").get<std::string>());
        EXPECT_TRUE(fs::exists(content / "atlases" / s.at("image").get<std::string>())) << s.dump();
    }
    return names;
}

// What the game loads: the piece atlases hold piece_1 .. piece_60 and nothing else, and the
// twelve pictures exist with their empty frames.
TEST(RewardPictures, TheContentFolderHoldsTheCollection) {
    const fs::path content = VELMORA_CONTENT_DIR;
    std::set<std::string> pieces, want;
    int atlases = 0;
    for (const auto& e : fs::directory_iterator(content / "atlases")) {
        const std::string name = e.path().filename().string();
        if (name.rfind("pieces", 0) != 0 || e.path().extension() != ".json") continue;
        ++atlases;
        for (const std::string& s : spriteNames(e.path(), content)) EXPECT_TRUE(pieces.insert(s).second) << s;
    }
    EXPECT_GE(atlases, 1);
    for (int i = 1; i <= 60; ++i) want.insert("piece_" + std::to_string(i));
    EXPECT_EQ(pieces, want);
    const std::set<std::string> pictures = spriteNames(content / "atlases/rewardpictures.json", content);
    for (int p = 1; p <= 12; ++p) {
        EXPECT_TRUE(pictures.count("picture_" + std::to_string(p))) << p;
        EXPECT_TRUE(pictures.count("picture_" + std::to_string(p) + "_empty")) << p;
    }
    EXPECT_EQ(pictures.size(), 24u);
    std::ifstream in(content / "Rewards/pictures.json");
    const json manifest = json::parse(in);
    ASSERT_EQ(manifest.at("pictures").size(), 12u);
    int end = 0;
    for (std::size_t p = 0; p < 12; ++p) {
        end += static_cast<int>(manifest["pictures"][p].at("pieces").size());
        EXPECT_EQ(end, kPiecesInPictures[p]) << p;
    }
}

}  // namespace
}  // namespace velmora::content
