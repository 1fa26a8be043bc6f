// The bundle file: what the packer writes reads back whole and the same each time; every way an
// archive can be broken or lie is refused with its reason.
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "downloads/bundle_cache.h"
#include "downloads/bundle_format.h"
#include "downloads/bundle_loader.h"
#include "platform/resources.h"
#include "server_fixture.h"

namespace velmora::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Two runs into separate folders must give identical files; a timestamp or an unstable entry order
// in the archive would break that.
TEST(BundlePacker, PacksTheTableFoldersReproduciblyAndTheReaderTakesThemBack) {
    TempDir a, b;
    packBundles(a.str(), {"chapter2"});
    packBundles(b.str(), {"chapter2"});
    const std::string fa = a.str() + "/velmora/main/chapter2", fb = b.str() + "/velmora/main/chapter2";
    ASSERT_TRUE(fs::exists(fa));
    EXPECT_EQ(readText(fa), readText(fb));  // byte for byte
    // Only the folder asked for.
    EXPECT_FALSE(fs::exists(a.str() + "/velmora/main/chapter6"));

    std::string error;
    // The second argument is the folder the caller expects. The same intact file read as chapter3
    // is refused at the end of this test, so a bundle under the wrong name does not load.
    auto c = bundle::readBundle(fa, "chapter2", error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->manifest.folder, "chapter2");
    // chapter2's rows "chapter2/lv1".."lv32" take the templates of the folder chapter1 by
    // position: assets are named by the table's rows, the cup of chapter 1 level 1 is "lv1".
    std::size_t chapter1Templates = 0;
    for (auto& e : fs::directory_iterator(std::string(VELMORA_CONTENT_DIR) + "/Prefabs/chapter1"))
        chapter1Templates += e.path().extension() == ".json";
    // Rows and templates pair up by position, so the shorter of the two lists sets the number of
    // assets.
    ASSERT_EQ(c->manifest.assets.size(), std::min<std::size_t>(chapter1Templates, 32));
    EXPECT_EQ(c->manifest.assets[0].name, "lv1");
    EXPECT_EQ(c->manifest.assets[3].name, "lv4");
    EXPECT_TRUE(c->files.count("templates/lv4.json"));
    EXPECT_TRUE(c->files.count("atlases/c1_lv1.json"));
    EXPECT_TRUE(c->files.count("art/c1_lv1/cupBody.png"));
    // The hashes are worked out again from the unpacked bytes; at() throws if the manifest lists a
    // path that was not read.
    for (const bundle::EntryInfo& e : c->manifest.entries)
        EXPECT_EQ(bundle::sha256Hex(c->files.at(e.path)), e.sha256);
    // The shared atlases ship with the game and are never packed.
    for (const auto& [path, bytes] : c->files) EXPECT_NE(path.rfind("atlases/ui", 0), 0u) << path;

    EXPECT_FALSE(bundle::readBundle(fa, "chapter3", error));
    EXPECT_NE(error.find("not 'chapter3'"), std::string::npos) << error;
}

// The first run names one folder and may touch that folder's bundle alone; the second names none
// and clears out whatever it did not pack, the half-written temporary file included.
TEST(BundlePacker, ABundleWhoseFolderHasNoLevelsAnyMoreIsRemovedAndOthersStay) {
    TempDir out;
    packBundles(out.str(), {"chapter2", "chapter3"});
    const fs::path main = fs::path(out.str()) / "velmora/main";
    // The unnamed stream closes at the end of the statement, so the file is complete on disk
    // before the packer runs.
    std::ofstream(main / "retired") << "an old bundle";
    std::ofstream(main / ".chapter4.tmp") << "a packer that died";
    ASSERT_TRUE(fs::exists(main / "chapter3"));
    const std::string chapter2 = readText(main / "chapter2");
    // chapter3 has no templates in an empty source folder; only the folder asked for is looked at.
    TempDir empty;
    // The folder exists but holds no templates. That is still a successful run, with exit code 0,
    // and its result is the removal of the old bundle.
    fs::create_directories(fs::path(empty.str()) / "chapter3");
    ASSERT_EQ(runProgram({VELMORA_BUNDLER_PATH, "--quiet", "--src", empty.str(), "--content",
                          VELMORA_CONTENT_DIR, "--out", out.str(), "--folder", "chapter3"}),
              0);
    EXPECT_FALSE(fs::exists(main / "chapter3"));
    EXPECT_TRUE(fs::exists(main / "retired")) << "not asked for";
    // A whole run keeps what it packed and drops everything else.
    ASSERT_EQ(
        runProgram({VELMORA_BUNDLER_PATH, "--quiet", "--src", std::string(VELMORA_CONTENT_DIR) + "/Prefabs",
                    "--content", VELMORA_CONTENT_DIR, "--out", out.str(), "--stand-in", "chapter2=chapter1"}),
        0);
    EXPECT_EQ(readText(main / "chapter2"), chapter2);
    EXPECT_FALSE(fs::exists(main / "retired"));
    EXPECT_FALSE(fs::exists(main / ".chapter4.tmp"));
}

// Finding nothing to pack is a success that does not even create velmora/main, but a folder asked
// for by name that does not exist must end in a non-zero exit code.
TEST(BundlePacker, AFolderWithoutTemplatesGetsNoBundle) {
    TempDir out, empty;
    ASSERT_EQ(runProgram({VELMORA_BUNDLER_PATH, "--quiet", "--src", empty.str(), "--content",
                          VELMORA_CONTENT_DIR, "--out", out.str()}),
              0);
    EXPECT_FALSE(fs::exists(out.str() + "/velmora/main"));
    EXPECT_NE(runProgram({VELMORA_BUNDLER_PATH, "--quiet", "--out", out.str(), "--folder", "nosuch"}), 0);
}

// The content tool and the packer as the build runs them: the tool writes a bundle folder's level
// under the content folder's Bundles/ (tests/tools/content/bundle-src: "chapter2/lv1" there,
// "new/chap3/Level1" shipped), and the `bundles` target's command packs it from there with its
// atlas and art; the game then finds the level in that bundle and nowhere else.
TEST(BundlePacker, PacksABundleFoldersLevelTheContentToolWroteUnderBundles) {
    // The three folders follow the pipeline: content takes the tool's output, out the packed
    // bundle, and files the art that opening the bundle writes to disk.
    TempDir content, out, files;
    ASSERT_EQ(runProgram({VELMORA_CONTENT_TOOL_PATH, "--quiet", "--jobs", "2", "--src",
                          VELMORA_BUNDLE_FIXTURE, "--out", content.str()}),
              0);
    const std::string c = content.str();
    ASSERT_TRUE(fs::exists(c + "/Bundles/chapter2/lv1.json"));
    EXPECT_FALSE(fs::exists(c + "/Prefabs/chapter2"));
    // The tool's output serves twice here: its Bundles folder supplies the templates, its root the
    // atlases and art that go with them.
    ASSERT_EQ(runProgram({VELMORA_BUNDLER_PATH, "--quiet", "--src", c + "/Bundles", "--content", c, "--out",
                          out.str()}),
              0);
    // One bundle: the shipped level's folder gets none.
    std::vector<std::string> bundles;
    for (auto& e : fs::directory_iterator(out.str() + "/velmora/main"))
        bundles.push_back(e.path().filename());
    // Directory iteration has no set order; comparing the list directly works because exactly one
    // name is expected.
    EXPECT_EQ(bundles, std::vector<std::string>{"chapter2"});

    std::string error;
    auto b = bundle::readBundle(out.str() + "/velmora/main/chapter2", "chapter2", error);
    ASSERT_TRUE(b) << error;
    ASSERT_EQ(b->manifest.assets.size(), 1u);
    EXPECT_EQ(b->manifest.assets[0].name, "lv1");
    EXPECT_EQ(b->files.at("templates/lv1.json"), readText(c + "/Bundles/chapter2/lv1.json"));
    ASSERT_EQ(b->manifest.atlases.size(), 1u);
    EXPECT_EQ(b->manifest.atlases[0].name, "c3_lv1");
    EXPECT_EQ(b->files.at("art/c3_lv1/cupBody.png"), readText(c + "/art/c3_lv1/cupBody.png"));

    // Built on the shipped content and not on the tool's output, so lv1 has to come out of the
    // opened bundle. The imagePath check then shows that its art is read from the files folder.
    Resources res(VELMORA_CONTENT_DIR);
    auto opened = OpenBundle(res, *b, files.str(), error);
    ASSERT_NE(opened, nullptr) << error;
    EXPECT_NE(opened->LoadAsset("lv1"), nullptr);
    EXPECT_EQ(opened->atlases().at("c3_lv1").at("cupBody")->imagePath,
              files.str() + "/art/c3_lv1/cupBody.png");
}

// An archive written entry by entry, to break it on purpose.
struct RawEntry {
    std::string name;
    std::string bytes;
    // A regular file unless a case says otherwise; the link case passes S_IFLNK to turn its entry
    // into a symbolic link.
    mode_t mode = S_IFREG | 0644;
};
// Returns void because the ASSERT macros leave the function with a plain return. A failure in here
// is recorded, but the caller carries on.
void writeRaw(const std::string& path, const std::vector<RawEntry>& entries) {
    int err = 0;
    // ZIP_TRUNCATE empties an existing archive first; the cases all write to the same path, and
    // entries of the previous case must not survive.
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const RawEntry& e : entries) {
        // The last argument 0 leaves the buffer with the caller. libzip reads it no earlier than
        // zip_close, so the entries have to outlive that call.
        zip_source_t* s = zip_source_buffer(z, e.bytes.data(), e.bytes.size(), 0);
        zip_int64_t i = zip_file_add(z, e.name.c_str(), s, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0) << e.name;
        // For Unix entries the file mode sits in the upper 16 bits of the attributes: the default
        // 0100644 is 0x81A4 and is stored as 0x81A40000.
        zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(e.mode) << 16);
    }
    ASSERT_EQ(zip_close(z), 0);
}
// Sizes and hashes are computed from the given files, so the manifest is truthful about them; a
// case lies by putting other bytes in the archive.
std::string manifestFor(const std::map<std::string, std::string>& files,
                        const std::string& folder = "chapter2", int format = 1) {
    json m{{"format", format}, {"folder", folder}, {"atlases", json::array()}};
    // The asset points at templates/lv1.json whatever files are passed. The "asset elsewhere" case
    // relies on this by packing only templates/lv2.json.
    m["assets"] = json::array({{{"name", "lv1"}, {"entry", "templates/lv1.json"}}});
    json entries = json::array();
    for (const auto& [p, b] : files)
        entries.push_back({{"path", p}, {"size", b.size()}, {"sha256", bundle::sha256Hex(b)}});
    m["entries"] = entries;
    return m.dump();
}

TEST(BundleReader, RefusesEveryBrokenOrLyingArchiveWithItsReason) {
    const std::string tmpl = R"({"name": "lv1"})";
    const std::map<std::string, std::string> good = {{"templates/lv1.json", tmpl}};
    const std::string m = manifestFor(good);
    struct Case {
        const char* what;
        std::vector<RawEntry> entries;
        const char* reason;
    };
    // Each broken row departs from the good one in a way that reaches one particular check. In
    // "checksum" the text lv2 has the same 15 bytes as lv1, so the size still agrees and the hash
    // alone gives it away; "size" adds a space, making 16 against the 15 in the manifest.
    const std::vector<Case> cases = {
        {"a good one", {{"manifest.json", m}, {"templates/lv1.json", tmpl}}, ""},
        {"checksum",
         {{"manifest.json", m}, {"templates/lv1.json", R"({"name": "lv2"})"}},
         "checksum mismatch"},
        {"size", {{"manifest.json", m}, {"templates/lv1.json", tmpl + " "}}, "manifest says"},
        {"unlisted",
         {{"manifest.json", m}, {"templates/lv1.json", tmpl}, {"extra.png", "x"}},
         "not in the manifest"},
        {"missing",
         {{"manifest.json", manifestFor({{"templates/lv1.json", tmpl}, {"art/a.png", "x"}})},
          {"templates/lv1.json", tmpl}},
         "is missing"},
        {"dot-dot",
         {{"manifest.json", m}, {"templates/lv1.json", tmpl}, {"../evil.json", "x"}},
         "not allowed"},
        {"absolute", {{"manifest.json", m}, {"templates/lv1.json", tmpl}, {"/etc/evil", "x"}}, "not allowed"},
        {"link",
         {{"manifest.json", m}, {"templates/lv1.json", "/etc/passwd", S_IFLNK | 0777}},
         "not a regular file"},
        {"no manifest", {{"templates/lv1.json", tmpl}}, "no manifest"},
        {"not JSON", {{"manifest.json", "{nope"}, {"templates/lv1.json", tmpl}}, "not a JSON object"},
        {"format",
         {{"manifest.json", manifestFor(good, "chapter2", 2)}, {"templates/lv1.json", tmpl}},
         "format 2"},
        {"asset elsewhere",
         {{"manifest.json", manifestFor({{"templates/lv2.json", tmpl}})}, {"templates/lv2.json", tmpl}},
         "not in the bundle"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.str() + "/b.zip";
        writeRaw(path, c.entries);
        std::string error;
        auto contents = bundle::readBundle(path, "chapter2", error);
        // An empty reason marks the row that must be accepted. It proves that the helpers write
        // valid archives, so the other rows are refused for their flaw and not for the way they
        // were written.
        if (std::string(c.reason).empty()) {
            EXPECT_TRUE(contents) << error;
        } else {
            EXPECT_FALSE(contents);
            // The text also fixes which check reports first: "../evil.json" is not in the manifest
            // either, yet the error must be about its name, and the link must be refused for its
            // type although its size is wrong too.
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        }
    }
}

TEST(BundleReader, ATruncatedOrGarbledFileIsNoBundle) {
    TempDir dir;
    packBundles(dir.str(), {"chapter2"});
    const std::string full = readText(dir.str() + "/velmora/main/chapter2");
    const std::string path = dir.str() + "/broken";
    // A zip keeps its directory at the end, so even a file short of just its last byte has lost
    // part of the closing record.
    for (std::size_t keep : {std::size_t{0}, std::size_t{100}, full.size() / 2, full.size() - 1}) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(full.data(), static_cast<std::streamsize>(keep));
        std::string error;
        EXPECT_FALSE(bundle::readBundle(path, "chapter2", error)) << keep;
        EXPECT_FALSE(error.empty());
    }
    // One byte changed inside the compressed data of the first image.
    std::string flipped = full;
    const auto at = flipped.find("art/c1_lv1/cupBody.png");
    ASSERT_NE(at, std::string::npos);
    // XOR with a non-zero value is certain to change the byte, while the length and the offsets in
    // the directory stay right. The damage therefore shows only when the entry's content is
    // checked.
    flipped[at + 200] = static_cast<char>(flipped[at + 200] ^ 0x55);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(flipped.data(), static_cast<std::streamsize>(flipped.size()));
    std::string error;
    EXPECT_FALSE(bundle::readBundle(path, "chapter2", error));
    EXPECT_FALSE(error.empty());
}

TEST(BundleCache, LeftoversOfADeadTransferAreClearedAndNeverAnEntry) {
    TempDir dir;
    const std::string url = "http://127.0.0.1:1/velmora/main/chapter2";
    {
        // The first cache lives in its own block, so it is gone before a second one opens the same
        // folder, as after a restart.
        BundleCache c(dir.str());
        // The leftover carries the entry's own path plus a suffix, so has() must look for the
        // exact name and not for anything that begins with it.
        std::ofstream(c.entryPath(url, 1) + ".part-999-0") << "half a bundle";
        EXPECT_FALSE(c.has(url, 1));
    }
    BundleCache again(dir.str());
    EXPECT_TRUE(again.ready());
    // Opening the cache does the clearing: no other call comes between the constructor and this
    // check.
    EXPECT_TRUE(fs::is_empty(dir.str()));
    // Address and version both key an entry.
    EXPECT_NE(again.entryPath(url, 1), again.entryPath(url, 2));
    EXPECT_NE(again.entryPath(url, 1), again.entryPath(url + "x", 1));
}

}  // namespace
}  // namespace velmora::test
