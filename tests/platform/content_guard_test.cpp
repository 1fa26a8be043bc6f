// Content is untrusted: a broken template, scene or atlas fails its load with one error naming
// the file and the member path, and never throws or crashes. The broken files are the shipped
// first level (and its atlas) changed one member at a time, read by the real loaders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "support/game_fixture.h"  // TempDir; level files carry the game's components

namespace velmora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::ElementsAre;

// The shipped content, which these tests read and copy from but do not write to. Broken files go
// into each test's own folder.
const fs::path kRealContent = VELMORA_CONTENT_DIR;
// The level as loadTemplate takes it, relative to the content folder and without an extension.
const std::string kLevel = "Prefabs/chapter1/lv1";
// How error lines name the same level, followed by the member path.
const std::string kLevelFile = "Prefabs/chapter1/lv1.json: ";

// The error-level lines, as they go to the console.
class ErrorSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Hands over the lines gathered so far and leaves the list empty, so each check sees just what
    // was logged since the last one. It takes the sink's own mutex, because the logger may be
    // writing from another thread.
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(lines_, {});
    }

protected:
    // The base class already holds the mutex when it calls this, so locking it again here would
    // deadlock.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        // The payload is a view that need not end in a zero byte, hence pointer and size. It is
        // the bare message, without the time and level of a console line.
        if (msg.level >= spdlog::level::err) lines_.emplace_back(msg.payload.data(), msg.payload.size());
    }
    // Lines are kept in memory as they arrive, so there is nothing to flush.
    void flush_() override {}

private:
    std::vector<std::string> lines_;
};

// A missing or malformed file makes the parser throw, which fails the test at once.
json readJson(const fs::path& p) {
    std::ifstream in(p);
    return json::parse(in);
}

// Makes the parent folders too, so a test can name a path in a folder that does not exist yet. The
// temporary stream closes at the end of the statement, so the file is complete before a loader
// opens it.
void writeText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A content folder inside a scratch folder (so that there is an "outside" to reach for) with
// the first level and its atlas, and an engine with the game's loaders reading it.
class ContentGuard : public ::testing::Test {
protected:
    ContentGuard() {
        fs::create_directories(content_ / "atlases");
        // The atlas alone is enough. Its images are not copied, since loading an atlas works out
        // their paths without needing the files.
        fs::copy_file(kRealContent / "atlases/c1_lv1.json", content_ / "atlases/c1_lv1.json");
        // A valid object file, so when a load refuses it the reason is where it lies and not what
        // it holds.
        writeText(scratch_ / "outside.json", R"({"name": "outside"})");
        writeLevel(level_);
        restart();
        // The logger is shared by the whole process, so the sink is added for this test and taken
        // off in the destructor.
        log::logger().sinks().push_back(errors_);
    }
    ~ContentGuard() override {
        auto& sinks = log::logger().sinks();
        // Removes this test's sink by comparing pointers and leaves the others, such as the
        // console's, in place.
        sinks.erase(std::remove(sinks.begin(), sinks.end(), errors_), sinks.end());
    }

    // A new engine: nothing cached.
    void restart() {
        // Drops the old engine before the new one is built, so the two do not exist side by side.
        engine_.reset();
        EngineConfig cfg;
        cfg.contentDir = content_.string();
        engine_ = std::make_unique<Engine>(cfg);
        // Adds the game's component types, such as LevelScript, which the level needs in order to
        // load.
        installGame(*engine_);
    }
    void writeLevel(const json& j) { writeText(content_ / (kLevel + ".json"), j.dump(1)); }
    Resources& res() { return engine_->resources(); }
    // The level as a new engine reads it, with no earlier error lines.
    GameObject* loadLevel() {
        restart();
        // Drained after the restart and before the load, so the next take holds the load's errors
        // and nothing older.
        errors_->take();
        return res().loadTemplate(kLevel);
    }

    // The order of these members matters. Each path is built from the one above it, and the
    // constructor body needs them all. They are destroyed in reverse, so the engine goes before
    // the folder.
    test::TempDir tmp_;
    const fs::path scratch_ = tmp_.str();
    const fs::path content_ = scratch_ / "content";
    // The shipped level, parsed once per test and kept constant. Each case edits a copy of it, so
    // changes do not pile up.
    const json level_ = readJson(kRealContent / (kLevel + ".json"));
    std::shared_ptr<ErrorSink> errors_ = std::make_shared<ErrorSink>();
    std::unique_ptr<Engine> engine_;
};

// Edits of a document by member path.
std::function<void(json&)> set(const std::string& ptr, json value) {
    // The pointer and the value are captured by copy, because the edit runs long after this call
    // has returned. Assigning through a json pointer adds a member that is not there yet, so this
    // can insert as well as replace.
    return [=](json& j) { j[json::json_pointer(ptr)] = value; };
}
std::function<void(json&)> erase(const std::string& ptr) {
    return [=](json& j) {
        json::json_pointer p(ptr);
        // Erases by key, so the parent must be an object; for an array element the json library
        // would throw.
        j[p.parent_pointer()].erase(p.back());
    };
}
// Adds to the end of an existing array. Child 0 has three components, so the sound source appended
// below is reported at index 3.
std::function<void(json&)> append(const std::string& ptr, json value) {
    return [=](json& j) { j[json::json_pointer(ptr)].push_back(value); };
}

// One way to spoil a document and the error it must give. The text in what goes into the trace, so
// a failure in the shared loop names its case.
struct Broken {
    const char* what;
    std::function<void(json&)> edit;
    std::string error;  // the whole error line after "content: "
};

TEST_F(ContentGuard, ABrokenMemberFailsTheLoadWithOneErrorNamingFileAndMemberPath) {
    // Without this check, a level that did not load in the first place could make the cases below
    // look as if their edits were at work.
    ASSERT_NE(loadLevel(), nullptr) << "the unbroken level loads";
    EXPECT_THAT(errors_->take(), ElementsAre());

    const std::string F = kLevelFile;
    // The paths count children and components of the shipped level, so reordering that file shifts
    // them. The message ends with the component's type when the fault lies inside a component, and
    // has no such ending for members of the object tree.
    const std::vector<Broken> cases = {
        // Game loaders reading j.value(key, ...) or a copy: the component entry is named.
        {"game component, text member given a number", set("/components/0/keyWord", 7),
         F + "/components/0/keyWord: expected text, found number (LevelScript)"},
        // Game references are read through the declared table, which names the member.
        {"game component, reference list given text", set("/components/0/goSolution", "Solution/cupBody"),
         F + "/components/0/goSolution: expected array, found text (LevelScript)"},
        {"game component, reference given a number", set("/components/0/step1", 3),
         F + "/components/0/step1: expected text, found number (LevelScript)"},
        // Engine loaders read the member itself: it is named.
        {"sorting order given text", set("/children/0/components/0/sortingOrder", "two"),
         F + "/children/0/components/0/sortingOrder: expected number, found text (SpriteRenderer)"},
        {"sprite given a number", set("/children/0/components/0/sprite", 1),
         F + "/children/0/components/0/sprite: expected text, found number (SpriteRenderer)"},
        {"outline point given text", set("/children/0/components/2/paths/1/2", "x"),
         F + "/children/0/components/2/paths/1/2: expected array, found text (PolygonCollider2D)"},
        {"outline coordinate given text", set("/children/0/components/2/paths/1/2/0", "1.5"),
         F + "/children/0/components/2/paths/1/2/0: expected number, found text (PolygonCollider2D)"},
        {"outline point of one number", set("/children/0/components/2/paths/1/2", json::array({1})),
         F + "/children/0/components/2/paths/1/2: expected a point [x, y] (PolygonCollider2D)"},
        {"radius given text", set("/children/3/children/0/components/1/radius", "big"),
         F + "/children/3/children/0/components/1/radius: expected number, found text (CircleCollider2D)"},
        {"label given a number", set("/children/8/children/0/children/0/components/1/text", 5),
         F + "/children/8/children/0/children/0/components/1/text: expected text, found number (Text)"},
        {"colour given text", set("/children/8/children/0/children/0/components/1/color", "red"),
         F + "/children/8/children/0/children/0/components/1/color: expected array, found text (Text)"},
        {"enum given a boolean", set("/children/8/components/0/renderMode", true),
         F + "/children/8/components/0/renderMode: expected text, found boolean (Canvas)"},
        {"pivot given an object", set("/children/8/children/0/components/0/pivot", json::object()),
         F + "/children/8/children/0/components/0/pivot: expected array, found object (RectTransform)"},
        {"sound clip outside the content folder",
         append("/children/0/components", {{"type", "AudioSource"}, {"clip", "../../outside"}}),
         F + "/children/0/components/3/clip: leads outside the content folder (AudioSource)"},
        // The object tree itself.
        {"position given text", set("/children/0/position", "here"),
         F + "/children/0/position: expected array, found text"},
        {"position part given text", set("/children/0/position/1", "1"),
         F + "/children/0/position/1: expected number, found text"},
        {"angle given text", set("/children/0/angle", "90"),
         F + "/children/0/angle: expected number, found text"},
        {"active given text", set("/children/3/active", "no"),
         F + "/children/3/active: expected boolean, found text"},
        {"name given a number", set("/children/0/name", 12),
         F + "/children/0/name: expected text, found number"},
        {"child given a number", set("/children/2", 5), F + "/children/2: expected object, found number"},
        {"children given an object", set("/children", json::object()),
         F + "/children: expected array, found object"},
        {"component entry given text", set("/components/0", "LevelScript"),
         F + "/components/0: expected object, found text"},
        {"enabled given text", set("/children/0/components/1/enabled", "yes"),
         F + "/children/0/components/1/enabled: expected boolean, found text"},
        {"component without a type", erase("/children/0/components/0/type"),
         F + "/children/0/components/0/type: missing required member"},
        {"component type given a number", set("/children/0/components/0/type", 4),
         F + "/children/0/components/0/type: expected text, found number"},
        {"root given an array",
         [](json& j) {
             // Replaces the whole document, which has no member path, so the message follows the
             // file's name directly.
             j = json::array({1, 2});
         },
         F + "expected object, found array"},
        {"include given a number", set("/children/4", {{"include", 3}}),
         F + "/children/4/include: expected text, found number"},
        {"include of a missing file", set("/children/4", {{"include", "Prefabs/nope"}}),
         F + "/children/4/include: cannot include 'Prefabs/nope': no such file"},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.what);
        json j = level_;
        c.edit(j);
        writeLevel(j);
        // The load must return null as a whole: the level is not built with the bad part left out.
        EXPECT_EQ(loadLevel(), nullptr);
        // Matches the full list, so a second error about the same fault would fail the case as
        // well as a wrong text.
        EXPECT_THAT(errors_->take(), ElementsAre("content: " + c.error));
    }
    // A failure is not kept: the mended file loads (in the engine that failed last).
    writeLevel(level_);
    // Called without loadLevel, so that no new engine is made. The engine that has just refused
    // this path must read the file again.
    EXPECT_NE(res().loadTemplate(kLevel), nullptr);
}

TEST_F(ContentGuard, IncludesStayInsideTheContentFolderAndNeverCycle) {
    const std::string outside = (scratch_ / "outside").string();
    // Includes the level from its second child. The level includes this file in turn, so the cycle
    // closes here and the error names /children/1/include of this file.
    writeText(content_ / "Prefabs/b.json", R"({"name": "b", "children": [{"name": "x"},
        {"include": "Prefabs/chapter1/lv1"}]})");
    writeText(content_ / "Prefabs/part.json", R"({"name": "part"})");
    // The target exists outside the content folder, so the link itself is what gets refused.
    fs::create_symlink(scratch_ / "outside.json", content_ / "Prefabs/link.json");
    // The target is not created at any point. A link may be made without one, and the error must
    // then differ from that of a link leading outside.
    fs::create_symlink(scratch_ / "later.json", content_ / "Prefabs/gone.json");
    // Stays within the folder at both ends and is used further down as a case that loads.
    fs::create_symlink(content_ / "Prefabs/part.json", content_ / "Prefabs/alias.json");
    // p0 includes p1 ... includes p17: one file more than includes may nest.
    for (int i = 0; i <= kMaxIncludeFiles + 1; ++i)
        writeText(content_ / ("Prefabs/p" + std::to_string(i) + ".json"),
                  i <= kMaxIncludeFiles ? R"({"include": "Prefabs/p)" + std::to_string(i + 1) + R"("})"
                                        : std::string(R"({"name": "last"})"));

    const std::string F = kLevelFile;
    // Each case puts its include in place of child 4, so an error found in the level itself starts
    // here. Errors found deeper name the included file instead.
    const std::string at = F + "/children/4/include: ";
    auto include = [](const std::string& target) { return set("/children/4", {{"include", target}}); };
    // The cycle messages list the files from the level to the repeat. In the deep case the level
    // includes p0 and p0 to p15 are 16 included files, so the include of p16, written in p15, is
    // the one refused.
    const std::vector<Broken> cases = {
        {"self", include(kLevel),
         at + "include cycle: Prefabs/chapter1/lv1.json -> Prefabs/chapter1/lv1.json"},
        {"A to B to A", include("Prefabs/b"),
         "Prefabs/b.json: /children/1/include: include cycle: Prefabs/chapter1/lv1.json -> Prefabs/b.json -> "
         "Prefabs/chapter1/lv1.json"},
        {"up and out", include("../outside"),
         at + "cannot include '../outside': leads outside the content folder"},
        {"up and out from a folder", include("Prefabs/../../outside"),
         at + "cannot include 'Prefabs/../../outside': leads outside the content folder"},
        {"absolute", include(outside), at + "cannot include '" + outside + "': absolute path"},
        {"through a link", include("Prefabs/link"),
         at + "cannot include 'Prefabs/link': leads outside the content folder through a link"},
        {"through a link to nowhere", include("Prefabs/gone"),
         at + "cannot include 'Prefabs/gone': a link to a missing file"},
        {"too deep", include("Prefabs/p0"),
         "Prefabs/p15.json: /include: includes nested deeper than " + std::to_string(kMaxIncludeFiles) +
             " files"},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.what);
        json j = level_;
        c.edit(j);
        writeLevel(j);
        EXPECT_EQ(loadLevel(), nullptr);
        EXPECT_THAT(errors_->take(), ElementsAre("content: " + c.error));
    }

    // What stays inside is fine, through ".." or a link.
    for (const char* target : {"Prefabs/../Prefabs/part", "Prefabs/alias"}) {
        SCOPED_TRACE(target);
        json j = level_;
        // set returns an edit, which is applied to the copy at once.
        include(target)(j);
        writeLevel(j);
        GameObject* t = loadLevel();
        ASSERT_NE(t, nullptr);
        // The included file's object stands in the level under its own name, "part".
        EXPECT_NE(t->find("part"), nullptr);
        EXPECT_THAT(errors_->take(), ElementsAre());
    }

    // A template path is held to the same rule.
    errors_->take();
    // The file behind both paths exists and is valid, so null here cannot mean that it was not
    // found.
    EXPECT_EQ(res().loadTemplate("../outside"), nullptr);
    EXPECT_EQ(res().loadTemplate(outside), nullptr);
    EXPECT_THAT(errors_->take(), ElementsAre("content: ../outside.json: leads outside the content folder",
                                             "content: " + outside + ".json: absolute path"));
}

TEST_F(ContentGuard, DeepNestingAndHugeFilesAreRefusedBeforeTheyAreBuilt) {
    // Far beyond the limits, so a reader that recursed once per level would risk running out of
    // stack before it could report anything.
    const int deep = 100000;
    // Writes the openings and then as many closings, so the text is balanced and its depth is the
    // one thing wrong with it.
    auto nest = [&](const std::string& open, const std::string& close) {
        std::string s;
        for (int i = 0; i < deep; ++i) s += open;
        for (int i = 0; i < deep; ++i) s += close;
        return s;
    };
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const std::string limit = ": nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";

    // Arrays in a component member: the sorting order sits at level 6 of the file.
    json j = level_;
    // A marker, swapped for the nested arrays once the level is text. That way the test does not
    // have to build or dump a json value 100000 levels deep.
    j["children"][0]["components"][0]["sortingOrder"] = "@";
    std::string text = j.dump();
    // Three characters go, the marker and its two quotes, so the arrays stand as the bare value.
    text.replace(text.find("\"@\""), 3, nest("[", "]"));
    writeText(content_ / (kLevel + ".json"), text);
    EXPECT_EQ(loadLevel(), nullptr);
    // Levels 1 to 5 are the root, its children, the child, its components and the component. The
    // outermost array is level 6 and has no "/0" yet, so the first one past the limit has
    // kMaxJsonDepth - 5 of them.
    EXPECT_THAT(errors_->take(),
                ElementsAre("content: " + kLevelFile + "/children/0/components/0/sortingOrder" +
                            repeat("/0", kMaxJsonDepth - 5) + limit));

    // Objects in objects: every object of the tree takes two levels (itself and its children).
    writeText(content_ / "Prefabs/deep.json", nest(R"({"children": [)", "]}"));
    EXPECT_EQ(res().loadTemplate("Prefabs/deep"), nullptr);
    // The object after k steps sits at level 2k + 1, so the first one past an even limit has k =
    // kMaxJsonDepth / 2.
    EXPECT_THAT(
        errors_->take(),
        ElementsAre("content: Prefabs/deep.json: " + repeat("/children/0", kMaxJsonDepth / 2) + limit));

    // Through includes the object tree itself is bounded: 40 levels here, 40 more included.
    auto chain = [&](int levels, const std::string& innermost) {
        // Gives a text with the wanted number of nested objects, the innermost being the one
        // passed in. With 40 levels, 39 are wrapped around it.
        std::string s;
        for (int i = 0; i < levels - 1; ++i) s += R"({"name": "n", "children": [)";
        s += innermost;
        for (int i = 0; i < levels - 1; ++i) s += "]}";
        return s;
    };
    // The innermost object is the include, so the root of inner takes its place at level 40.
    writeText(content_ / "Prefabs/outer.json", chain(40, R"({"include": "Prefabs/inner"})"));
    writeText(content_ / "Prefabs/inner.json", chain(40, R"({"name": "leaf"})"));
    EXPECT_EQ(res().loadTemplate("Prefabs/outer"), nullptr);
    // The depth carries on across the include: inner's root is at level 40 and k steps down is 40
    // + k. The first level past 64 is 65, which is k = 25, or kMaxTreeDepth - 39. Either file
    // alone would be within the limit.
    EXPECT_THAT(errors_->take(),
                ElementsAre("content: Prefabs/inner.json: " + repeat("/children/0", kMaxTreeDepth - 39) +
                            ": objects nested deeper than " + std::to_string(kMaxTreeDepth) + " levels"));
    // A tree built from memory too.
    json tree = {{"name", "leaf"}};
    // Wraps the leaf once per allowed level, so the leaf ends up one level too deep. Moving the
    // tree avoids copying it on each round.
    for (int i = 0; i < kMaxTreeDepth; ++i) tree = json{{"children", json::array({std::move(tree)})}};
    EXPECT_EQ(res().build(tree, "memory"), nullptr);
    // The 64 is spelled out here, so changing kMaxTreeDepth means changing this text too.
    EXPECT_THAT(errors_->take(), ElementsAre("content: memory: " + repeat("/children/0", kMaxTreeDepth) +
                                             ": objects nested deeper than 64 levels"));

    // Size, and what a small file may ask for.
    writeText(content_ / "Prefabs/huge.json",
              R"({"name": ")" + std::string(kMaxContentFileBytes, 'a') + R"("})");
    // The name alone has as many bytes as a file may have, and the braces and key around it push
    // the file over. The errors of this load and the next three are gathered and compared together
    // below.
    EXPECT_EQ(res().loadTemplate("Prefabs/huge"), nullptr);
    writeText(content_ / "Prefabs/many.json", R"({"pad": [)" + repeat("[],", kMaxJsonValues) + "[]]}");
    EXPECT_EQ(res().loadTemplate("Prefabs/many"), nullptr);
    // The objects are empty, so the file is small for what it asks to be built, and the limit on
    // objects has to catch it.
    writeText(content_ / "Prefabs/crowd.json",
              R"({"children": [)" + repeat("{},", static_cast<int>(kMaxTreeObjects)) + "{}]}");
    EXPECT_EQ(res().loadTemplate("Prefabs/crowd"), nullptr);
    // Includes are counted in all, not only in depth: without that, files including the next one
    // many times would multiply without a cycle.
    writeText(content_ / "Prefabs/leaf.json", "{}");
    // One include more than a load may have, all of the same tiny file. Repeating a file is no
    // cycle, so the count is what stops it.
    writeText(content_ / "Prefabs/wide.json",
              R"({"children": [)" + repeat(R"({"include": "Prefabs/leaf"},)", kMaxIncludesPerLoad) +
                  R"({"include": "Prefabs/leaf"}]})");
    EXPECT_EQ(res().loadTemplate("Prefabs/wide"), nullptr);
    // The root and the pad array are values 1 and 2, so element i is value i + 3 and the first too
    // many is at kMaxJsonValues - 2. In the crowd the root is object 1 and child i is object i +
    // 2, which puts the first too many at kMaxTreeObjects - 1. The 257th include has index 256.
    EXPECT_THAT(
        errors_->take(),
        ElementsAre("content: Prefabs/huge.json: larger than 16 MiB",
                    "content: Prefabs/many.json: /pad/" + std::to_string(kMaxJsonValues - 2) +
                        ": more than " + std::to_string(kMaxJsonValues) + " values",
                    "content: Prefabs/crowd.json: /children/" + std::to_string(kMaxTreeObjects - 1) +
                        ": more than " + std::to_string(kMaxTreeObjects) + " objects in one load",
                    "content: Prefabs/wide.json: /children/256/include: more than 256 includes in one load"));

    // Not JSON at all: the parser's message, with where it stopped.
    text = level_.dump();
    // Cut just before the value of the second child's name, so the text breaks off after the
    // colon.
    writeText(content_ / (kLevel + ".json"), text.substr(0, text.find("\"cupHandle\"")));
    EXPECT_EQ(loadLevel(), nullptr);
    auto lines = errors_->take();
    ASSERT_EQ(lines.size(), 1u);
    // Only the start is compared, because the rest of the message is the json library's own
    // wording.
    EXPECT_THAT(lines[0], ::testing::StartsWith("content: " + kLevelFile + "/children/1/name: parse error"));
}

TEST_F(ContentGuard, ABrokenAtlasIsNullWithOneError) {
    const json atlas = readJson(kRealContent / "atlases/c1_lv1.json");
    // The cases edit sprites 0 and 1, so the shipped atlas must have both.
    ASSERT_GE(atlas["sprites"].size(), 2u);
    // These paths start at the atlas file itself. An image may be given for the whole atlas or for
    // one sprite, and both places are checked against the content folder.
    const std::vector<Broken> cases = {
        {"no sprite list", erase("/sprites"), "/sprites: missing required member"},
        {"sprite list given an object", set("/sprites", json::object()),
         "/sprites: expected array, found object"},
        {"sprite given text", set("/sprites/1", "cupHandle"), "/sprites/1: expected object, found text"},
        {"sprite without a name", erase("/sprites/1/name"), "/sprites/1/name: missing required member"},
        {"rectangle of three numbers", set("/sprites/0/rect", json::array({0, 0, 5})),
         "/sprites/0/rect: expected 4 numbers [x, y, w, h]"},
        {"rectangle part given text", set("/sprites/0/rect/2", "wide"),
         "/sprites/0/rect/2: expected number, found text"},
        {"rectangle beyond any image", set("/sprites/0/rect/3", 1e30),
         "/sprites/0/rect/3: expected a pixel position from 0 to 16777216"},
        {"pivot given text", set("/sprites/0/pivot", "middle"),
         "/sprites/0/pivot: expected array, found text"},
        {"no pixels per unit", set("/pixelsPerUnit", 0), "/pixelsPerUnit: expected a positive number"},
        {"image outside the content folder", set("/sprites/0/image", "../../outside.png"),
         "/sprites/0/image: image '../../outside.png': leads outside the content folder"},
        {"image by absolute path", set("/image", "/etc/hostname"),
         "/image: image '/etc/hostname': absolute path"},
    };
    int n = 0;
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.what);
        // A failed atlas is reported once and stays failed, so each case has a name of its own.
        const std::string name = "broken" + std::to_string(n++);
        json j = atlas;
        c.edit(j);
        writeText(content_ / ("atlases/" + name + ".json"), j.dump());
        errors_->take();
        EXPECT_EQ(res().loadAtlas(name), nullptr);
        // Asks for a sprite from the atlas that has just failed. It must be null as well, and the
        // check below shows that asking again adds no second error.
        EXPECT_EQ(res().sprite(name + "/cupBody"), nullptr);
        EXPECT_THAT(errors_->take(), ElementsAre("content: atlases/" + name + ".json: " + c.error));
    }
    // The unbroken atlas, with images named up and across into the art folder.
    auto* sprites = res().loadAtlas("c1_lv1");
    ASSERT_NE(sprites, nullptr);
    // A good atlas must keep every sprite in the file, so none may be dropped quietly.
    EXPECT_EQ(sprites->size(), atlas["sprites"].size());
    SpriteRef body = res().sprite("c1_lv1/cupBody");
    ASSERT_NE(body, nullptr);
    // The expected path starts from the resolved content folder, because the temporary folder may
    // itself be reached through a link.
    EXPECT_EQ(body->imagePath, (fs::canonical(content_) / "art/c1_lv1/cupBody.png").string());
}

TEST_F(ContentGuard, ASoundRecordPointingOutsideGivesASilentClip) {
    // One record has a path leading outside; the other has a usable path but a length of the wrong
    // type.
    writeText(content_ / "Sounds/bad.json", R"({"path": "../../outside.wav", "length": 1})");
    writeText(content_ / "Sounds/odd.json", R"({"path": "ok.wav", "length": "long"})");
    errors_->take();
    EXPECT_EQ(engine_->audio().clip("bad")->path, "");
    // The bad length costs the clip its path too, although the path on its own was acceptable.
    EXPECT_EQ(engine_->audio().clip("odd")->path, "");
    // Here the name asked for leads outside, before a record is read, so the error names the clip
    // and not a file. In all three cases a clip record still comes back, so the caller can go on
    // without sound.
    EXPECT_EQ(engine_->audio().clip("../../outside")->path, "");
    EXPECT_THAT(errors_->take(),
                ElementsAre("content: Sounds/bad.json: /path: leads outside the content folder",
                            "content: Sounds/odd.json: /length: expected number, found text",
                            "content: sound clip '../../outside': leads outside the content folder"));
}

TEST_F(ContentGuard, ATreeFromMemoryFailsTheSameWay) {
    errors_->take();
    // Built without a source name, so the error says "(tree)" where a file's name would stand.
    EXPECT_EQ(res().build(json::parse(R"({"children": [{"name": 5}]})")), nullptr);
    EXPECT_THAT(errors_->take(),
                ElementsAre("content: (tree): /children/0/name: expected text, found number"));
}

// The other side of strictness: everything that ships loads, without a single error.
TEST(ShippedContent, EveryTemplateSceneAndAtlasLoadsWithoutErrors) {
    EngineConfig cfg;
    cfg.contentDir = kRealContent.string();
    Engine e(cfg);
    installGame(e);
    // Added after the engine is set up, so the errors counted come from the loads below.
    auto errors = std::make_shared<ErrorSink>();
    log::logger().sinks().push_back(errors);
    int files = 0;
    for (const char* folder : {"Scenes", "Prefabs", "atlases"}) {
        // Walks into subfolders. Files that others include are loaded here on their own as well,
        // so each one must be a valid template by itself.
        for (auto& entry : fs::recursive_directory_iterator(kRealContent / folder)) {
            if (entry.path().extension() != ".json") continue;
            // The form loadTemplate expects, such as "Prefabs/chapter1/lv1". Atlases are asked for
            // by their bare file name instead.
            std::string rel = fs::relative(entry.path(), kRealContent).replace_extension().string();
            SCOPED_TRACE(rel);
            ++files;
            // These checks do not stop the loop, so one bad file does not hide the next, and the
            // removal of the sink below is still reached.
            if (std::string(folder) == "atlases")
                EXPECT_NE(e.resources().loadAtlas(entry.path().stem().string()), nullptr);
            else
                EXPECT_NE(e.resources().loadTemplate(rel), nullptr);
        }
    }
    auto& sinks = log::logger().sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), errors), sinks.end());
    // Guards against passing on an empty or mistaken folder, where nothing would be loaded and so
    // nothing could fail.
    EXPECT_GT(files, 40);
    // A load can succeed and still log an error, so the null checks above are not enough by
    // themselves.
    EXPECT_THAT(errors->take(), ElementsAre());
}

}  // namespace
}  // namespace velmora
