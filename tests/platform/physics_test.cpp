/*
 * Checks collider overlap, point queries and the splitting of outlines into convex pieces, partly
 * with cases worked out by hand and partly against Box2D or a brute-force search. The fixture
 * builds shapes as objects in the scene of a fresh engine, and the tests then move, turn, scale or
 * switch them off and query again. A query has to pick up such changes by itself, without a frame
 * in between; a frame is run to free destroyed objects. Hits are expected in creation order, so
 * many tests compare whole lists. The random tests use fixed seeds, which makes a failing trial
 * repeatable.
 */
#include "platform/physics.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/resources.h"
#include "platform/time.h"

namespace velmora {
namespace {

// The helpers are public because the case table below calls them from lambdas, which have no
// access to protected members.
class PhysicsTest : public ::testing::Test {
public:
    PhysicsTest() : engine_(EngineConfig{}) {}

    Scene& scene() { return engine_.scene(); }
    Physics2D& physics() { return engine_.physics(); }

    // The size is the full width and height, centred on the position: a 1 by 1 box at (0, 0)
    // reaches from -0.5 to 0.5. With a parent, the position is local to it.
    BoxCollider2D* box(Vec2 at, Vec2 size = {1, 1}, GameObject* parent = nullptr,
                       const std::string& name = "box") {
        GameObject* o = scene().create(name, parent);
        o->setLocalPosition({at, 0});
        auto* c = o->addComponent<BoxCollider2D>();
        c->setSize(size);
        return c;
    }
    CircleCollider2D* circle(Vec2 at, float r) {
        GameObject* o = scene().create("circle");
        o->setLocalPosition({at, 0});
        auto* c = o->addComponent<CircleCollider2D>();
        c->setRadius(r);
        return c;
    }
    // An empty list of paths is allowed; the random tests start that way and set the outline
    // later.
    PolygonCollider2D* polygon(Vec2 at, std::vector<PolygonCollider2D::Path> paths) {
        GameObject* o = scene().create("polygon");
        o->setLocalPosition({at, 0});
        auto* c = o->addComponent<PolygonCollider2D>();
        c->setPaths(std::move(paths));
        return c;
    }

    // Searches the whole scene, unlike testOverlap, which looks at one pair. The query collider
    // itself is not among the results.
    std::vector<Collider2D*> overlaps(const Collider2D& c) {
        std::vector<Collider2D*> out;
        physics().overlapCollider(c, out);
        return out;
    }

    Engine engine_;
};

using Path = PolygonCollider2D::Path;
const Path kTriangle{{-1, -1}, {1, -1}, {0, 1}};
// An L: the square [0,2]x[0,2] without its top-right quarter [1,2]x[1,2].
const Path kEll{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};

TEST_F(PhysicsTest, ExactOverlapBetweenShapeKinds) {
    struct Case {
        const char* what;
        // Functions instead of finished colliders, because the scene is emptied before each case
        // and the shapes must be made after that.
        std::function<Collider2D*(PhysicsTest&)> a, b;
        bool overlap;
    };
    const std::vector<Case> cases = {
        {"boxes apart",
         [](auto& t) {
             return t.box({0, 0});
         },
         [](auto& t) {
             // The left edge is at 0.6 and the other box ends at 0.5.
             return t.box({1.1f, 0});
         },
         false},
        {"boxes crossing",
         [](auto& t) {
             return t.box({0, 0});
         },
         [](auto& t) {
             return t.box({0.9f, 0.9f});
         },
         true},
        {"boxes touching",
         [](auto& t) {
             return t.box({0, 0});
         },
         [](auto& t) {
             // Both boxes have an edge at exactly x = 0.5, and a shared edge counts as overlap.
             return t.box({1, 0});
         },
         true},
        // No skin around polygons: 0.01 units apart is apart.
        {"boxes 0.01 apart",
         [](auto& t) {
             return t.box({0, 0});
         },
         [](auto& t) {
             return t.box({1.01f, 0});
         },
         false},
        {"box inside box",
         [](auto& t) {
             return t.box({0, 0}, {4, 4});
         },
         [](auto& t) {
             return t.box({0.5f, 0.5f}, {0.2f, 0.2f});
         },
         true},
        {"circle near box corner, outside",
         [](auto& t) {
             return t.box({0, 0});
         },
         [](auto& t) {
             // The corner (0.5, 0.5) is about 0.707 from the centre, more than the radius,
             // although the circle's bounding box does reach over the corner.
             return t.circle({1.0f, 1.0f}, 0.6f);
         },
         false},
        {"circle on box edge",
         [](auto& t) {
             return t.box({0, 0});
         },
         [](auto& t) {
             return t.circle({1.0f, 0}, 0.6f);
         },
         true},
        {"circles",
         [](auto& t) {
             return t.circle({0, 0}, 1);
         },
         [](auto& t) {
             return t.circle({1.9f, 0}, 1);
         },
         true},
        {"circles apart",
         [](auto& t) {
             return t.circle({0, 0}, 1);
         },
         [](auto& t) {
             return t.circle({2.1f, 0}, 1);
         },
         false},
        // Touching counts for circles too: tangent to an edge, to a corner, to another circle.
        {"circle touching box edge",
         [](auto& t) {
             return t.box({0, 0});
         },
         [](auto& t) {
             // The nearest point of the edge is (0.5, 0.25), exactly one radius away. The numbers
             // have exact float values, so rounding does not decide the case.
             return t.circle({1.0f, 0.25f}, 0.5f);
         },
         true},
        {"circle touching box corner",
         [](auto& t) {
             return t.box({0, 0});
         },
         [](auto& t) {
             // The corner (0.5, 0.5) lies straight to the left of the centre at exactly 0.75.
             return t.circle({1.25f, 0.5f}, 0.75f);
         },
         true},
        {"circle 0.01 beyond box corner",
         [](auto& t) {
             return t.box({0, 0});
         },
         [](auto& t) {
             return t.circle({1.25f, 0.5f}, 0.74f);
         },
         false},
        {"circles touching",
         [](auto& t) {
             return t.circle({0, 0}, 0.5f);
         },
         [](auto& t) {
             // The distance of the centres, 0.75, equals the sum of the radii.
             return t.circle({0.75f, 0}, 0.25f);
         },
         true},
        {"circle inside polygon",
         [](auto& t) {
             return t.polygon({0, 0}, {kTriangle});
         },
         [](auto& t) {
             // The circle is too small to reach any edge, so a test of edge distance alone would
             // miss it. The centre lying inside must count.
             return t.circle({0, -0.5f}, 0.1f);
         },
         true},
        {"circle beside the triangle's slope",
         [](auto& t) {
             return t.polygon({0, 0}, {kTriangle});
         },
         [](auto& t) {
             // The slope is (1.6 + 0.8 - 1) / sqrt(5), about 0.63, from the centre, so a radius of
             // 0.3 does not reach it.
             return t.circle({0.8f, 0.8f}, 0.3f);
         },
         false},
        // Inside the triangle's bounding box but beside its slanted edge.
        {"triangle vs box in its bounding-box corner",
         [](auto& t) {
             return t.polygon({0, 0}, {kTriangle});
         },
         [](auto& t) {
             // The corner nearest the slope is (0.8, 0.8), where 2x + y is 2.4. The triangle ends
             // at 1.
             return t.box({0.9f, 0.9f}, {0.2f, 0.2f});
         },
         false},
        {"triangle vs box on its tip",
         [](auto& t) {
             return t.polygon({0, 0}, {kTriangle});
         },
         [](auto& t) {
             return t.box({0, 0.9f}, {0.2f, 0.2f});
         },
         true},
        // In the notch of the L: only the decomposition into convex parts gets this right.
        {"concave polygon notch",
         [](auto& t) {
             return t.polygon({0, 0}, {kEll});
         },
         [](auto& t) {
             // The box spans 1.2 to 1.8 on both axes, inside the missing quarter. The convex hull
             // of the L runs along x + y = 3 there and would wrongly take in its corner (1.2,
             // 1.2).
             return t.box({1.5f, 1.5f}, {0.6f, 0.6f});
         },
         false},
        {"concave polygon arm",
         [](auto& t) {
             return t.polygon({0, 0}, {kEll});
         },
         [](auto& t) {
             return t.circle({0.5f, 1.5f}, 0.2f);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsTest& self = *this;
        // Each case in a clean scene, so earlier shapes do not show up.
        for (auto& o : scene().root()->children()) scene().destroy(o.get());
        // Frees the shapes of the case before, which the loop above has only marked for
        // destruction.
        engine_.frame();
        Collider2D* a = c.a(self);
        Collider2D* b = c.b(self);
        // The pair test and the scene query must give the same answer, and the query must do so
        // from either side.
        EXPECT_EQ(Physics2D::testOverlap(*a, *b), c.overlap);
        auto fromA = overlaps(*a);
        auto fromB = overlaps(*b);
        EXPECT_EQ(fromA.size(), c.overlap ? 1u : 0u);
        EXPECT_EQ(fromB.size(), c.overlap ? 1u : 0u);
        // A failed EXPECT does not stop the test, so the sizes are checked again before the lists
        // are indexed.
        if (c.overlap && fromA.size() == 1 && fromB.size() == 1) {
            EXPECT_EQ(fromA[0], b);
            EXPECT_EQ(fromB[0], a);
        }
    }
}

TEST_F(PhysicsTest, MovesAndTurnsBetweenQueriesAreSeenWithinAFrame) {
    // The one frame of this test comes first, so whatever changes below has to be noticed by the
    // queries themselves.
    engine_.frame();
    auto* bar = box({0, 0}, {4, 0.2f});
    // Spans y from 1.4 to 1.6, while the flat bar reaches up to 0.1. Once the bar is upright it
    // reaches up to 2.
    auto* marker = box({0, 1.5f}, {0.2f, 0.2f});
    auto* other = box({10, 0}, {0.5f, 0.5f});
    EXPECT_TRUE(overlaps(*bar).empty());

    bar->gameObject()->setAngle(90);  // now stands up through the marker
    EXPECT_EQ(overlaps(*bar), std::vector<Collider2D*>{marker});

    // The marker now spans y from 0.2 to 0.4 and the other box reaches up to 0.25, so they overlap
    // by a thin strip.
    marker->gameObject()->setPosition({10, 0.3f, 0});  // onto the other box
    EXPECT_TRUE(overlaps(*bar).empty());
    EXPECT_EQ(overlaps(*other), std::vector<Collider2D*>{marker});

    // The query shape itself moving is seen too (through its parent, this time).
    GameObject* holder = scene().create("holder");
    bar->gameObject()->setParent(holder);
    // Taking a parent leaves the bar where it was, at the origin. Moving the holder then carries
    // it, still upright, to x = 10, where it crosses both boxes.
    holder->setPosition({10, 0, 0});
    auto got = overlaps(*bar);
    EXPECT_EQ(got, (std::vector<Collider2D*>{marker, other}));
}

TEST_F(PhysicsTest, ParentTurnAndScaleApply) {
    GameObject* parent = scene().create("parent");
    parent->setLocalPosition({5, 0, 0});
    parent->setLocalAngle(90);
    parent->setLocalScale({2, 2, 1});
    auto* c = box({1, 0}, {1, 0.5f}, parent);  // local (1, 0) → world (5, 2); size 2 × 1 turned → 1 × 2
    c->setOffset({0.5f, 0});                   // + 0.5 along the child's x, scaled and turned → (5, 3)

    // The centre is (5, 3) and the turned box is 1 wide and 2 high, which gives 4.5 to 5.5 and 2
    // to 4.
    Aabb2 b = c->bounds();
    EXPECT_NEAR(b.min.x, 4.5f, 1e-4f);
    EXPECT_NEAR(b.max.x, 5.5f, 1e-4f);
    EXPECT_NEAR(b.min.y, 2.0f, 1e-4f);
    EXPECT_NEAR(b.max.y, 4.0f, 1e-4f);
    EXPECT_TRUE(c->OverlapPoint({5.4f, 3.9f}));
    EXPECT_FALSE(c->OverlapPoint({6.4f, 3.4f}));  // where the unturned box would reach

    // Scaling the parent later rebuilds the shape: now 1 × 0.5 turned, around (5, 1.5).
    parent->setLocalScale({1, 1, 1});
    // The box now spans x from 4.75 to 5.25 and y from 1 to 2, so the first point is just inside
    // and the second just above.
    EXPECT_TRUE(c->OverlapPoint({5.2f, 1.9f}));
    EXPECT_FALSE(c->OverlapPoint({5.2f, 2.1f}));
    std::vector<Collider2D*> hits;
    // The same change seen through the scene search, which must have moved the collider's entry as
    // well as its shape.
    EXPECT_EQ(physics().castAtPoint({5.2f, 1.9f}, hits), 1);
    EXPECT_EQ(physics().castAtPoint({5.2f, 3.5f}, hits), 0);

    // A mirrored parent still gives a valid shape, on the mirrored side: around (5, -1.5).
    parent->setLocalScale({-1, 1, 1});
    EXPECT_TRUE(c->OverlapPoint({5.2f, -1.9f}));
    EXPECT_FALSE(c->OverlapPoint({5.2f, 1.9f}));
    // Mirroring reverses the winding of the corners. The shape must still come out as one proper
    // part instead of being dropped as inside out.
    EXPECT_EQ(c->partCount(), 1);
}

TEST_F(PhysicsTest, OnlyActiveEnabledSceneCollidersTakePart) {
    // Reaches 1.5 to each side, so it covers a, which spans x from 0 to 1, and b, from -1 to 0.
    auto* probe = box({0, 0}, {3, 3});
    auto* a = box({0.5f, 0});
    auto* b = box({-0.5f, 0});
    ASSERT_EQ(overlaps(*probe).size(), 2u);

    a->gameObject()->setActive(false);
    EXPECT_EQ(overlaps(*probe), std::vector<Collider2D*>{b});
    // The rule holds for the collider's own point test too: this is its centre, yet an inactive
    // collider contains nothing.
    EXPECT_FALSE(a->OverlapPoint({0.5f, 0}));
    a->gameObject()->setActive(true);
    // Switching off the component alone has the same effect as switching off its object.
    b->setEnabled(false);
    EXPECT_EQ(overlaps(*probe), std::vector<Collider2D*>{a});
    b->setEnabled(true);

    // A moved inactive collider is found at its new place once it is back.
    a->gameObject()->setActive(false);
    // Moved while it takes no part in queries. If the move were forgotten, a would turn up at its
    // old place under the probe.
    a->gameObject()->setPosition({20, 0, 0});
    a->gameObject()->setActive(true);
    EXPECT_EQ(overlaps(*probe), std::vector<Collider2D*>{b});

    // An inactive query shape overlaps nothing.
    probe->gameObject()->setActive(false);
    // Filled with a real pointer, so that the check below can tell an emptied slot from an
    // untouched one.
    std::array<Collider2D*, 4> slots{a, a, a, a};
    EXPECT_EQ(physics().overlapCollider(*probe, slots.data(), 4), 0);
    EXPECT_EQ(slots[0], nullptr);
    probe->gameObject()->setActive(true);

    // Destroyed colliders leave at once, and stay gone after the frame frees them.
    scene().destroy(b->gameObject());
    EXPECT_TRUE(overlaps(*probe).empty());
    // The count has already dropped with the destroy call. The frame that frees the object must
    // not take the collider off a second time.
    int before = physics().colliderCount();
    engine_.frame();
    EXPECT_EQ(physics().colliderCount(), before);
    EXPECT_TRUE(overlaps(*probe).empty());

    // Destroying a parent takes the children's colliders along.
    GameObject* group = scene().create("group");
    box({0, 0}, {1, 1}, group);
    box({0, 0.5f}, {1, 1}, group);
    EXPECT_EQ(overlaps(*probe).size(), 2u);
    // Nothing is done to the two child colliders directly; they must leave because their parent
    // goes.
    scene().destroy(group);
    engine_.frame();
    EXPECT_TRUE(overlaps(*probe).empty());
    EXPECT_EQ(physics().colliderCount(), 2);  // the probe and a
}

TEST_F(PhysicsTest, TemplatesNeverRegisterAndCopiesDo) {
    // A box with an offset on the root and a circle on a child, so both the loading of fields and
    // the order within a tree can be checked.
    nlohmann::json tree = {
        {"name", "piece"},
        {"components",
         {{{"type", "BoxCollider2D"}, {"size", {2, 1}}, {"offset", {0.5, 0}}, {"isTrigger", true}}}},
        {"children",
         {{{"name", "knob"},
           {"position", {3, 0}},
           {"components", {{{"type", "CircleCollider2D"}, {"radius", 0.25}}}}}}}};
    auto templ = engine_.resources().build(tree);
    auto* tb = templ->getComponent<BoxCollider2D>();
    ASSERT_NE(tb, nullptr);
    // The collider exists and has its values, but it stays out of the physics world because its
    // object is in no scene.
    EXPECT_FALSE(tb->registered());
    EXPECT_EQ(tb->size(), (Vec2{2, 1}));
    EXPECT_TRUE(tb->isTrigger());
    EXPECT_EQ(physics().colliderCount(), 0);

    GameObject* copy = scene().instantiate(*templ);
    copy->setPosition({10, 10, 0});
    auto* cb = copy->getComponent<BoxCollider2D>();
    auto* cc = copy->find("knob")->getComponent<CircleCollider2D>();
    EXPECT_TRUE(cb->registered());
    EXPECT_EQ(physics().colliderCount(), 2);
    EXPECT_GT(cb->sequence(), tb->sequence());
    EXPECT_LT(cb->sequence(), cc->sequence());  // tree order

    std::vector<Collider2D*> hits;
    // The box is centred on (10.5, 10) and reaches x = 11.5. Without the offset it would end at 11
    // and the point would miss.
    EXPECT_EQ(physics().castAtPoint({11.4f, 10.4f}, hits), 1);  // offset applied
    // The knob sits at (13, 10) with a radius of 0.25, so a point 0.2 to the right of its centre
    // hits.
    EXPECT_EQ(physics().castAtPoint({13.2f, 10}, hits), 1);
    EXPECT_EQ(hits[0], cc);
    // Going by the numbers, (0, 0) is inside this box, which spans x from -0.5 to 1.5; it is
    // refused because the template is not in a scene.
    EXPECT_FALSE(tb->OverlapPoint({0, 0}));  // a template contains nothing
}

TEST_F(PhysicsTest, CapacityTruncationKeepsCreationOrder) {
    auto* frame = box({0, 0}, {20, 20});
    std::vector<Collider2D*> created;
    // Spread over the frame and created out of spatial order, so no layout by place gives
    // creation order.
    for (int i = 0; i < 60; ++i) {
        // 37 and 60 have no common factor, so the 60 boxes get 60 different columns in a scattered
        // order: columns 0, 37, 14, 51 and so on.
        float x = static_cast<float>((i * 37) % 60) * 0.3f - 9;
        float y = static_cast<float>((i * 11) % 7) - 3;
        created.push_back(box({x, y}, {0.2f, 0.2f}));
    }
    // Move a few around so proxies get reinserted.
    for (int i = 0; i < 60; i += 7)
        created[i]->gameObject()->setPosition({-static_cast<float>(i) * 0.1f, 5, 0});

    constexpr int kObjs = 50;
    std::array<Collider2D*, kObjs> results{};
    // There are 60 hits for 50 slots. The first 50 by creation must be kept, so the search may not
    // simply stop once the slots are full.
    ASSERT_EQ(physics().overlapCollider(*frame, results.data(), kObjs), kObjs);
    for (int i = 0; i < kObjs; ++i) EXPECT_EQ(results[i], created[i]) << i;

    // Fewer hits than slots: the rest are emptied.
    for (int i = 0; i < 55; ++i) created[i]->gameObject()->setActive(false);
    // Filled with a non-null pointer, so that slots the query fails to empty show up.
    results.fill(frame);
    // Boxes 55 to 59 are the ones still active.
    ASSERT_EQ(physics().overlapCollider(*frame, results.data(), kObjs), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(results[i], created[55 + i]);
    for (int i = 5; i < kObjs; ++i) EXPECT_EQ(results[i], nullptr);

    // Reactivation does not change a collider's place in the order.
    created[3]->gameObject()->setActive(true);
    // With room for two, the reactivated box 3 has to come before box 55. A collider that went to
    // the end of the order on reactivation would be cut off here.
    ASSERT_EQ(physics().overlapCollider(*frame, results.data(), 2), 2);
    EXPECT_EQ(results[0], created[3]);
    EXPECT_EQ(results[1], created[55]);
}

TEST_F(PhysicsTest, PointContainmentAndCast) {
    auto* big = box({0, 0}, {4, 4});
    auto* tri = polygon({0, 0}, {kTriangle});
    auto* ring = circle({0.8f, -0.6f}, 0.5f);
    std::vector<Collider2D*> hits;

    // The point is in all three: the slope is at x = 0.75 for this height, and the ring's centre
    // is about 0.27 away with a radius of 0.5.
    EXPECT_EQ(physics().castAtPoint({0.55f, -0.5f}, hits), 3);
    EXPECT_EQ(hits, (std::vector<Collider2D*>{big, tri, ring}));
    // The single-hit query returns the earliest created of the hits.
    EXPECT_EQ(physics().overlapPoint({0.55f, -0.5f}), big);

    EXPECT_EQ(physics().castAtPoint({0.9f, 0.9f}, hits), 1);  // beside the triangle's slope
    EXPECT_EQ(hits, std::vector<Collider2D*>{big});
    EXPECT_EQ(physics().castAtPoint({2, 2}, hits), 1);  // on the corner: boundary counts
    EXPECT_EQ(physics().castAtPoint({2.01f, 0}, hits), 0);
    EXPECT_EQ(physics().overlapPoint({5, 5}), nullptr);

    EXPECT_TRUE(tri->OverlapPoint({0, 0.5f}));
    EXPECT_FALSE(tri->OverlapPoint({0.7f, 0.5f}));
    // 0.45 from the centre, so inside the radius of 0.5. The next point is about 0.57 away, yet
    // still within the ring's bounding box.
    EXPECT_TRUE(ring->OverlapPoint({1.25f, -0.6f}));
    EXPECT_FALSE(ring->OverlapPoint({1.2f, -0.2f}));

    // The cast follows a turn made just before it.
    tri->gameObject()->setAngle(180);
    EXPECT_TRUE(tri->OverlapPoint({0, -0.5f}));
    // The tip now points down. At this height the triangle is 0.05 wide to each side of the
    // middle, and the ring is too far away, which leaves the big box and the triangle.
    EXPECT_EQ(physics().castAtPoint({0, -0.9f}, hits), 2);
}

TEST_F(PhysicsTest, MovesUpdateProxiesWithoutRebuildingShapes) {
    GameObject* group = scene().create("group");
    std::vector<BoxCollider2D*> markers;
    for (int i = 0; i < 60; ++i) markers.push_back(box({static_cast<float>(i), 0}, {0.5f, 0.5f}, group));
    auto* probe = box({0, 0});
    // This query works off what creating the colliders left to do, so the counters read next start
    // from a settled state.
    overlaps(*probe);  // settle
    Physics2D::Stats s0 = physics().stats();

    for (auto* m : markers) m->gameObject()->setPosition(m->gameObject()->position() + Vec3{0.01f, 0, 0});
    overlaps(*probe);
    Physics2D::Stats s1 = physics().stats();
    // One update for each marker and none for the probe, which did not move.
    EXPECT_EQ(s1.proxyUpdates - s0.proxyUpdates, 60u);
    EXPECT_EQ(s1.proxyReinserts, s0.proxyReinserts);  // moves never reorder the broadphase
    EXPECT_EQ(s1.shapeBuilds, s0.shapeBuilds);

    // Turning the group moves every marker once, however many changes came before the query.
    group->setLocalAngle(30);
    group->setLocalAngle(0);
    // Three changes before one query. The markers are brought up to date at the query, so they
    // cost one update each instead of three.
    group->setLocalAngle(45);
    overlaps(*probe);
    Physics2D::Stats s2 = physics().stats();
    EXPECT_EQ(s2.proxyUpdates - s1.proxyUpdates, 60u);
    // A turn changes where a shape stands but not the shape, so nothing is rebuilt.
    EXPECT_EQ(s2.shapeBuilds, s1.shapeBuilds);

    group->setLocalScale({1.5f, 1.5f, 1});
    overlaps(*probe);
    // Scale is part of the built shape, so this time the 60 markers are rebuilt. The probe is
    // outside the group and is not.
    EXPECT_EQ(physics().stats().shapeBuilds - s2.shapeBuilds, 60u);
}

// The polygon test is a separating-axis test; it must agree with Box2D's GJK everywhere.
TEST_F(PhysicsTest, PolygonOverlapAgreesWithBox2DDistance) {
    Random rng(1234);
    // A random convex outline: Box2D's hull of random points around the origin.
    auto hull = [&](int n, float size) {
        // Eight corners is Box2D's usual limit for a polygon, and the callers ask for 3 to 8.
        b2Vec2 v[8];
        for (int i = 0; i < n; ++i) {
            // Each point moves by at most 0.8 of a step, so the points stay in order around the
            // origin and at least 0.2 of a step apart.
            float t =
                (static_cast<float>(i) + rng.range(0.0f, 0.8f)) * 2 * 3.14159265f / static_cast<float>(n);
            float r = size * rng.range(0.5f, 1.0f);
            v[i].Set(r * std::cos(t), r * std::sin(t));
        }
        b2PolygonShape s;
        // Set keeps only the hull, so the shape can end up with fewer than n corners. The path
        // must therefore be read from the shape and not from the points.
        s.Set(v, n);
        // Box2D gives polygons a thin skin by default. With it, shapes slightly apart would count
        // as overlapping and the two tests could not agree.
        s.m_radius = 0;
        return s;
    };
    auto pathOf = [](const b2PolygonShape& s) {
        Path p;
        for (int i = 0; i < s.m_count; ++i) p.push_back({s.m_vertices[i].x, s.m_vertices[i].y});
        return p;
    };
    auto* a = polygon({0, 0}, {});
    auto* b = polygon({0, 0}, {});
    b2PolygonShape sa, sb;
    int overlapping = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        // The first outline gets a new corner count every 50 trials and the second every 300, so
        // within 1800 trials all 36 pairings of 3 to 8 corners are asked for.
        if (trial % 50 == 0) {
            sa = hull(3 + trial / 50 % 6, 1);
            sb = hull(3 + trial / 300 % 6, 0.7f);
            a->setPath(pathOf(sa));
            b->setPath(pathOf(sb));
        }
        Vec3 at{rng.range(-2.0f, 2.0f), rng.range(-2.0f, 2.0f), 0};
        float ta = rng.range(0.0f, 360.0f), tb = rng.range(0.0f, 360.0f);
        // The first polygon turns but stays at the origin; only the position of one relative to
        // the other matters for the result.
        a->gameObject()->setAngle(ta);
        b->gameObject()->setPosition(at);
        b->gameObject()->setAngle(tb);
        // Box2D takes radians, the objects take degrees.
        b2Transform xa(b2Vec2(0, 0), b2Rot(ta * kDegToRad)), xb(b2Vec2(at.x, at.y), b2Rot(tb * kDegToRad));
        bool expected = b2TestOverlap(&sa, 0, &sb, 0, xa, xb);
        // An ASSERT, so the first disagreement ends the test and names its trial.
        ASSERT_EQ(Physics2D::testOverlap(*a, *b), expected) << "trial " << trial;
        overlapping += expected;
    }
    // Agreement would mean little if nearly all trials came out the same way, so between 300 and
    // 1700 of the 2000 must overlap.
    EXPECT_GT(overlapping, 300);  // both outcomes well represented
    EXPECT_LT(overlapping, 1700);
}

// Circles against polygons are decided by the distance from the centre to the outline, circle
// pairs by the distance of the centres; both must agree with Box2D's GJK. Circles carry offsets
// on turned objects, so their centres move with the turn.
TEST_F(PhysicsTest, CircleOverlapAgreesWithBox2DDistance) {
    Random rng(4321);
    auto hull = [&](int n, float size) {
        b2Vec2 v[8];
        for (int i = 0; i < n; ++i) {
            float t =
                (static_cast<float>(i) + rng.range(0.0f, 0.8f)) * 2 * 3.14159265f / static_cast<float>(n);
            float r = size * rng.range(0.3f, 1.0f);
            v[i].Set(r * std::cos(t), r * std::sin(t));
        }
        b2PolygonShape s;
        s.Set(v, n);
        // Removes the skin, so the distance to the outline is measured from the true edges.
        s.m_radius = 0;
        return s;
    };
    auto* poly = polygon({0, 0}, {});
    auto* ring = circle({0, 0}, 1);
    auto* other = circle({0, 0}, 1);
    b2PolygonShape sp;
    b2CircleShape sc, so;
    int withPolygon = 0, withCircle = 0;
    const int kTrials = 6000;
    for (int trial = 0; trial < kTrials; ++trial) {
        // New shapes every 40 trials, new positions and angles every time. The colliders and their
        // Box2D counterparts must be changed together here.
        if (trial % 40 == 0) {
            sp = hull(3 + trial / 40 % 6, rng.range(0.3f, 1.5f));
            Path path;
            for (int i = 0; i < sp.m_count; ++i) path.push_back({sp.m_vertices[i].x, sp.m_vertices[i].y});
            poly->setPath(path);
            sc.m_radius = rng.range(0.05f, 0.8f);
            so.m_radius = rng.range(0.05f, 0.8f);
            // Every other batch the circles sit off their objects' origins.
            Vec2 oc = trial / 40 % 2 ? Vec2{rng.range(-0.5f, 0.5f), rng.range(-0.5f, 0.5f)} : Vec2{};
            Vec2 oo = trial / 40 % 2 ? Vec2{rng.range(-0.5f, 0.5f), rng.range(-0.5f, 0.5f)} : Vec2{};
            // In Box2D a circle's centre is given in the space of its body, like the collider's
            // offset, so the same numbers go to both.
            sc.m_p.Set(oc.x, oc.y);
            so.m_p.Set(oo.x, oo.y);
            ring->setRadius(sc.m_radius);
            ring->setOffset(oc);
            other->setRadius(so.m_radius);
            other->setOffset(oo);
        }
        // Far from the origin now and then: the tests must hold away from it too.
        Vec2 base = trial % 7 == 0 ? Vec2{rng.range(-40.0f, 40.0f), rng.range(-40.0f, 40.0f)} : Vec2{};
        // The shapes are placed relative to the base, so pairs far from the origin are about as
        // close to each other as pairs near it and still give both outcomes.
        Vec3 pp{base + Vec2{rng.range(-0.3f, 0.3f), rng.range(-0.3f, 0.3f)}, 0};
        Vec3 pc{base + Vec2{rng.range(-2.0f, 2.0f), rng.range(-2.0f, 2.0f)}, 0};
        // Placed relative to the ring and not to the base, to keep the two circles near enough to
        // meet often.
        Vec3 po{pc.xy() + Vec2{rng.range(-1.5f, 1.5f), rng.range(-1.5f, 1.5f)}, 0};
        float tp = rng.range(0.0f, 360.0f), tc = rng.range(0.0f, 360.0f), to = rng.range(0.0f, 360.0f);
        poly->gameObject()->setPosition(pp);
        poly->gameObject()->setAngle(tp);
        ring->gameObject()->setPosition(pc);
        ring->gameObject()->setAngle(tc);
        other->gameObject()->setPosition(po);
        other->gameObject()->setAngle(to);
        b2Transform xp(b2Vec2(pp.x, pp.y), b2Rot(tp * kDegToRad));
        b2Transform xc(b2Vec2(pc.x, pc.y), b2Rot(tc * kDegToRad));
        b2Transform xo(b2Vec2(po.x, po.y), b2Rot(to * kDegToRad));
        bool expected = b2TestOverlap(&sc, 0, &sp, 0, xc, xp);
        // Checked in both orders, because the result must not depend on which argument is the
        // circle.
        ASSERT_EQ(Physics2D::testOverlap(*ring, *poly), expected) << "trial " << trial;
        ASSERT_EQ(Physics2D::testOverlap(*poly, *ring), expected) << "trial " << trial;
        withPolygon += expected;
        // The variable is used again, now for the pair of circles.
        expected = b2TestOverlap(&sc, 0, &so, 0, xc, xo);
        ASSERT_EQ(Physics2D::testOverlap(*ring, *other), expected) << "trial " << trial;
        withCircle += expected;
    }
    // Both outcomes well represented.
    EXPECT_GT(withPolygon, kTrials / 5);
    EXPECT_LT(withPolygon, kTrials * 4 / 5);
    EXPECT_GT(withCircle, kTrials / 5);
    EXPECT_LT(withCircle, kTrials * 4 / 5);
}

// Point queries find candidates by box; the box must never be stricter than the shape's own
// containment rule, which it would be for points within rounding of a turned shape's corner.
TEST_F(PhysicsTest, CastAtPointMatchesContainmentAtOutlines) {
    Random rng(77);
    auto* b = box({0.3f, -0.2f}, {1.5f, 0.7f});
    auto* tri = polygon({-0.4f, 0.1f}, {kTriangle});
    auto* ring = circle({0.2f, 0.4f}, 0.6f);
    // Listed in creation order, which is also the order of hits, so the expected lists below need
    // no sorting.
    const std::vector<Collider2D*> all{b, tri, ring};
    // A point moved by a few steps of float resolution.
    auto nudge = [](Vec2 p, int dx, int dy) {
        // nextafter goes to the neighbouring float, so the step is as small as the coordinate's
        // size allows.
        for (int i = 0; i < std::abs(dx); ++i) p.x = std::nextafter(p.x, dx > 0 ? 1e9f : -1e9f);
        for (int i = 0; i < std::abs(dy); ++i) p.y = std::nextafter(p.y, dy > 0 ? 1e9f : -1e9f);
        return p;
    };
    std::vector<Collider2D*> hits;
    int inside = 0, outside = 0;
    for (int trial = 0; trial < 300; ++trial) {
        // Every fourth trial uses a right angle: trials 0, 4, 8 and 12 give 0, 90, 180 and 270
        // degrees. There the box's edges run along its bounding box.
        float angle = trial % 4 == 0 ? 90.0f * static_cast<float>(trial / 4 % 4) : rng.range(0.0f, 360.0f);
        Vec3 shift{rng.range(-5.0f, 5.0f), rng.range(-5.0f, 5.0f), 0};
        // The shifts add up over the trials, so the shapes wander together and are tested at many
        // distances from the origin.
        for (Collider2D* c : all) c->gameObject()->setPosition(c->gameObject()->position() + shift);
        b->gameObject()->setAngle(angle);
        tri->gameObject()->setAngle(angle + 17);
        // Points where rounding decides: two corners and an edge point of the box, two corners of
        // the triangle and a point on the circle.
        std::vector<Vec2> outline{
            b->gameObject()->transformPoint({0.75f, 0.35f}),
            b->gameObject()->transformPoint({-0.75f, 0.35f}),
            b->gameObject()->transformPoint({rng.range(-0.75f, 0.75f), -0.35f}),
            tri->gameObject()->transformPoint({0, 1}),
            tri->gameObject()->transformPoint({1, -1}),
            ring->gameObject()->position().xy() + rotate({0.6f, 0}, rng.range(0.0f, 360.0f)),
        };
        for (Vec2 o : outline) {
            // A grid of 5 by 5 neighbouring floats around each of the six points gives 150 points
            // a trial and 45000 in all, on both sides of the outlines.
            for (int dx = -2; dx <= 2; ++dx) {
                for (int dy = -2; dy <= 2; ++dy) {
                    Vec2 p = nudge(o, dx, dy);
                    // Built from the shapes' own containment test, without any search. A search by
                    // too tight a box would lose some of these.
                    std::vector<Collider2D*> expected;
                    for (Collider2D* c : all)
                        if (c->OverlapPoint(p)) expected.push_back(c);
                    physics().castAtPoint(p, hits);
                    ASSERT_EQ(hits, expected) << "trial " << trial;
                    ASSERT_EQ(physics().overlapPoint(p), expected.empty() ? nullptr : expected.front());
                    expected.empty() ? ++outside : ++inside;
                }
            }
        }
    }
    EXPECT_GT(inside, 1000);
    EXPECT_GT(outside, 1000);
}

// Markers jump far between queries, many at a time; every query still sees each at its new place.
TEST_F(PhysicsTest, FarMovesOfManyCollidersStayExact) {
    auto* probe = box({0, 0}, {0.5f, 0.5f});
    std::vector<BoxCollider2D*> markers;
    // They start at x = 100 and beyond, far from the probe, so the first query must be empty and
    // the later moves are long ones.
    for (int i = 0; i < 150; ++i) markers.push_back(box({100.0f + static_cast<float>(i), 0}, {0.2f, 0.2f}));
    EXPECT_TRUE(overlaps(*probe).empty());
    Random rng(5);
    for (int round = 0; round < 40; ++round) {
        // Move a varying number of markers far, then check against brute force.
        int moved = 1 + round * 4;
        // The number of moved markers grows by four each round until all 150 move in the last two.
        // The starting marker shifts by seven, so the moved run covers different markers and wraps
        // at the end.
        for (int i = 0; i < moved && i < 150; ++i)
            markers[(round * 7 + i) % 150]->gameObject()->setPosition(
                {rng.range(-2.0f, 2.0f), rng.range(-2.0f, 2.0f), 0});
        // Tests the pairs one by one with no search involved. The markers are visited in creation
        // order, so the lists can be compared directly.
        std::vector<Collider2D*> expected;
        for (auto* m : markers)
            if (Physics2D::testOverlap(*probe, *m)) expected.push_back(m);
        ASSERT_EQ(overlaps(*probe), expected) << "round " << round;
        std::vector<Collider2D*> atPoint;
        Vec2 p{rng.range(-1.0f, 1.0f), rng.range(-1.0f, 1.0f)};
        std::vector<Collider2D*> containing;
        for (auto* m : markers)
            if (m->OverlapPoint(p)) containing.push_back(m);
        // The probe was created before the markers, so it belongs at the front.
        if (probe->OverlapPoint(p)) containing.insert(containing.begin(), probe);
        physics().overlapPointAll(p, atPoint);
        ASSERT_EQ(atPoint, containing) << "round " << round;
    }
    // Half of them leave; the rest, all moved onto the probe, are found.
    for (int i = 0; i < 150; i += 2) markers[i]->gameObject()->setActive(false);
    // The inactive half is moved as well, and must stay out of the result all the same.
    for (auto* m : markers) m->gameObject()->setPosition({0, 0, 0});
    EXPECT_EQ(overlaps(*probe).size(), 75u);
    // Moved, then gone before the next query: nothing of it is left to sync.
    markers[1]->gameObject()->setPosition({0.1f, 0, 0});
    scene().destroy(markers[1]->gameObject());
    // Frees the marker while its last move has not been queried yet. The physics world must not
    // touch it when the next query works off pending moves.
    engine_.frame();
    EXPECT_EQ(overlaps(*probe).size(), 74u);
}

TEST(DecomposeConvex, PiecesAreConvexSmallAndCoverTheOutline) {
    // The signed area: positive for a counter-clockwise outline, negative for a clockwise one.
    auto area = [](const std::vector<Vec2>& v) {
        float a = 0;
        for (std::size_t i = 0; i < v.size(); ++i) {
            Vec2 p = v[i], q = v[(i + 1) % v.size()];
            a += p.x * q.y - q.x * p.y;
        }
        return a / 2;
    };
    // Every corner must turn left or go straight on; the small tolerance allows for rounding at
    // straight corners.
    auto convex = [](const std::vector<Vec2>& v) {
        for (std::size_t i = 0; i < v.size(); ++i) {
            Vec2 a = v[i], b = v[(i + 1) % v.size()], c = v[(i + 2) % v.size()];
            if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) < -1e-6f) return false;
        }
        return true;
    };
    Path circle16;
    for (int i = 0; i < 16; ++i) {
        float t = static_cast<float>(i) * 2 * 3.14159265f / 16;
        circle16.push_back({std::cos(t), std::sin(t)});
    }
    // A comb: a concave outline with 12 points.
    Path comb{{0, 0}, {5, 0}, {5, 2}, {4, 2}, {4, 1}, {3, 1}, {3, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    // The same L walked backwards. The pieces must still come out counter-clockwise.
    Path clockwiseEll(kEll.rbegin(), kEll.rend());

    struct Case {
        const char* what;
        Path path;
        float area;
        // For the 16-gon, 3 is the least possible when cutting along diagonals: it has 14
        // triangles' worth of area to share out, and a piece with 8 corners holds at most 6.
        std::size_t minPieces;
    };
    const std::vector<Case> cases = {
        {"convex square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1, 1},
        {"concave L", kEll, 3, 2},
        {"clockwise L", clockwiseEll, 3, 2},
        {"16-gon", circle16, std::fabs(area(circle16)), 3},
        {"comb", comb, 8, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto pieces = decomposeConvex(c.path);
        EXPECT_GE(pieces.size(), c.minPieces);
        float total = 0;
        for (auto& p : pieces) {
            // Eight corners is the limit of a Box2D polygon, so larger convex outlines must be cut
            // as well.
            EXPECT_LE(p.size(), 8u);
            EXPECT_GE(p.size(), 3u);
            EXPECT_TRUE(convex(p));
            EXPECT_GT(area(p), 0);  // counter-clockwise
            total += area(p);
        }
        // The areas must add up to that of the outline: a gap would make the sum too small, a
        // piece counted twice too large. The comb has 5 for its base and 1 for each of three
        // teeth.
        EXPECT_NEAR(total, c.area, 1e-4f);
    }

    EXPECT_TRUE(decomposeConvex({{0, 0}, {1, 1}, {2, 2}}).empty());  // flat
    EXPECT_TRUE(decomposeConvex({{0, 0}, {1, 0}}).empty());
    // Four points, but only two different ones, so nothing with an area is left.
    EXPECT_TRUE(decomposeConvex({{0, 0}, {1, 0}, {1, 0}, {0, 0}}).empty());
}

TEST_F(PhysicsTest, PolygonLoaderAcceptsPathsAndDropsDegenerateOnes) {
    nlohmann::json tree = {
        {"name", "piece"},
        {"components",
         {{{"type", "PolygonCollider2D"},
           {"paths",
            {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{3, 0}, {4, 0}, {4, 1}}, {{9, 9}, {9, 9}, {9, 9}}}}}}}};
    // The scene takes ownership of the built tree and returns its root, so the collider is active
    // without a copy being made.
    GameObject* o = scene().adopt(engine_.resources().build(tree));
    auto* poly = o->getComponent<PolygonCollider2D>();
    ASSERT_NE(poly, nullptr);
    // The paths are kept as loaded, including the one that repeats a single point. That one yields
    // no convex part, so the count below is two.
    EXPECT_EQ(poly->paths().size(), 3u);
    EXPECT_EQ(poly->partCount(), 2);
    std::vector<Collider2D*> hits;
    EXPECT_EQ(physics().castAtPoint({0.5f, 0.5f}, hits), 1);
    EXPECT_EQ(physics().castAtPoint({3.9f, 0.5f}, hits), 1);
    // The second path is a triangle below the line y = x - 3. At x = 3.1 it is only 0.1 high, at x
    // = 3.9 it is 0.9 high.
    EXPECT_EQ(physics().castAtPoint({3.1f, 0.5f}, hits), 0);
    EXPECT_EQ(physics().castAtPoint({9, 9}, hits), 0);
}

}  // namespace
}  // namespace velmora
