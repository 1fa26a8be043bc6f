// The content tool: its template rules, and its build cache (a level is drawn again only when
// its sources change, and the folder stays what a fresh build gives).
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pipeline.h"
#include "template_check.h"

namespace velmora::content {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The side is twice `half`, so square(0.5) is 1 unit across and square(0.3) is 0.60. The outline
// is a single path, wrapped in an array because `paths` can hold several.
json square(double half) {
    return {{"type", "PolygonCollider2D"},
            {"paths", {{{-half, -half}, {half, -half}, {half, half}, {-half, half}}}}};
}

// The same collider goes on the piece and on its "pick" child, so each piece brings two collision
// shapes. The shape limit test counts on this: a change here shifts its 25 and 26 piece boundary.
json piece(const std::string& name, json collider) {
    return {{"name", name},
            {"tag", "Moveable"},
            {"components", {{{"type", "MoveableObj"}}, collider}},
            {"children", {{{"name", "pick"}, {"components", {collider}}}}}};
}

// The circle is 0.5 units across, narrower than the 0.65 asked of pieces, yet the matched cases
// expect no complaint: the width rule is for pieces, not markers.
json marker(const std::string& name) {
    return {{"name", name},
            {"components", {{{"type", "SolutionObj"}}, {{"type", "CircleCollider2D"}, {"radius", 0.25}}}}};
}

// Both arguments are taken by value, so adding the Solution child leaves the caller's list alone.
// The markers hang under that child, which is inactive, so the checker has to look into inactive
// objects to pair them with pieces.
json level(json pieces, json markers) {
    pieces.push_back({{"name", "Solution"}, {"active", false}, {"children", markers}});
    return {{"name", "lv9"}, {"components", {{{"type", "LevelScript"}}}}, {"children", pieces}};
}

// Each case gives a whole template and the exact list of problems it must yield, in order. The
// matched case pairs piece roofLeft with marker roof, so the two names need not be equal, though
// their case must agree. The width limit is tried from both sides: square(0.3) is 0.60 and
// refused, square(0.33) is 0.66 and passes.
TEST(TemplateRules, NameTheLevelAndThePiece) {
    // A 0.5-unit-thick bar lying diagonally: its bounding box is wide, its strip is not.
    const double d = 0.5 / std::sqrt(2.0);
    // With d = 0.354 the corners are (-2, -2), (-1.65, -2.35), (2.35, 1.65) and (2, 2). The short
    // side is hypot(d, d) = 0.5, while the bounding box measures about 4.35 each way, so a check
    // by bounding box would let this bar through.
    json diagonal = {{"type", "PolygonCollider2D"},
                     {"paths", {{{-2, -2}, {-2 + d, -2 - d}, {2 + d, 2 - d}, {2, 2}}}}};
    struct Case {
        const char* what;
        json tmpl;
        // The complete expected answer, not a sample of it: an extra, missing or reordered problem
        // fails the case. Empty means the template is accepted.
        std::vector<std::string> problems;
    } cases[] = {
        {"matched",
         level({piece("roofLeft", square(0.5)), piece("door", square(0.5))},
               {marker("roof"), marker("door")}),
         {}},
        {"piece without marker",
         level({piece("roof", square(0.5)), piece("door", square(0.5))}, {marker("roof")}),
         {"chapter2/lv9: piece door has no marker of its name"}},
        {"marker without piece",
         level({piece("roof", square(0.5))}, {marker("roof"), marker("chimney")}),
         {"chapter2/lv9: marker chimney has no piece"}},
        {"names are case-sensitive",
         level({piece("Roof", square(0.5))}, {marker("roof")}),
         {"chapter2/lv9: piece Roof has no marker of its name", "chapter2/lv9: marker roof has no piece"}},
        {"narrow square",
         level({piece("pill", square(0.3))}, {marker("pill")}),
         {"chapter2/lv9: piece pill is 0.60 units across at its narrowest, under the 0.65 a finger needs"}},
        {"thin diagonal",
         level({piece("stick", diagonal)}, {marker("stick")}),
         {"chapter2/lv9: piece stick is 0.50 units across at its narrowest, under the 0.65 a finger needs"}},
        // A thin triangle given as two paths, points in no order and one inside: the narrowest
        // strip is its height over the long side, 3 * 0.6 / hypot(3, 0.6) = 0.588.
        {"thin triangle",
         level({piece("wedge", {{"type", "PolygonCollider2D"},
                                {"paths", {{{3, 0}, {0.5, 0.2}, {0, 0.6}}, {{1, 0.1}, {0, 0}, {0, 0.6}}}}})},
               {marker("wedge")}),
         {"chapter2/lv9: piece wedge is 0.59 units across at its narrowest, under the 0.65 a finger needs"}},
        {"just wide enough", level({piece("pill", square(0.33))}, {marker("pill")}), {}},
        {"box and circle shapes",
         level({piece("box", {{"type", "BoxCollider2D"}, {"size", {2, 0.6}}}),
                piece("ball", {{"type", "CircleCollider2D"}, {"radius", 0.4}})},
               {marker("box"), marker("ball")}),
         {"chapter2/lv9: piece box is 0.60 units across at its narrowest, under the 0.65 a finger needs"}},
    };
    for (const Case& c : cases) {
        // Every case runs through the same expectation, so the trace is what tells which one
        // failed.
        SCOPED_TRACE(c.what);
        // The prefix of each message comes from this second argument; the template's own name is
        // just "lv9".
        EXPECT_EQ(checkTemplate(c.tmpl, "chapter2/lv9"), c.problems);
    }
}

TEST(TemplateRules, NoMorePiecesThanThePlacementCheckSees) {
    // Two shapes a piece (its own and its picking child's): 25 pieces fill the check's 50.
    auto withPieces = [](int n) {
        json pieces = json::array(), markers = json::array();
        for (int i = 0; i < n; ++i) {
            // One letter per piece keeps the names distinct: i = 0 gives partA and i = 25 gives
            // partZ, the last capital, so 26 pieces is as far as this naming reaches.
            const std::string name = "part" + std::string(1, static_cast<char>('A' + i));
            pieces.push_back(piece(name, square(0.5)));
            markers.push_back(marker(name));
        }
        return level(pieces, markers);
    };
    // The limit itself is allowed: 25 pieces times 2 shapes is exactly 50. The 25 markers have
    // circles of their own, which are not counted.
    EXPECT_EQ(checkTemplate(withPieces(25), "chapter5/lv1"), std::vector<std::string>{});
    // One piece more gives 26 * 2 = 52. Every piece still has its marker and is wide enough, so
    // the shape count is the sole problem reported.
    EXPECT_EQ(checkTemplate(withPieces(26), "chapter5/lv1"),
              std::vector<std::string>{"chapter5/lv1: its 26 pieces have 52 collision shapes, but the placement "
                                       "check sees 50 at most: it could never be won"});
}

TEST(TemplateRules, CheckAFolderOfTemplates) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    fs::path dir = fs::temp_directory_path() / ("velmora-templates-" + std::to_string(::getpid()));
    fs::create_directories(dir / "Prefabs/new/chap1");
    // The stream is a temporary, closed at the end of the statement, so the file is complete on
    // disk before checkTemplates reads it. This level lacks a marker for hull.
    std::ofstream(dir / "Prefabs/new/chap1/Level2.json")
        << level({piece("sail", square(0.5)), piece("hull", square(0.5))}, {marker("sail")}).dump();
    // A correct level among the faulty ones; it must add nothing to the list.
    std::ofstream(dir / "Prefabs/new/chap1/Level3.json")
        << level({piece("sail", square(0.5))}, {marker("sail")}).dump();
    // Valid JSON that has children but is not a level: it is passed over without a problem.
    std::ofstream(dir / "Prefabs/notalevel.json") << R"({"name": "x", "children": [{"name": "y"}]})";
    // JSON cut off in the middle must become a line in the result, not an exception that would
    // hide the problems of the other files.
    std::ofstream(dir / "Prefabs/new/chap1/Level6.json") << "{\"name\": ";
    // A bundle folder's levels are checked where the packer takes them from.
    fs::create_directories(dir / "Bundles/chapter4");
    // The empty braces make a null value, so the Solution child's `children` is null here rather
    // than an empty array, and the checker has to take that as no markers.
    std::ofstream(dir / "Bundles/chapter4/lv2.json") << level({piece("kite", square(0.5))}, {}).dump();
    // Labels drop the leading Prefabs or Bundles folder and the extension. They come back in
    // sorted order, so chapter4 stands before new.
    EXPECT_EQ(checkTemplates(dir.string()),
              (std::vector<std::string>{"chapter4/lv2: piece kite has no marker of its name",
                                        "new/chap1/Level2: piece hull has no marker of its name",
                                        "new/chap1/Level6: not a JSON object"}));
    fs::remove_all(dir);
}

TEST(BundleFolders, TheServersFoldersGoUnderBundlesAndTheShippedOnesUnderPrefabs) {
    // Pairs of a level's path, as a chapter file gives it, and the file its template is written
    // to. The near misses chapter0, chapter10 and chapterA guard against a match on the start of
    // the name or on any single character.
    const std::pair<const char*, const char*> cases[] = {
        {"chapter1/lv1", "Prefabs/chapter1/lv1.json"},
        {"new/chap1/Level2", "Prefabs/new/chap1/Level2.json"},
        {"bundle1/Level92", "Bundles/bundle1/Level92.json"},
        {"chapter2/lv1", "Bundles/chapter2/lv1.json"},
        {"chapter5/lv3", "Bundles/chapter5/lv3.json"},
        {"chapter9/lv20", "Bundles/chapter9/lv20.json"},
        // Only those folders: the catalogue has no others, and a guess would hide a level.
        {"chapter10/lv1", "Prefabs/chapter10/lv1.json"},
        {"chapter0/lv1", "Prefabs/chapter0/lv1.json"},
        {"chapterA/lv1", "Prefabs/chapterA/lv1.json"},
        {"bundle2/Level1", "Prefabs/bundle2/Level1.json"},
        {"samples/chapter2", "Prefabs/samples/chapter2.json"},
    };
    // Both directions are checked together: a name templateFile makes must be recognised by
    // isTemplateFile, or the template rules would skip that level in a build.
    for (const auto& [path, file] : cases) {
        EXPECT_EQ(templateFile(path), file) << path;
        EXPECT_TRUE(isTemplateFile(file)) << file;
    }
    // JSON outside the two template folders, an image inside one, and a bare folder name are all
    // turned down.
    for (const char* other :
         {"atlases/c2_lv1.json", "art/c2_lv1/cup.png", "Bundles/chapter2/lv1.png", "Prefabs"})
        EXPECT_FALSE(isTemplateFile(other)) << other;
}

// The fixture content-src (tests/tools/content/bundle-src): "new/chap3/Level1" ships,
// "chapter2/lv1" lies in a bundle folder.
class BundleBuild : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("velmora-content-bundles-" + std::to_string(::getpid()));
        // Clears what an earlier run with the same process id may have left; a stale record in
        // `out` would make the first build reuse levels.
        fs::remove_all(root_);
        fs::create_directories(root_);
        fs::copy(VELMORA_BUNDLE_FIXTURE, src(), fs::copy_options::recursive);
    }
    // The fixture runs this even when an ASSERT ends the test early, so the scratch folder does
    // not pile up.
    void TearDown() override { fs::remove_all(root_); }
    fs::path src() const { return root_ / "src"; }
    fs::path out() const { return root_ / "out"; }
    // One round of the cache: read the record the last build left in `out`, run the pipeline
    // against it, then write the result and the new state back. Before the first build there is no
    // `out` folder, and the record read then must reuse nothing.
    PipelineResult build() {
        BuildRecord previous = readRecord(out().string());
        PipelineOptions o;
        o.srcDir = src().string();
        o.sounds = false;
        o.jobs = 2;
        // The options hold a pointer, so `previous` has to outlive the runPipeline call;
        // writeOutputs needs it afterwards as well.
        o.previous = &previous;
        o.reuseDir = out().string();
        PipelineResult r = runPipeline(o);
        writeOutputs(out().string(), r, previous);
        return r;
    }
    // Draws everything anew, as no earlier record is given, and compares in memory with what lies
    // in `out`. It repairs nothing: an empty list means equal, otherwise entries read "missing:
    // file" or "differs: file".
    std::vector<std::string> againstFreshBuild() {
        PipelineOptions o;
        o.srcDir = src().string();
        o.sounds = false;
        return compareOutputs(out().string(), runPipeline(o));
    }
    fs::path root_;
};

TEST_F(BundleBuild, ABundleFoldersLevelIsWrittenCheckedAndCachedUnderBundlesOnly) {
    PipelineResult first = build();
    // `levels` holds the levels drawn in this run, while reused ones are counted in `reused`. On
    // an empty folder both fixture levels must be drawn.
    ASSERT_EQ(first.levels.size(), 2u);
    EXPECT_TRUE(first.files.count("Bundles/chapter2/lv1.json"));
    EXPECT_TRUE(fs::exists(out() / "Bundles/chapter2/lv1.json"));
    EXPECT_FALSE(fs::exists(out() / "Prefabs/chapter2/lv1.json"));
    EXPECT_FALSE(fs::exists(out() / "Prefabs/chapter2"));
    EXPECT_TRUE(fs::exists(out() / "Prefabs/new/chap3/Level1.json"));
    EXPECT_FALSE(fs::exists(out() / "Bundles/new"));
    // Its atlas and art stay in the content folder, where the packer reads them.
    EXPECT_TRUE(fs::exists(out() / "atlases/c3_lv1.json"));
    EXPECT_TRUE(fs::exists(out() / "art/c3_lv1"));
    EXPECT_EQ(againstFreshBuild(), std::vector<std::string>{});
    // The rules are checked on both templates, as the build and --check select them.
    std::vector<std::string> made;
    // Expected order below relies on `files` being walked by sorted name, which puts Bundles
    // before Prefabs.
    for (auto& [rel, bytes] : first.files)
        if (isTemplateFile(rel)) made.push_back(rel);
    EXPECT_EQ(made, (std::vector<std::string>{"Bundles/chapter2/lv1.json", "Prefabs/new/chap3/Level1.json"}));
    EXPECT_EQ(checkTemplates(first.files, made), std::vector<std::string>{});

    // The cache keeps it; a bundle template gone or changed on disk is noticed and drawn again.
    EXPECT_EQ(build().reused, 2);
    fs::remove(out() / "Bundles/chapter2/lv1.json");
    EXPECT_EQ(againstFreshBuild(), std::vector<std::string>{"missing: Bundles/chapter2/lv1.json"});
    PipelineResult redrawn = build();
    // ASSERT rather than EXPECT, because the next line indexes the first element.
    ASSERT_EQ(redrawn.levels.size(), 1u);
    EXPECT_EQ(redrawn.levels[0].cfg.path, "chapter2/lv1");
    std::ofstream(out() / "Bundles/chapter2/lv1.json") << "{}";
    EXPECT_EQ(againstFreshBuild(), std::vector<std::string>{"differs: Bundles/chapter2/lv1.json"});
    // Removes the stub so the next build writes the real template again and the moves below start
    // from a whole folder.
    fs::remove(out() / "Bundles/chapter2/lv1.json");
    build();

    // A level moved into a bundle folder leaves Prefabs; moved out, it leaves Bundles.
    auto move = [&](const std::string& from, const std::string& to) {
        // Both levels are described in chapter3.json, even chapter2/lv1: the path decides the
        // output folder, not the chapter file. Parsing is finished before the same file is opened
        // for writing, which truncates it. A `from` that matches no level changes nothing.
        std::ifstream in(src() / "chapter3.json");
        json c = json::parse(in);
        for (json& l : c["levels"])
            if (l["path"] == from) l["path"] = to;
        std::ofstream(src() / "chapter3.json") << c.dump(1);
    };
    move("new/chap3/Level1", "chapter3/lv2");
    build();
    EXPECT_FALSE(fs::exists(out() / "Prefabs/new/chap3/Level1.json"));
    EXPECT_TRUE(fs::exists(out() / "Bundles/chapter3/lv2.json"));
    move("chapter2/lv1", "chapter1/lv7");
    build();
    EXPECT_FALSE(fs::exists(out() / "Bundles/chapter2/lv1.json"));
    EXPECT_TRUE(fs::exists(out() / "Prefabs/chapter1/lv7.json"));
    // After both moves nothing stale may remain and nothing may be lacking, compared with a build
    // from scratch.
    EXPECT_EQ(againstFreshBuild(), std::vector<std::string>{});
}

// A scratch content-src with two levels drawn from the real illustrations, and a folder to
// build into.
class BuildCache : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("velmora-content-build-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(src() / "illustrations");
        for (const char* n : {"cup", "icecream"})
            fs::copy_file(fs::path(VELMORA_CONTENT_SRC) / "illustrations" / (std::string(n) + ".json"),
                          src() / "illustrations" / (std::string(n) + ".json"));
        writeChapter({{"chapter1/lv1", "2_1", "cup"}, {"chapter1/lv2", "2_2", "icecream"}});
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path src() const { return root_ / "src"; }
    std::string out() const { return (root_ / "out").string(); }

    // Keeps the real chapter's other settings and replaces its number, atlas prefix and level
    // list. Each entry is path, picture and illustration. The same file is overwritten on each
    // call, so a second call drops levels it does not name.
    void writeChapter(const std::vector<std::array<std::string, 3>>& levels) {
        std::ifstream in(fs::path(VELMORA_CONTENT_SRC) / "chapter1.json");
        json c = json::parse(in);
        c["chapter"] = 2;
        // The prefix goes into atlas names whatever the path says: chapter1/lv2 gets c2_lv2.
        c["atlasPrefix"] = "c2_";
        c["levels"] = json::array();
        for (auto& [path, picture, il] : levels)
            c["levels"].push_back(
                {{"path", path}, {"picture", picture}, {"illustration", il}, {"turns", 0.5}});
        std::ofstream(src() / "chapter2.json") << c.dump(1);
    }

    PipelineResult build(bool reuse = true) {
        BuildRecord previous = readRecord(out());
        PipelineOptions o;
        o.srcDir = src().string();
        o.sounds = false;
        o.jobs = 2;
        // A null record makes the pipeline draw every level; writeOutputs is still given what was
        // read.
        o.previous = reuse ? &previous : nullptr;
        o.reuseDir = out();
        PipelineResult r = runPipeline(o);
        writeOutputs(out(), r, previous);
        return r;
    }

    fs::path root_;
};

TEST_F(BuildCache, DrawsOnlyLevelsWhoseSourcesChangedAndStaysAFreshBuild) {
    PipelineResult first = build();
    EXPECT_EQ(first.levels.size(), 2u);
    EXPECT_TRUE(fs::exists(fs::path(out()) / "Prefabs/chapter1/lv1.json"));
    EXPECT_TRUE(fs::exists(fs::path(out()) / "art/c2_lv2"));

    // Reads the file from disk on each call, so results taken before and after a build can be
    // compared.
    auto atlas = [&] {
        std::ifstream in(fs::path(out()) / "atlases/resultatlas.json");
        return json::parse(in);
    };
    const json pictures = atlas();
    ASSERT_EQ(pictures["sprites"].size(), 2u);
    EXPECT_EQ(pictures["sprites"][1]["name"], "2_2");

    // Nothing is drawn this time, yet the shared result atlas must still hold both pictures, so
    // reused levels have to be carried into it.
    PipelineResult again = build();
    EXPECT_EQ(again.levels.size(), 0u);
    EXPECT_EQ(again.reused, 2);
    EXPECT_EQ(atlas(), pictures) << "reused levels keep their finished pictures";

    // A changed illustration draws its level again, and only that one.
    {
        std::ifstream in(src() / "illustrations/icecream.json");
        json il = json::parse(in);
        // Changing one colour leaves the chapter file untouched, so the cache must track the
        // contents of illustrations too.
        il["parts"][0]["color"] = "#336699";
        std::ofstream(src() / "illustrations/icecream.json") << il.dump(1);
    }
    PipelineResult changed = build();
    ASSERT_EQ(changed.levels.size(), 1u);
    EXPECT_EQ(changed.levels[0].cfg.path, "chapter1/lv2");

    // What the cache left is what a fresh build of the same sources gives, byte for byte.
    PipelineOptions o;
    // These options hold paths and no results, so the later runPipeline(o) calls read the sources
    // as they are by then, including the shortened chapter.
    o.srcDir = src().string();
    o.sounds = false;
    EXPECT_EQ(compareOutputs(out(), runPipeline(o)), std::vector<std::string>{});

    // A level taken out of the chapter takes its files with it; a damaged folder is noticed.
    writeChapter({{"chapter1/lv1", "2_1", "cup"}});
    build();
    EXPECT_FALSE(fs::exists(fs::path(out()) / "Prefabs/chapter1/lv2.json"));
    EXPECT_FALSE(fs::exists(fs::path(out()) / "art/results/2_2.png"));
    EXPECT_TRUE(fs::exists(fs::path(out()) / "Prefabs/chapter1/lv1.json"));
    // The damage is to an output while its sources stay the same, so just comparing contents can
    // reveal it.
    std::ofstream(fs::path(out()) / "Prefabs/chapter1/lv1.json") << "{}";
    EXPECT_EQ(compareOutputs(out(), runPipeline(o)),
              std::vector<std::string>{"differs: Prefabs/chapter1/lv1.json"});
    // A level whose files went missing is drawn again.
    fs::remove(fs::path(out()) / "Prefabs/chapter1/lv1.json");
    // The chapter is down to one level by now, so 1 means that level was drawn and not reused.
    EXPECT_EQ(build().levels.size(), 1u);
}

TEST_F(BuildCache, ChaptersAreReadInOrderAndOnce) {
    json third = {
        {"chapter", 3},
        {"atlasPrefix", "c3_"},
        {"heap", {{"min", {1.55, -2.75}}, {"max", {8.6, 3.2}}}},
        {"levels", {{{"path", "new/chap3/Level42"}, {"picture", "n3_42"}, {"illustration", "icecream"}}}}};
    // The file for chapter 2; together with chapter3.json it makes the two chapters expected
    // below.
    writeChapter({{"chapter2/lv1", "2_1", "cup"}});
    std::ofstream(src() / "chapter3.json") << third.dump();
    std::vector<ChapterConfig> chapters = loadChapters(src().string());
    ASSERT_EQ(chapters.size(), 2u);
    EXPECT_EQ(chapters[0].chapter, 2);
    EXPECT_EQ(chapters[1].chapter, 3);
    // For a path with a folder under `new`, that folder stays in the atlas name: c3_ followed by
    // chap3_Level42.
    EXPECT_EQ(atlasName(chapters[1], "new/chap3/Level42"), "c3_chap3_Level42");
    third["levels"] = json::array();
    // A different file name with the same number inside, and no levels at all: duplicates are
    // judged by the number in the file, so this must still be refused.
    std::ofstream(src() / "chapter03.json") << third.dump();
    try {
        loadChapters(src().string());
        // Reached when nothing was thrown; without it the test would pass silently if the
        // duplicate were accepted.
        ADD_FAILURE() << "read";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "two descriptions of chapter 3");
    }
}

TEST_F(BuildCache, RefusesAPictureIllustrationOrAtlasUsedTwice) {
    // Paths and pictures differ, so the shared illustration is the one clash. The message names
    // the later level first and the earlier user last.
    writeChapter({{"chapter2/lv1", "2_1", "cup"}, {"chapter2/lv2", "2_2", "cup"}});
    try {
        build();
        ADD_FAILURE() << "built";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "chapter2/lv2: illustration cup is also used by chapter2/lv1");
    }
    // Now the illustrations differ and the picture name 2_1 repeats.
    writeChapter({{"chapter2/lv1", "2_1", "cup"}, {"chapter2/lv2", "2_1", "icecream"}});
    EXPECT_THROW(build(), std::runtime_error);
    // The same level name in a shipped and a bundle folder of one chapter: one atlas name.
    writeChapter({{"chapter1/lv3", "2_1", "cup"}, {"chapter2/lv3", "2_2", "icecream"}});
    try {
        build();
        ADD_FAILURE() << "built";
    } catch (const std::exception& e) {
        // Pictures and illustrations are distinct here; both paths reduce to c2_ plus lv3, so one
        // atlas would overwrite the other.
        EXPECT_STREQ(e.what(), "chapter2/lv3: atlas c2_lv3 is also used by chapter1/lv3");
    }
}

}  // namespace
}  // namespace velmora::content
