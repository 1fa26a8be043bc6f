// The game's reference tables: every component type the composition root registers declares its
// references once (references()), and copies and content loading go through that declaration.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/game.h"
#include "platform/engine.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "support/ref_checks.h"

namespace velmora::test {
namespace {

using nlohmann::json;

EngineConfig contentConfig() {
    EngineConfig c;
    c.contentDir = VELMORA_CONTENT_DIR;
    return c;
}

TEST(GameReferences, EveryRegisteredTypeWithReferencesCopiesIntoItsOwnTree) {
    Engine e(contentConfig());
    installGame(e);
    ComponentRegistry& registry = e.resources().registry();
    std::set<std::string> covered;
    for (const std::string& type : registry.types()) {
        if (!hasReferences(*registry.make(type))) continue;
        // An inactive template: the copies do not wake (a game component woken outside the main
        // scene has no controller to find); their references are copied all the same.
        if (checkCopiesPointInside(e, type, /*active=*/false) > 0) covered.insert(type);
    }
    for (const char* type : {"AnimationScript", "Bridge", "ButtonLevel", "ButtonScript", "ChapterScreen", "ChapterScrollView", "ChapterScript", "ExtendPack",
                             "EffectScrip", "GameInit", "GhostEffect", "LevelFlow", "LevelScreen",
                             "LevelScript", "LightEffectPack", "MainCameraScript", "PlayManagerScript",
                             "ProgessBar", "SettingEffect2", "SwipeManager", "UIManager", "WindEffectScript"})
        EXPECT_TRUE(covered.count(type)) << type << " was not covered";
}

// Walks a content file beside the tree built from it and checks each game component's fields:
// a field the file names that the type declares as a reference resolves to something, and no
// other field of a game component names an object of the file.
class ContentWalk {
public:
    ContentWalk(Resources& res, std::set<std::string> gameTypes)
        : res_(res), gameTypes_(std::move(gameTypes)) {}
    int checked = 0;

    void file(const std::string& resourcePath) {
        const GameObject* tree = res_.loadTemplate(resourcePath);
        ASSERT_NE(tree, nullptr) << resourcePath;
        node(read(resourcePath), *tree, nullptr, resourcePath);
    }

private:
    json read(const std::string& resourcePath) {
        std::ifstream in(res_.path(resourcePath + ".json"));
        return json::parse(in);
    }
    // As the loader builds it: an include is its file with the members beside "include" over it,
    // and its references resolve from the included root.
    void node(const json& src, const GameObject& obj, const GameObject* fileRoot, const std::string& where) {
        json merged;
        const json* j = &src;
        if (auto inc = src.find("include"); inc != src.end() && inc->is_string()) {
            merged = read(inc->get<std::string>());
            for (auto it = src.begin(); it != src.end(); ++it)
                if (it.key() != "include") merged[it.key()] = it.value();
            j = &merged;
            fileRoot = nullptr;
        }
        if (!fileRoot) fileRoot = &obj;
        const std::string here = where + ":" + obj.path();
        std::size_t ci = 0;
        for (const json& cj : j->value("components", json::array())) {
            const std::string type = cj.value("type", std::string());
            if (!res_.registry().has(type)) continue;  // skipped by the loader too
            ASSERT_LT(ci, obj.components().size()) << here;
            Component& c = *obj.components()[ci++];
            ASSERT_EQ(c.typeName(), type) << here;
            if (gameTypes_.count(type)) component(cj, c, *fileRoot, here + " " + type);
        }
        std::size_t k = 0;
        for (const json& ch : j->value("children", json::array())) {
            ASSERT_LT(k, obj.childCount()) << here;
            node(ch, *obj.child(k++), fileRoot, where);
        }
    }
    void component(const json& cj, Component& c, const GameObject& root, const std::string& where) {
        const json refs = referencesJson(c);
        for (auto it = cj.begin(); it != cj.end(); ++it) {
            if (it.key() == "type" || it.key() == "enabled") continue;
            const std::string field = where + "." + it.key();
            if (auto d = refs.find(it.key()); d != refs.end()) {
                resolved(it.value(), *d, field);
            } else {
                EXPECT_FALSE(namesObject(it.value(), root))
                    << field << " names an object but is not declared";
            }
        }
    }
    // v is what the file gives, d what the dump shows for it.
    void resolved(const json& v, const json& d, const std::string& field) {
        if (v.is_string()) {
            ++checked;
            EXPECT_FALSE(d.is_null()) << field << " = " << v << " resolves to nothing";
        } else if (v.is_array() && d.is_array()) {
            std::size_t di = 0;
            for (const json& item : v) {
                if (di >= d.size()) break;
                if (item.is_object() && d[di].is_object()) {  // an each list: one item per object
                    for (auto it = item.begin(); it != item.end(); ++it)
                        if (d[di].contains(it.key()))
                            resolved(it.value(), d[di][it.key()], field + "." + it.key());
                    ++di;
                } else if (!item.is_object()) {  // a list of paths, entry by entry
                    resolved(item, d[di++], field);
                }
            }
        }
    }
    static bool namesObject(const json& v, const GameObject& root) {
        if (v.is_string()) {
            const std::string& s = v.get_ref<const std::string&>();
            return !s.empty() && (s == "." || root.find(s));
        }
        if (v.is_array())
            for (const json& item : v)
                if (namesObject(item, root)) return true;
        return false;
    }

    Resources& res_;
    std::set<std::string> gameTypes_;
};

TEST(GameReferences, ContentNamesOnlyDeclaredReferencesAndEachResolves) {
    std::set<std::string> engineTypes;
    {
        Engine bare(contentConfig());
        for (const std::string& t : bare.resources().registry().types()) engineTypes.insert(t);
    }
    Engine e(contentConfig());
    installGame(e);
    std::set<std::string> gameTypes;
    for (const std::string& t : e.resources().registry().types())
        if (!engineTypes.count(t)) gameTypes.insert(t);
    ASSERT_TRUE(gameTypes.count("PlayManagerScript"));

    ContentWalk walk(e.resources(), gameTypes);
    const std::filesystem::path content = VELMORA_CONTENT_DIR;
    int files = 0;
    for (const char* folder : {"Scenes", "Prefabs"}) {
        for (const auto& f : std::filesystem::recursive_directory_iterator(content / folder)) {
            if (f.path().extension() != ".json") continue;
            std::filesystem::path rel = std::filesystem::relative(f.path(), content);
            walk.file(rel.replace_extension().generic_string());
            ++files;
        }
    }
    EXPECT_GT(files, 20);
    // The main scene alone names well over a hundred (controller, flow, panel queue, screens).
    EXPECT_GT(walk.checked, 100);
}

}  // namespace
}  // namespace velmora::test
