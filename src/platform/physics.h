// 2D collision shapes and the queries the game asks of them: overlap of one shape against the
// others, point containment and the cast at a point used for picking.
//
// Nothing is simulated: shapes are Box2D primitives kept in a b2DynamicTree broadphase. Exact
// tests: polygon pairs by separating axes (exact for convex parts, and several times cheaper than
// GJK at 8 points or fewer), pairs with a circle by b2TestOverlap, points by b2Shape::TestPoint.
// Polygons carry no skin, so shapes 1 cm apart do not overlap. A collider's shapes live in its object's
// local space, scaled by the object's lossy scale; moving or turning the object only changes the
// shape transform, scaling it rebuilds the shapes.
//
// Moves are synced lazily: a transform change puts the collider on a dirty list, and every query
// first brings the dirty colliders' transforms up to date. So an object moved between two queries
// is seen at its new place by the second, and moving n objects costs n updates. A collider that
// stays inside its fat tree box needs nothing more; one that leaves it goes on a short "loose"
// list that queries scan directly instead of being reinserted at once, because the placement
// check jumps dozens of markers around between queries and reinsertion would dominate its cost.
// The loose ones go back into the tree when they return inside their box or the list grows long.
//
// Only colliders that are active and enabled in the running scene take part. Colliders of
// templates (never in a scene) never register.
//
// Result order: every query lists its colliders by ascending creation sequence number (the order
// the colliders were created or instantiated), independent of tree layout. Truncation to a
// capacity keeps the first ones in that order.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <box2d/b2_circle_shape.h>
#include <box2d/b2_dynamic_tree.h>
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
    // A copy (for Instantiate) has the same geometry, a new sequence number and no registration.
    Collider2D(const Collider2D& other);
    Collider2D& operator=(const Collider2D&) = delete;
    ~Collider2D() override;

    // Kept for content; the queries report triggers like any other shape.
    bool isTrigger() const { return isTrigger_; }
    void setTrigger(bool t) { isTrigger_ = t; }
    // Shift of the shape in the object's local space (before scale).
    Vec2 offset() const { return offset_; }
    void setOffset(Vec2 o);

    // Creation order; the order of every query result.
    std::uint64_t sequence() const { return sequence_; }
    // True while the collider is in the broadphase (active, enabled, in the running scene).
    bool registered() const { return physics_ != nullptr; }

    // Whether the shape contains the world point p (boundary included). A collider that is not
    // registered contains nothing.
    bool OverlapPoint(Vec2 p) const;
    // World axis-aligned box of the shape at the object's present transform.
    Aabb2 bounds() const;
    // Every other registered collider overlapping this one (Physics2D::overlapCollider).
    int overlapCollider(Collider2D** results, int capacity) const;
    // Convex parts the shape is made of at the present scale (0 for an empty or degenerate shape).
    int partCount() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnTransformChanged() override;

protected:
    // Derived shapes describe themselves through addConvex/addCircle, in the object's local space
    // multiplied by `scale` (the lossy scale; components may be negative).
    virtual void buildParts(Vec2 scale) const = 0;
    // A convex outline of 3 to 8 points (any winding); degenerate outlines are dropped.
    void addConvex(const Vec2* points, int count) const;
    void addCircle(Vec2 center, float radius) const;
    // The derived geometry changed: rebuild the shapes at the next use.
    void geometryChanged();

private:
    friend class Physics2D;

    struct Part {
        b2PolygonShape polygon;
        b2CircleShape circle;
        bool isCircle = false;
        b2AABB aabb{};        // world box at the present transform
        float reach = 0;      // farthest point from the centre (centroid, or circle centre)
        b2Vec2 center{0, 0};  // world centre at the present transform
        const b2Shape& shape() const {
            return isCircle ? static_cast<const b2Shape&>(circle) : static_cast<const b2Shape&>(polygon);
        }
    };

    // Brings transform, shapes and world boxes up to date when the object moved.
    void refresh() const;
    void unregister();

    bool isTrigger_ = false;
    Vec2 offset_{};
    std::uint64_t sequence_;

    // Registration (owned by Physics2D).
    Physics2D* physics_ = nullptr;
    int proxy_ = b2_nullNode;
    int index_ = -1;       // in Physics2D::colliders_
    int looseIndex_ = -1;  // in Physics2D::loose_ while the tree box is stale
    bool queued_ = false;  // on Physics2D's dirty list

    // World state, rebuilt lazily.
    mutable std::vector<Part> parts_;
    mutable b2Transform xf_;
    mutable b2AABB aabb_{};
    mutable Vec2 builtScale_{};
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
    // null. Returns the count. An unregistered `shape` overlaps nothing.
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

    int colliderCount() const { return static_cast<int>(colliders_.size()); }

    // Work counters, for tests and benchmarks.
    struct Stats {
        std::uint64_t queries = 0;
        std::uint64_t proxyUpdates = 0;    // dirty colliders synced
        std::uint64_t proxyReinserts = 0;  // tree reinsertions (loose colliders put back)
        std::uint64_t shapeBuilds = 0;     // shape rebuilds (first use, scale or geometry change)
    };
    const Stats& stats() const { return stats_; }

private:
    friend class Collider2D;
    void add(Collider2D& c);
    void remove(Collider2D& c);
    void queue(Collider2D& c);
    void sync();
    void setLoose(Collider2D& c, bool loose);
    void flushLoose();
    template <class Accept>
    void collect(const b2AABB& box, Accept&& accept);

    Engine& engine_;
    b2DynamicTree tree_;
    std::vector<Collider2D*> colliders_;  // registered
    std::vector<Collider2D*> dirty_;      // registered, moved since the last sync
    std::vector<Collider2D*> loose_;      // registered, outside their tree box
    std::vector<b2AABB> looseBoxes_;      // their present boxes, packed for the scan
    std::vector<Collider2D*> hits_;       // scratch of the running query
    Stats stats_;
};

}  // namespace velmora
