// Scene objects, the component lifecycle, the frame order and content loading.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <new>

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/resources.h"
#include "platform/routine.h"
#include "platform/singleton.h"
#include "platform/tween.h"

namespace velmora {
namespace {

// Probe and Stepper callbacks append here. It is null outside an ObjectTest, so the plain TEST
// cases can use Probe without a log.
std::vector<std::string>* gLog = nullptr;

// Logs its lifecycle callbacks as "tag:callback" and holds one reference to an object and one to a
// component, so that copying can be checked for both kinds.
class Probe : public ComponentOf<Probe> {
public:
    static constexpr const char* kTypeName = "Probe";
    std::string tag;
    GameObject* ref = nullptr;
    Probe* peer = nullptr;
    // Reads the tag at the time of the call: a callback that runs before the test sets the tag is
    // logged with nothing before the colon.
    void say(const std::string& what) {
        if (gLog) gLog->push_back(tag + ":" + what);
    }
    void Awake() override { say("Awake"); }
    void OnEnable() override { say("OnEnable"); }
    void OnDisable() override { say("OnDisable"); }
    void Start() override { say("Start"); }
    void Update() override { say("Update"); }
    void OnDestroy() override { say("OnDestroy"); }
    // Hands both references to the remapper, which redirects those that point into the copied
    // tree. A reference field added to Probe must be passed here too, or it is not redirected in
    // copies.
    void remap(const Remapper& r) override {
        r(ref);
        r(peer);
    }
};

// Claims the static pointer in Awake and gives it up in OnDestroy. The pointer outlives the
// engine, so a test that adds a Solo has to destroy it and run a frame before it ends.
class Solo : public ComponentOf<Solo> {
public:
    static constexpr const char* kTypeName = "Solo";
    static Solo* instance;
    void Awake() override { claimInstance(this); }
    void OnDestroy() override { releaseInstance(this); }
};
Solo* Solo::instance = nullptr;

class Stepper : public ComponentOf<Stepper> {
public:
    static constexpr const char* kTypeName = "Stepper";
    // Uses gLog without a null check, so a Stepper may be updated only while an ObjectTest is
    // running.
    void Update() override { gLog->push_back("update"); }
};

// SetUp runs after the engine is built and TearDown before it is destroyed, so callbacks fired
// while the engine goes down find a null gLog and write nothing.
class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override { gLog = &log; }
    void TearDown() override { gLog = nullptr; }
    std::vector<std::string> log;
    Engine e{EngineConfig{}};
};

TEST_F(ObjectTest, LifecycleOrder) {
    GameObject* o = e.scene().create("o");
    // The object is active in a scene, so Awake and OnEnable run inside addComponent, before it
    // returns. Start waits for the first frame.
    auto* p = o->addComponent<Probe>();
    p->tag = "p";
    EXPECT_EQ(log, (std::vector<std::string>{":Awake", ":OnEnable"}));  // tag set after Awake
    log.clear();
    e.frame();
    e.frame();
    EXPECT_EQ(log, (std::vector<std::string>{"p:Start", "p:Update", "p:Update"}));
    log.clear();
    // Turning the object off logs OnDisable at once, and the frame that follows adds nothing.
    // Turning it on again logs OnEnable and then Update, with no second Awake or Start.
    o->setActive(false);
    e.frame();
    o->setActive(true);
    e.frame();
    ObjectHandle h = o;
    // The destroy call logs OnDisable and empties the handle, but OnDestroy waits for the next
    // frame. The raw pointer must not be used after that frame.
    e.scene().destroy(o);
    EXPECT_FALSE(h);
    EXPECT_EQ(log, (std::vector<std::string>{"p:OnDisable", "p:OnEnable", "p:Update", "p:OnDisable"}));
    log.clear();
    e.frame();  // freed at the end of the frame
    EXPECT_EQ(log, (std::vector<std::string>{"p:OnDestroy"}));
}

TEST_F(ObjectTest, InactiveObjectsAwakeWhenFirstActivated) {
    GameObject* parent = e.scene().create("parent");
    parent->setActive(false);
    GameObject* child = parent->addChild("child");
    // The child's own flag is still on, but its parent is off, so Awake is held back. That leaves
    // time to set the tag, and the later entry reads "c:Awake" instead of ":Awake".
    child->addComponent<Probe>()->tag = "c";
    EXPECT_TRUE(log.empty());
    parent->setActive(true);
    EXPECT_EQ(log, (std::vector<std::string>{"c:Awake", "c:OnEnable"}));
    EXPECT_TRUE(child->activeInHierarchy());
}

TEST_F(ObjectTest, FrameRunsUpdatesThenRoutinesThenTweens) {
    GameObject* o = e.scene().create("o");
    auto* s = o->addComponent<Stepper>();
    // The lambda captures nothing, so the suspended coroutine does not depend on the lambda
    // object. It reaches the log through the global.
    auto body = [](Component*) -> Routine {
        for (;;) {
            co_await NextFrame();
            gLog->push_back("routine");
        }
    };
    e.routines().start(s, body(s));
    // The tween's getter and setter hold v by reference, so no frame may run the tween once v has
    // gone out of scope.
    float v = 0;
    e.tweens().to([&] { return v; }, [&](float x) {
        v = x;
        gLog->push_back("tween");
    }, 1.0f, 10.0f).setTarget(o);
    // A first frame gets Start and the routine's first step out of the way. Its entries are
    // dropped, and the next frame shows the settled order.
    e.frame();
    log.clear();
    e.frame();
    EXPECT_EQ(log, (std::vector<std::string>{"update", "routine", "tween"}));
}

TEST_F(ObjectTest, TransformsComposeThroughTheHierarchy) {
    GameObject* parent = e.scene().create("parent");
    parent->setPosition({2, 1, 0});
    parent->setAngle(90);
    parent->setLocalScale({2, 2, 1});
    GameObject* child = parent->addChild("child");
    child->setLocalPosition({1, 0, 0});
    child->setLocalAngle(300);
    // Scale comes first, then turn, then shift: (1, 0) doubled is (2, 0), turned by 90 degrees (0,
    // 2), and moved by (2, 1) it lands on (2, 3).
    EXPECT_NEAR(child->position().x, 2.0f, 1e-5f);
    EXPECT_NEAR(child->position().y, 3.0f, 1e-5f);
    EXPECT_FLOAT_EQ(child->angle(), 30.0f);  // (90 + 300) mod 360
    child->setPosition({0, 0, 0});
    // The same steps undone: (0, 0) minus (2, 1) is (-2, -1), turned back by 90 degrees (-1, 2),
    // and halved (-0.5, 1).
    EXPECT_NEAR(child->localPosition().x, -0.5f, 1e-5f);
    EXPECT_NEAR(child->localPosition().y, 1.0f, 1e-5f);
    child->setParent(nullptr);  // world transform kept
    EXPECT_NEAR(child->position().x, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(child->angle(), 30.0f);
    // No scale was set on the child itself; the 2 came from its parent and has to be carried over
    // when it is detached.
    EXPECT_FLOAT_EQ(child->lossyScale().x, 2.0f);
}

TEST_F(ObjectTest, InstantiateCopiesTheTreeAndRemapsInnerReferences) {
    GameObject* outside = e.scene().create("outside");
    auto tmpl = std::make_unique<GameObject>("tmpl");
    GameObject* inner = tmpl->addChild("inner");
    inner->setTag("Moveable");
    auto* p = tmpl->addComponent<Probe>();
    auto* q = inner->addComponent<Probe>();
    // Two references stay inside the tree, one to an object and one to a component, and the third
    // leads out of it. Copying must redirect the first two and leave the third alone.
    p->ref = inner;
    p->peer = q;
    q->ref = outside;
    EXPECT_TRUE(log.empty());  // templates get no lifecycle
    GameObject* copy = e.scene().instantiate(*tmpl);
    GameObject* innerCopy = copy->find("inner");
    ASSERT_NE(innerCopy, nullptr);
    EXPECT_NE(innerCopy, inner);
    auto* pc = copy->getComponent<Probe>();
    EXPECT_EQ(pc->ref, innerCopy);
    EXPECT_EQ(pc->peer, innerCopy->getComponent<Probe>());
    EXPECT_EQ(innerCopy->getComponent<Probe>()->ref, outside);
    // The template's own inner object carries the same tag, but it is in no scene, so the search
    // can find only the copy.
    EXPECT_EQ(e.scene().findWithTag("Moveable"), innerCopy);
    EXPECT_EQ(e.scene().findPath("tmpl/inner"), innerCopy);
    // Neither Probe has a tag, so both copies log ":Awake". The two in the template add nothing to
    // the count.
    EXPECT_EQ(std::count(log.begin(), log.end(), ":Awake"), 2);
}

TEST_F(ObjectTest, DestroyedObjectsEndTheirRoutinesAndTweens) {
    GameObject* o = e.scene().create("o");
    auto* c = o->addComponent<Probe>();
    bool resumed = false;
    // The coroutine reaches resumed through the lambda object, so body must stay alive for as long
    // as the routine could still resume.
    auto body = [&](Component*) -> Routine {
        co_await WaitForSeconds(0.05f);
        resumed = true;
    };
    RoutineHandle h = e.routines().start(c, body(c));
    o->setLocalPosition({0, 0, 0});
    TweenHandle t = e.tweens().move(o, {5, 0, 0}, 1.0f);
    e.scene().destroy(o);
    e.frame();
    // 0.2 seconds is well past the 0.05 second wait, so a routine that had survived its object
    // would have set resumed by now.
    e.advance(0.2);
    EXPECT_FALSE(resumed);
    EXPECT_FALSE(e.routines().isRunning(h));
    EXPECT_FALSE(t.isActive());
}

TEST_F(ObjectTest, SecondSingleInstanceDestroysItsOwnObject) {
    GameObject* a = e.scene().create("a");
    a->addComponent<Solo>();
    GameObject* b = e.scene().create("b");
    // Taken before the second Solo is added, because Awake runs inside addComponent and the lost
    // claim destroys b there.
    ObjectHandle bh = b;
    auto* second = b->addComponent<Solo>();
    EXPECT_NE(Solo::instance, second);
    EXPECT_FALSE(bh);
    // This frame runs OnDestroy on the losing Solo. Its release must leave the pointer alone, as
    // the first Solo still holds it.
    e.frame();
    EXPECT_EQ(Solo::instance, a->getComponent<Solo>());
    e.scene().destroy(a);
    e.frame();
    EXPECT_EQ(Solo::instance, nullptr);
}

TEST(Resources, TemplatesIncludeFilesAndResolveReferencesPerFile) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    fs::path dir = fs::temp_directory_path() / ("velmora-res-" + std::to_string(::getpid()));
    fs::create_directories(dir / "Prefabs");
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything loads it.
    std::ofstream(dir / "Prefabs/part.json") << R"({"name": "part", "children": [{"name": "leaf"}],
        "components": [{"type": "Probe", "ref": "leaf"}]})";
    // The include replaces the part's name and active flag, and the reference here uses the new
    // name.
    std::ofstream(dir / "Prefabs/whole.json") << R"({"name": "whole", "children": [
        {"include": "Prefabs/part", "name": "renamed", "active": false}],
        "components": [{"type": "Probe", "ref": "renamed/leaf"}]})";
    EngineConfig cfg;
    cfg.contentDir = dir.string();
    Engine e(cfg);
    // Without a loader for its type name, the "Probe" entries could not be built. A missing "ref"
    // is passed on as a JSON null.
    e.resources().registry().add<Probe>([](Component& c, const nlohmann::json& j, LoadContext& ctx) {
        static_cast<Probe&>(c).ref = ctx.object(j.value("ref", nlohmann::json()));
    });
    GameObject* t = e.resources().loadTemplate("Prefabs/whole");
    ASSERT_NE(t, nullptr);
    GameObject* renamed = t->find("renamed");
    ASSERT_NE(renamed, nullptr);
    EXPECT_FALSE(renamed->activeSelf());
    // Both references end at the same leaf: this one as "renamed/leaf" from the outer root, the
    // part's own as "leaf" from the root of its file.
    EXPECT_EQ(t->getComponent<Probe>()->ref, renamed->find("leaf"));
    EXPECT_EQ(renamed->getComponent<Probe>()->ref, renamed->find("leaf"));
    EXPECT_EQ(e.resources().loadTemplate("Prefabs/missing"), nullptr);
    fs::remove_all(dir);
}

// ---------------------------------------------------------------- handles

// The fault handles remove: an object destroyed and another made at the same address read as
// alive to a pointer check. The handle of the destroyed one must read null, also when the new
// object took its slot.
TEST_F(ObjectTest, StaleHandlesStayNullWhenNewObjectsTakeTheAddress) {
    int reused = 0;
    for (int i = 0; i < 100; ++i) {
        GameObject* old = e.scene().create("old");
        ObjectHandle h = old;
        Ref<Probe> ph = old->addComponent<Probe>();
        // Kept as a number, because the value of a pointer to freed memory may not be relied on in
        // a comparison.
        const auto oldAddress = reinterpret_cast<std::uintptr_t>(old);
        e.scene().destroy(old);
        // Frees the object now instead of at the end of a frame, so that the allocator can hand
        // its address to the next one.
        e.scene().flushDestroyed();
        GameObject* fresh = e.scene().create("fresh");
        auto* freshProbe = fresh->addComponent<Probe>();
        if (reinterpret_cast<std::uintptr_t>(fresh) == oldAddress) ++reused;
        EXPECT_EQ(h.get(), nullptr);
        EXPECT_EQ(ph.get(), nullptr);
        EXPECT_EQ(ObjectHandle(fresh).get(), fresh);
        EXPECT_EQ(Ref<Probe>(freshProbe).get(), freshProbe);
        e.scene().destroy(fresh);
        e.scene().flushDestroyed();
    }
    // A sanitizer's quarantine keeps freed memory from coming back; the test below does not
    // depend on the allocator.
    if (reused == 0) GTEST_SKIP() << "the allocator never gave a freed object's address back";
}

TEST(Handles, AnObjectBuiltInTheSameStorageIsNotTheOldOne) {
    // Placement into one buffer makes both objects share an address for certain, whatever the
    // allocator does. No scene owns them, so the test calls the destructors itself.
    alignas(GameObject) unsigned char storage[sizeof(GameObject)];
    auto* first = new (storage) GameObject("first");
    ObjectHandle h = first;
    Ref<Probe> ph = first->addComponent<Probe>();
    first->~GameObject();
    auto* second = new (storage) GameObject("second");
    Ref<Probe> secondProbe = second->addComponent<Probe>();
    EXPECT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_FALSE(h);
    EXPECT_FALSE(ph);
    EXPECT_EQ(ObjectHandle(second).get(), second);
    EXPECT_TRUE(secondProbe);
    second->~GameObject();
    EXPECT_FALSE(secondProbe);
}

TEST_F(ObjectTest, HandlesReadNullFromTheDestroyCallWhileTheObjectIsStillThere) {
    GameObject* parent = e.scene().create("parent");
    GameObject* child = parent->addChild("child");
    auto* probe = child->addComponent<Probe>();
    ObjectHandle parentHandle = parent, childHandle = child;
    Ref<Probe> probeHandle = probe;
    // A handle to a Probe converts to a handle to its base type and still resolves to the same
    // component.
    Ref<Component> anyHandle = probeHandle;
    EXPECT_EQ(anyHandle.get(), probe);
    EXPECT_EQ(probe->handle(), anyHandle);
    // Destroying the parent marks the child as well, so the handles to the child and its component
    // go null along with the parent's.
    e.scene().destroy(parent);
    EXPECT_TRUE(child->isDestroyed());  // freed at the end of the frame
    EXPECT_FALSE(parentHandle);
    EXPECT_FALSE(childHandle);
    EXPECT_FALSE(probeHandle);
    EXPECT_FALSE(anyHandle);
    EXPECT_FALSE(ObjectHandle(child));  // made from an object marked for destruction
    // Adding a component to a marked object still returns one, but its handle is null from the
    // start.
    EXPECT_FALSE(child->addComponent<Probe>()->handle());
    EXPECT_EQ(e.scene().byId(child->id()), nullptr);
}

TEST_F(ObjectTest, HandlesCompareByWhatTheyResolveTo) {
    GameObject* a = e.scene().create("a");
    GameObject* b = e.scene().create("b");
    ObjectHandle ha = a, again = a, hb = b, none;
    EXPECT_EQ(ha, again);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(ha, a);
    EXPECT_NE(ha, b);
    EXPECT_EQ(none, nullptr);
    EXPECT_NE(ha, nullptr);
    again = nullptr;
    EXPECT_FALSE(again);
    again = b;
    EXPECT_EQ(again, hb);
    EXPECT_EQ(again->name(), "b");
    e.scene().destroy(a);
    EXPECT_EQ(ha, nullptr);
    EXPECT_EQ(ha, none);  // stale and null read the same
}

TEST_F(ObjectTest, HandlesIntoDetachedTreesHoldThroughAdoptionAndEndWithTheTree) {
    auto tree = std::make_unique<GameObject>("tree");
    GameObject* leaf = tree->addChild("leaf");
    Ref<Probe> probe = leaf->addComponent<Probe>();
    ObjectHandle leafHandle = leaf;
    EXPECT_EQ(leaf->id(), 0u);  // no id outside a scene
    // Adoption takes over the same objects instead of copying them, so leaf stays valid and its
    // handles still resolve. The ids are given out here.
    e.scene().adopt(std::move(tree));
    EXPECT_EQ(leafHandle.get(), leaf);
    EXPECT_TRUE(probe);
    EXPECT_EQ(e.scene().byId(leaf->id()), leaf);

    auto tmpl = e.resources().build(nlohmann::json::parse(R"({"name": "t", "children": [{"name": "x"}]})"));
    ObjectHandle x = tmpl->find("x");
    EXPECT_EQ(x.get(), tmpl->find("x"));
    // No scene is involved: deleting the tree is enough to end the handles into it.
    tmpl.reset();
    EXPECT_FALSE(x);
}

TEST(Handles, ResolveToNullOnceTheirEngineIsGone) {
    // Declared outside the block so that they outlive the engine whose objects they point to.
    ObjectHandle object;
    Ref<Probe> probe;
    {
        Engine e{EngineConfig{}};
        GameObject* o = e.scene().create("o");
        object = o;
        probe = o->addComponent<Probe>();
        EXPECT_TRUE(object);
    }
    EXPECT_FALSE(object);
    EXPECT_FALSE(probe);
    Engine next{EngineConfig{}};  // may take the pooled table over; old generations stay behind
    for (int i = 0; i < 10; ++i) next.scene().create("n")->addComponent<Probe>();
    EXPECT_FALSE(object);
    EXPECT_FALSE(probe);
}

// A component type only declared where a handle to it is stored and copied.
class DefinedLater;
// Storing and copying the handle has to compile while its type is still incomplete, so those
// operations in Ref must not need the definition.
struct HoldsLater {
    Ref<DefinedLater> later;
};
HoldsLater copyOf(const HoldsLater& h) {
    return h;
}

class DefinedLater : public ComponentOf<DefinedLater> {
public:
    static constexpr const char* kTypeName = "DefinedLater";
};

TEST_F(ObjectTest, AHandleToAForwardDeclaredTypeResolvesOnceDefined) {
    auto* c = e.scene().create("o")->addComponent<DefinedLater>();
    HoldsLater h;
    h.later = c;
    EXPECT_EQ(copyOf(h).later.get(), c);
}

TEST(Scenes, IdsAndSequenceNumbersAreCountedPerScene) {
    Engine first{EngineConfig{}};
    // Five objects use up ids 1 to 5 in the first scene. With a counter shared between engines,
    // the object made next in the second would get 6 instead of 1.
    for (int i = 0; i < 5; ++i) first.scene().create("x")->addComponent<BoxCollider2D>();
    Engine second{EngineConfig{}};
    GameObject* o = second.scene().create("o");
    auto* box = o->addComponent<BoxCollider2D>();
    EXPECT_EQ(o->id(), 1u);
    EXPECT_EQ(box->sequence(), 1u);
    EXPECT_EQ(first.scene().create("f")->id(), 6u);  // the first engine goes on by itself
    EXPECT_EQ(second.scene().create("o2")->id(), 2u);
    EXPECT_EQ(second.scene().byId(1), o);
    EXPECT_NE(first.scene().byId(1), o);
    // A template entering the scene: ids and sequence numbers depth first, components before
    // children; the template itself has none.
    auto tmpl = second.resources().build(nlohmann::json::parse(R"({"name": "t",
        "components": [{"type": "BoxCollider2D"}], "children": [{"name": "k", "components": [{"type": "CircleCollider2D"}]}]})"));
    GameObject* copy = second.scene().instantiate(*tmpl);
    EXPECT_EQ(tmpl->id(), 0u);
    EXPECT_EQ(tmpl->getComponent<BoxCollider2D>()->sequence(), 0u);
    // Ids 1 and 2 went to o and o2, so the copy gets 3 and its child 4. One collider was made
    // before, so the copy's box is number 2 and the child's circle number 3.
    EXPECT_EQ(copy->id(), 3u);
    EXPECT_EQ(copy->find("k")->id(), 4u);
    EXPECT_EQ(copy->getComponent<BoxCollider2D>()->sequence(), 2u);
    EXPECT_EQ(copy->find("k")->getComponent<CircleCollider2D>()->sequence(), 3u);
}

}  // namespace
}  // namespace velmora
