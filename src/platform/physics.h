// 2D collision shapes and the queries the game asks of them: overlap of one shape against the
// others, point containment and the cast at a point used for picking.
//
// Nothing is simulated: shapes are Box2D primitives. Exact tests: polygon pairs by separating
// axes (exact for convex parts, and several times cheaper than GJK at 8 points or fewer), circles
// against polygons by the distance from the centre to the outline, circle pairs by the distance of
// their centres; points by the shapes' own containment rule. Polygons carry no skin: shapes 0.01
// units apart do not overlap; touching counts as overlapping, within Box2D's overlap tolerance.
// A collider's shapes live in its object's local space, scaled by the object's lossy scale;
// moving or turning the object only changes the shape transform, scaling it rebuilds the shapes.
//
// Broadphase: a level holds a few hundred shapes at most, and the placement check moves dozens of
// markers between its queries, so the registered colliders sit in one flat list in creation order
// with their world boxes packed beside it. A query scans the boxes a block at a time; a move only
// rewrites the collider's box. Scanning in creation order gives results already in order and lets
// a query stop once its capacity is full.
//
// Moves are synced lazily: a transform change puts the collider on a dirty list, and every query
// first brings the dirty colliders' transforms up to date. So an object moved between two queries
// is seen at its new place by the second, and moving n objects costs n updates.
//
// Only colliders that are active and enabled in the running scene take part. Colliders of
// templates (never in a scene) never register.
//
// Result order: every query lists its colliders by ascending sequence number: the order in which
// they entered the scene (Component::sceneSequence; a tree adopted or instantiated enters depth
// first, an object's components before its children), counted per scene. Truncation to a
// capacity keeps the first ones in that order.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <box2d/b2_circle_shape.h>
#include <box2d/b2_polygon_shape.h>

#include "platform/aabb.h"
#include "platform/object.h"

namespace velmora {

class Engine;
class Physics2D;

// Base of every collision shape component.
class Collider2D : public Component {
public:
    Collider2D();
    // A copy (for Instantiate) has the same geometry and no registration; it gets its sequence
    // number when it enters the scene.
    Collider2D(const Collider2D& other);
    Collider2D& operator=(const Collider2D&) = delete;
    ~Collider2D() override;

    // Kept for content; the queries report triggers like any other shape.
    bool isTrigger() const { return isTrigger_; }
    void setTrigger(bool t) { isTrigger_ = t; }
    // Shift of the shape in the object's local space (before scale).
    Vec2 offset() const { return offset_; }
    void setOffset(Vec2 o);

    // Order of entry into the scene; the order of every query result (0 outside any scene).
    std::uint64_t sequence() const { return sceneSequence(); }
    // True while the collider is in the broadphase (active, enabled, in the running scene).
    bool registered() const { return physics_ != nullptr; }

    // Whether the shape contains the world point p (boundary included). A collider that is not
    // registered contains nothing.
    bool OverlapPoint(Vec2 p) const;
    // World axis-aligned box of the shape at the object's present transform.
    Aabb2 bounds() const;
    // Every other registered collider overlapping this one (Physics2D::overlapCollider, with the
    // same demands on results and capacity).
    int overlapCollider(Collider2D** results, int capacity) const;
    // Convex parts the shape is made of at the present scale (0 for an empty or degenerate shape).
    int partCount() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnTransformChanged() override;
    bool listensToTransform() const override { return true; }

protected:
    // Derived shapes describe themselves through addConvex/addCircle, in the object's local space
    // multiplied by `scale` (the lossy scale; components may be negative).
    virtual void buildParts(Vec2 scale) const = 0;
    // A convex outline of at most 8 points (any winding); degenerate outlines (fewer than 3
    // distinct points, no area) are dropped.
    void addConvex(const Vec2* points, int count) const;
    void addCircle(Vec2 center, float radius) const;
    // The derived geometry changed: rebuild the shapes at the next use.
    void geometryChanged();

private:
    friend class Physics2D;

    // What the queries read comes first, so a candidate's test touches few cache lines.
    struct Part {
        bool isCircle = false;
        float reach = 0;      // farthest point from the centre (centroid, or circle centre)
        b2Vec2 center{0, 0};  // world centre at the present transform
        b2AABB aabb{};        // world box at the present transform
        // A polygon's world outline at the present transform, kept for the circle tests: the
        // edge lines (normal, offset) packed for a 4-wide separation test, where unused lanes
        // never separate, and the vertices.
        float lineX[b2_maxPolygonVertices], lineY[b2_maxPolygonVertices], lineD[b2_maxPolygonVertices];
        b2Vec2 world[b2_maxPolygonVertices];
        b2PolygonShape polygon;
        b2CircleShape circle;
    };

    // Brings transform, shapes and world boxes up to date when the object moved.
    void refresh() const;
    // The shape transform with its rotation worked out (circles about their own centre skip it).
    const b2Transform& transform() const;
    // OverlapPoint at the present (already refreshed) pose.
    bool containsFresh(b2Vec2 p) const;
    void unregister();

    bool isTrigger_ = false;
    Vec2 offset_{};

    // Registration (owned by Physics2D).
    Physics2D* physics_ = nullptr;
    int index_ = -1;       // slot in Physics2D's list
    bool queued_ = false;  // on Physics2D's dirty list

    // World state, rebuilt lazily.
    mutable std::vector<Part> parts_;
    mutable b2Transform xf_;
    mutable b2AABB aabb_{};
    mutable Vec2 builtScale_{};
    mutable float angle_ = 0;          // world angle (degrees) of the present pose
    mutable bool angleKnown_ = false;  // angle_ was read for the present pose
    mutable float turnAngle_ = 0;      // the angle xf_.q was worked out for
    mutable bool turnValid_ = false;   // xf_.q matches turnAngle_
    mutable bool needsTurn_ = false;   // some part depends on the rotation
    mutable bool partsBuilt_ = false;
    mutable bool poseDirty_ = true;
};

// An axis-aligned box in the object's space: size (1, 1) centred on the offset by default.
class BoxCollider2D : public Collider2D {
public:
    static constexpr const char* kTypeName = "BoxCollider2D";
    std::string_view typeName() const override { return kTypeName; }
    std::unique_ptr<Component> clone() const override { return std::make_unique<BoxCollider2D>(*this); }

    Vec2 size() const { return size_; }
    void setSize(Vec2 s);

protected:
    void buildParts(Vec2 scale) const override;

private:
    Vec2 size_{1, 1};
};

// A circle; under a non-uniform scale the radius follows the larger axis.
class CircleCollider2D : public Collider2D {
public:
    static constexpr const char* kTypeName = "CircleCollider2D";
    std::string_view typeName() const override { return kTypeName; }
    std::unique_ptr<Component> clone() const override { return std::make_unique<CircleCollider2D>(*this); }

    float radius() const { return radius_; }
    void setRadius(float r);

protected:
    void buildParts(Vec2 scale) const override;

private:
    float radius_ = 0.5f;
};

// One or more closed outlines. Content normally gives convex paths of at most 8 points; a
// concave path or a longer one is split into convex parts of at most 8 points when it is set.
class PolygonCollider2D : public Collider2D {
public:
    static constexpr const char* kTypeName = "PolygonCollider2D";
    std::string_view typeName() const override { return kTypeName; }
    std::unique_ptr<Component> clone() const override { return std::make_unique<PolygonCollider2D>(*this); }

    using Path = std::vector<Vec2>;
    const std::vector<Path>& paths() const { return paths_; }
    void setPaths(std::vector<Path> paths);
    void setPath(Path path) { setPaths({std::move(path)}); }
    // The convex pieces the paths were split into (local space, before offset and scale).
    const std::vector<Path>& convexParts() const { return convex_; }

protected:
    void buildParts(Vec2 scale) const override;

private:
    std::vector<Path> paths_;
    std::vector<Path> convex_;
};

// Splits a simple closed outline into convex pieces of at most maxVertices points (counter-
// clockwise). Degenerate outlines give nothing. Exposed for content tools and tests.
std::vector<std::vector<Vec2>> decomposeConvex(const std::vector<Vec2>& path, int maxVertices = 8);

class Physics2D {
public:
    explicit Physics2D(Engine& e);
    ~Physics2D();
    Physics2D(const Physics2D&) = delete;
    Physics2D& operator=(const Physics2D&) = delete;

    // Every other registered collider overlapping `shape` (exact test; touching counts), first
    // `capacity` of them in sequence order, into results; the slots after the count are set to
    // null. Returns the count. An unregistered `shape` overlaps nothing. results holds at least
    // `capacity` slots (capacity >= 0; results may be null for 0).
    int overlapCollider(const Collider2D& shape, Collider2D** results, int capacity);
    // Same, every overlapping collider (results is cleared first; reuse it to avoid allocation).
    int overlapCollider(const Collider2D& shape, std::vector<Collider2D*>& results);
    // The first collider (in sequence order) containing p, or null.
    Collider2D* overlapPoint(Vec2 p);
    // Every collider containing p, in sequence order (results is cleared first).
    int overlapPointAll(Vec2 p, std::vector<Collider2D*>& results);
    // The 2D cast along a view ray through the world point p. The camera looks straight along the
    // depth axis, so the ray meets exactly the shapes that contain p.
    int castAtPoint(Vec2 p, std::vector<Collider2D*>& results) { return overlapPointAll(p, results); }

    // Exact overlap of two colliders at their present transforms, registered or not.
    static bool testOverlap(const Collider2D& a, const Collider2D& b);

    int colliderCount() const { return registered_; }

    // Work counters, for tests and benchmarks.
    struct Stats {
        std::uint64_t queries = 0;
        std::uint64_t proxyUpdates = 0;    // dirty colliders synced
        std::uint64_t proxyReinserts = 0;  // broadphase reorders (the list squeezed or re-sorted)
        std::uint64_t shapeBuilds = 0;     // shape rebuilds (first use, scale or geometry change)
    };
    const Stats& stats() const { return stats_; }

private:
    friend class Collider2D;
    void add(Collider2D& c);
    void remove(Collider2D& c);
    void queue(Collider2D& c);
    void sync();
    void reorder();
    // Writes the slot's packed box: the collider's, or one that meets nothing.
    void setBox(int slot, const Collider2D* c);
    // Calls visit(c, slot) for every registered collider whose box meets `box`, in sequence
    // order, until visit returns false.
    template <class Visit>
    void scan(const b2AABB& box, Visit&& visit);
    struct ReachTest;
    // Exact overlap at the present poses; partsMeet assumes the colliders' boxes meet.
    static bool overlapsFresh(const Collider2D& a, const Collider2D& b);
    static bool partsMeet(const Collider2D& a, const Collider2D& b);
    static bool partPairMeets(const Collider2D& a, const Collider2D::Part& pa, const Collider2D& b,
                              const Collider2D::Part& pb);
    static bool circleMeetsPolygon(const Collider2D::Part& circle, const Collider2D::Part& polygon);

    Engine& engine_;
    // Registered colliders by ascending sequence; null marks a slot left by a removed one until
    // the next reorder.
    std::vector<Collider2D*> slots_;
    // The slots' world boxes, packed per coordinate and padded with empty boxes to whole blocks.
    std::vector<float> minX_, minY_, maxX_, maxY_;
    // Beside them, the bounding circle of a lone part (infinite for shapes of several parts).
    std::vector<float> centerX_, centerY_, reach_;
    std::vector<Collider2D*> dirty_;  // registered, moved since the last sync
    std::vector<Collider2D*> scratch_;
    int registered_ = 0;
    int holes_ = 0;                   // null slots
    bool unsorted_ = false;           // a collider joined after one with a higher sequence
    std::uint64_t lastSequence_ = 0;  // highest sequence appended since the last reorder
    Stats stats_;
};

}  // namespace velmora
