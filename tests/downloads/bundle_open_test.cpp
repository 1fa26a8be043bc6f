// Opening a checked bundle: names the cache and the server accept, images written out only
// from the bundle's own entries, and an atlas that names anything else refused.
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "downloads/bundle_cache.h"
#include "downloads/bundle_format.h"
#include "downloads/bundle_loader.h"
#include "platform/resources.h"
#include "support/game_fixture.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Checks the way from a bundle file to an opened bundle: which names pass, where a cache without a
// data directory lives, and which images an atlas may use. The helper open() packs a tiny bundle,
// reads it back and passes the contents to OpenBundle with the caller's image directory, so the
// last test can inspect both the result and the disk.
TEST(BundleNames, OnlyPlainRelativePartsPass) {
    for (const char* ok :
         {"a", "z", "A", "Z", "0", "9", "lv1", "chap1/Level2", "art/c1_lv1/cup-body.png", "_x"})
        EXPECT_TRUE(bundle::safeEntryName(ok)) << ok;
    // "{", "[", "`" and "@" are the ASCII neighbours of z, Z, a and A, so a range check that is
    // off by one fails here.
    for (const char* bad : {"", "/a", "a/", "a//b", "..", "a/../b", ".", "a/./b", "a\\b", "a b", "a:b", "{",
                            "[", "`", "@", "~"})
        EXPECT_FALSE(bundle::safeEntryName(bad)) << bad;
    // The letter itself is accepted above, so only the length can refuse this name.
    EXPECT_FALSE(bundle::safeEntryName(std::string(256, 'a')));
    EXPECT_TRUE(bundle::safeFolderName("chapter2"));
    // Folder names are stricter than entry names: one part only, and no dot.
    for (const char* bad : {"", "a/b", "a.b", "..", "a b"}) EXPECT_FALSE(bundle::safeFolderName(bad)) << bad;
}

TEST(BundleCache, ACacheWithoutADataDirectoryLeavesNothingBehind) {
    // Declared outside the block so the path can still be checked after the cache is destroyed.
    std::string dir;
    {
        BundleCache c("");
        dir = c.dir();
        EXPECT_TRUE(c.ready());
        EXPECT_TRUE(fs::is_directory(dir));
    }
    EXPECT_FALSE(fs::exists(dir));
}

// A refused bundle is null with the reason in error; a failed read leaves both empty.
struct Opened {
    std::shared_ptr<AssetBundle> bundle;
    std::string error;
};
// A bundle of one template and one atlas naming `image`, written and read back, then opened.
Opened open(const std::string& image, const std::string& filesDir) {
    TempDir dir;
    const std::string atlas = json{{"sprites", json::array({{{"name", "cup"}, {"image", image}}})}}.dump();
    std::map<std::string, std::string> files = {
        {"templates/lv1.json", R"({"name": "lv1"})"}, {"atlases/a1.json", atlas}, {"art/a1/cup.png", "png"}};
    bundle::Manifest m;
    m.folder = "chapter2";
    m.assets = {{"lv1", "templates/lv1.json"}};
    m.atlases = {{"a1", "atlases/a1.json"}};
    const std::string path = dir.str() + "/b";
    EXPECT_EQ(bundle::writeBundle(path, m, files), "");
    std::string error;
    auto contents = bundle::readBundle(path, "chapter2", error);
    EXPECT_TRUE(contents) << error;
    Resources res(VELMORA_CONTENT_DIR);
    Opened o;
    if (contents) o.bundle = OpenBundle(res, *contents, filesDir, o.error);
    return o;
}

TEST(BundleOpen, AtlasImagesComeFromTheBundlesOwnArtAndNothingElse) {
    TempDir files;
    Opened good = open("../art/a1/cup.png", files.str());
    ASSERT_NE(good.bundle, nullptr) << good.error;
    // The name is resolved from the atlas's own folder: atlases/ plus ../art/a1/cup.png gives
    // art/a1/cup.png.
    EXPECT_EQ(good.bundle->atlases().at("a1").at("cup")->imagePath, files.str() + "/art/a1/cup.png");
    // Only images are written out: templates and atlases stay in memory.
    EXPECT_TRUE(fs::exists(files.str() + "/art/a1/cup.png"));
    EXPECT_FALSE(fs::exists(files.str() + "/templates"));
    EXPECT_FALSE(fs::exists(files.str() + "/atlases"));
    // In order: an absent entry, a real entry that is no art, the atlas itself, and two paths
    // outside the bundle.
    for (const char* bad :
         {"../art/a1/none.png", "../templates/lv1.json", "a1.json", "../../../etc/passwd", "/etc/passwd"}) {
        TempDir other;
        Opened o = open(bad, other.str());
        EXPECT_EQ(o.bundle, nullptr) << bad;
        EXPECT_NE(o.error.find("atlas 'a1'"), std::string::npos) << bad << ": " << o.error;
    }
}

}  // namespace
}  // namespace velmora::test
