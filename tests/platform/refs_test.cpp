// Reference tables: one declaration per component type drives loading, Instantiate and the
// scene dump.
#include <array>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/refs.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "support/ref_checks.h"

namespace velmora {
namespace {

using nlohmann::json;

// Every kind of declared reference, plus one raw pointer still remapped the old way.
class Rack : public ComponentOf<Rack> {
public:
    static constexpr const char* kTypeName = "Rack";
    struct Shelf {
        std::string label;
        ObjectHandle item;
    };
    ObjectHandle one;
    std::vector<ObjectHandle> many;
    // An entry names an object in the file but holds that object's Rack, so it stays null when the
    // object has none.
    std::array<Ref<Rack>, 2> pair;
    std::vector<Shelf> shelves;
    // Not declared in references(), so two other places must look after it: the loader, which
    // resolves the name, and remap(), which swaps the pointer in a copy.
    GameObject* legacy = nullptr;

    // The names here are the member names in the file and in error paths. A shelf's label is no
    // reference, so it is left to the loader.
    void references(RefTable& t) override {
        t.ref("one", one);
        t.ref("many", many);
        t.ref("pair", pair);
        // Runs once per shelf. The list is sized from the file's array before the loader runs,
        // which the loader's indexing relies on.
        t.each("shelves", shelves, [](RefTable& t, Shelf& s) { t.ref("item", s.item); });
    }
    void remap(const Remapper& r) override { r(legacy); }
};

void addRack(Engine& e) {
    // The loader runs for Rack entries only, which is what makes the static_cast valid.
    e.resources().registry().add<Rack>([](Component& c, const json& j, LoadContext& ctx) {
        auto& r = static_cast<Rack&>(c);
        // Plain values only: the shelves are already there, one per object of the array.
        std::size_t i = 0;
        // A Rack without shelves, like the one on b, gets an empty array and skips the loop. The
        // index is checked by at(), which throws if the file's objects outnumber the shelves.
        for (auto& sj : j.value("shelves", json::array()))
            if (sj.is_object()) r.shelves.at(i++).label = sj.value("label", std::string());
        if (j.contains("legacy")) r.legacy = ctx.object(j["legacy"]);
    });
}

// Names are paths from the root, so c is reached as b/c. The many list mixes a direct child, a
// deeper one, a name that matches nothing and an explicit null. Only the root and b carry a Rack.
const json kRackTree = json::parse(R"({
    "name": "root",
    "components": [{"type": "Rack", "one": "a", "many": ["a", "b/c", "nowhere", null], "pair": ["b", "a"],
                    "shelves": [{"label": "first", "item": "b/c"}, {"label": "second"}], "legacy": "b/c"}],
    "children": [{"name": "a"}, {"name": "b", "components": [{"type": "Rack"}], "children": [{"name": "c"}]}]
})");

class RefsTest : public ::testing::Test {
protected:
    // The engine member is initialized before this body runs although it is declared below, so its
    // registry is ready. Rack must be known before a test builds the tree.
    RefsTest() { addRack(e); }
    // The lambda fills in the config inside the member initializer. The content directory is
    // needed by the tests that name sprites and clips.
    Engine e{[] {
        EngineConfig c;
        c.contentDir = VELMORA_CONTENT_DIR;
        return c;
    }()};
};

TEST_F(RefsTest, LoadingResolvesEveryKindOfDeclaredReference) {
    auto tree = e.resources().build(kRackTree);
    GameObject* a = tree->find("a");
    GameObject* b = tree->find("b");
    GameObject* c = tree->find("b/c");
    auto* rack = tree->getComponent<Rack>();
    EXPECT_EQ(rack->one, a);
    // Entries that resolve to nothing keep their place, so positions in the list still match the
    // file.
    ASSERT_EQ(rack->many.size(), 4u);
    EXPECT_EQ(rack->many[0], a);
    EXPECT_EQ(rack->many[1], c);
    EXPECT_EQ(rack->many[2], nullptr);  // no such object (and a warning)
    EXPECT_EQ(rack->many[3], nullptr);
    EXPECT_EQ(rack->pair[0], b->getComponent<Rack>());
    EXPECT_EQ(rack->pair[1], nullptr);    // a carries no Rack
    ASSERT_EQ(rack->shelves.size(), 2u);
    EXPECT_EQ(rack->shelves[0].label, "first");
    EXPECT_EQ(rack->shelves[0].item, c);
    EXPECT_EQ(rack->shelves[1].label, "second");
    EXPECT_EQ(rack->shelves[1].item, nullptr);
    EXPECT_EQ(rack->legacy, c);
    // Fields the file leaves out keep their values.
    auto* inner = b->getComponent<Rack>();
    EXPECT_TRUE(inner->many.empty());
    EXPECT_EQ(inner->one, nullptr);
}

// A list of references or of items holding references that is not what it should be fails the
// load, naming the member: skipping the bad entry would pair the rest with the wrong items.
TEST_F(RefsTest, AReferenceListOfTheWrongShapeFailsTheLoad) {
    struct Case {
        const char* member;
        json value;
        const char* path;
    };
    // The expected path ends where the fault is: 7 is the second shelf, hence shelves/1, while a
    // value that is no array at all is reported under the member itself.
    for (const Case& k : {Case{"shelves", json::parse(R"([{"label": "first"}, 7])"), "/components/0/shelves/1"},
                          Case{"shelves", json("a"), "/components/0/shelves"},
                          Case{"many", json(3), "/components/0/many"}}) {
        SCOPED_TRACE(k.member);
        // A fresh copy each time, so only one member is wrong in each load.
        json tree = kRackTree;
        tree["components"][0][k.member] = k.value;
        // Lines from the previous case would otherwise satisfy the search, as two cases share the
        // start of their path.
        log::clear();
        EXPECT_EQ(e.resources().build(tree), nullptr);
        bool named = false;
        for (const auto& line : log::lines()) named = named || line.find(k.path) != std::string::npos;
        EXPECT_TRUE(named) << "no error naming " << k.path;
    }
}

TEST_F(RefsTest, InstantiatePointsInnerReferencesAtTheCopyAndKeepsTheRest) {
    GameObject* outside = e.scene().create("outside");
    auto tmpl = e.resources().build(kRackTree);
    auto* rack = tmpl->getComponent<Rack>();
    // This slot and the next loaded as null, so they can be pointed at things outside the template
    // without losing a case.
    rack->many[2] = outside;
    {
        // The handle is set while the object lives and goes stale afterwards. The copy must then
        // read null, not a dead address.
        GameObject* gone = e.scene().create("gone");
        rack->many[3] = gone;
        e.scene().destroy(gone);
    }
    GameObject* copy = e.scene().instantiate(*tmpl);
    auto* cr = copy->getComponent<Rack>();
    EXPECT_EQ(cr->one, copy->find("a"));
    EXPECT_EQ(cr->many[0], copy->find("a"));
    EXPECT_EQ(cr->many[1], copy->find("b/c"));
    EXPECT_EQ(cr->many[2], outside);
    EXPECT_EQ(cr->many[3], nullptr);
    EXPECT_EQ(cr->pair[0], copy->find("b")->getComponent<Rack>());
    EXPECT_EQ(cr->shelves[0].item, copy->find("b/c"));
    EXPECT_EQ(cr->shelves[0].label, "first");
    EXPECT_EQ(cr->legacy, copy->find("b/c"));  // through remap()
    // The template is untouched.
    EXPECT_EQ(rack->one, tmpl->find("a"));
}

TEST_F(RefsTest, EveryRegisteredTypeWithReferencesCopiesIntoItsOwnTree) {
    ComponentRegistry& registry = e.resources().registry();
    std::set<std::string> withObjectRefs;
    for (const std::string& type : registry.types()) {
        // A throwaway instance is enough to ask whether the type declares references; types
        // without them have nothing to copy.
        if (!hasReferences(*registry.make(type))) continue;
        if (test::checkCopiesPointInside(e, type) > 0) withObjectRefs.insert(type);
    }
    // Without this list the loop could pass while checking nothing, since a type that stops
    // declaring its references is skipped silently.
    for (const char* type :
         {"Button", "EventTrigger", "PageIndicator", "Rack", "ScrollView", "TweenAnimation"})
        EXPECT_TRUE(withObjectRefs.count(type)) << type << " was not covered";
}

TEST_F(RefsTest, TheDumpNamesReferencesByPathAndAssetsByName) {
    // The first onClick entry has no target and is expected in the dump as Panel: a missing target
    // means the button's own object.
    GameObject* root = e.scene().adopt(e.resources().build(json::parse(R"({
        "name": "Panel",
        "components": [{"type": "Button", "onClick": [{"method": "SetActive", "arg": false},
                                                       {"target": "Close", "method": "SetActive"}]},
                       {"type": "SpriteRenderer", "sprite": "c1_lv1/cupBody"},
                       {"type": "AudioSource", "clip": "drop", "playOnAwake": false}],
        "children": [{"name": "Close"},
                     {"name": "Dots", "components": [{"type": "PageIndicator", "dots": ["Close", "Gone"]}]},
                     {"name": "Gone"}]
    })")));
    // Destroyed after the load, so the second dot was resolved first and then lost its object. The
    // dump must keep its place as null.
    e.scene().destroy(root->find("Gone"));
    auto refsOf = [&](GameObject* o, std::size_t i) { return referencesJson(*o->components()[i]); };
    EXPECT_EQ(refsOf(root, 0),
              json::parse(R"({"onClick": [{"target": "Panel"}, {"target": "Panel/Close"}]})"));
    EXPECT_EQ(refsOf(root, 1), json::parse(R"({"sprite": "c1_lv1/cupBody"})"));
    EXPECT_EQ(refsOf(root, 2), json::parse(R"({"clip": "drop"})"));
    // An unset single reference is written as null too, not left out.
    EXPECT_EQ(refsOf(root->find("Dots"), 0),
              json::parse(R"({"scrollView": null, "dots": ["Panel/Close", null]})"));
    EXPECT_FALSE(hasReferences(*e.resources().registry().make("Canvas")));
    EXPECT_EQ(referencesJson(*e.resources().registry().make("Canvas")), json::object());
}

TEST_F(RefsTest, ALoaderSeesItsSpriteAlreadyResolved) {
    // Image's nativeSize reads the sprite: references are read before the plain values.
    GameObject* o = e.scene().adopt(e.resources().build(json::parse(R"({"name": "Pic", "components": [
        {"type": "RectTransform"}, {"type": "Image", "sprite": "c1_lv1/cupBody", "nativeSize": true}]})")));
    // The file gives no size, so these numbers can only come from the sprite.
    EXPECT_EQ(o->getComponent<RectTransform>()->sizeDelta, (Vec2{366, 354}));
}

}  // namespace
}  // namespace velmora
