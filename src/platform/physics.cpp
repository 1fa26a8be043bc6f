// Collision shapes: the colliders, their convex parts at the object's pose, the decomposition of
// outlines into parts and the exact tests between parts. The broadphase and the world queries
// are in physics_broadphase.cpp, loading from content in physics_loader.cpp.
#include "platform/physics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <span>

#include <box2d/b2_collision.h>
#include <box2d/b2_common.h>
#include <fmt/format.h>

#include "geometry/polygon.h"
#include "platform/assert.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics_lanes.h"

namespace velmora {

using namespace detail::lanes;

namespace {

// Points closer than this are one point. Box2D welds at half a linear slop; welding a little
// wider here means its hull never loses a point we counted.
constexpr float kWeld = 0.75f * b2_linearSlop;
constexpr float kMinArea = 1e-6f;

// Decomposition in float, as Box2D takes the points: a corner turning less than this is flat, a
// union turning right by less than kConvexSlack still counts as convex.
constexpr float kFlatTurn = 1e-9f;
constexpr float kConvexSlack = 1e-7f;

geometry::PointF toPoint(Vec2 v) {
    return {v.x, v.y};
}

void toB2(Vec2 v, b2Vec2& out) {
    out.Set(v.x, v.y);
}

Aabb2 fromB2(const b2AABB& b) {
    return {{b.lowerBound.x, b.lowerBound.y}, {b.upperBound.x, b.upperBound.y}};
}

// Exact tests.

// Touching counts as overlapping within this distance: Box2D's overlap tolerance.
constexpr float kTouch = 10.0f * b2_epsilon;

// The distance b2Distance reports for two shapes whose cores are `distance` apart, radii
// applied, held against b2TestOverlap's tolerance.
bool withinTouch(float distance, float radii) {
    if (distance > radii && distance > b2_epsilon) return distance - radii < kTouch;
    return true;
}

// Distance from c to the segment v1-v2, measured as Box2D's simplex solver measures it (same
// operations, so the same rounding as b2TestOverlap on the same closest feature).
float segmentDistance(b2Vec2 c, b2Vec2 v1, b2Vec2 v2) {
    const b2Vec2 w1 = v1 - c, w2 = v2 - c, e = w2 - w1;
    const float d2 = -b2Dot(w1, e);
    if (d2 <= 0.0f) return b2Distance(c, v1);
    const float d1 = b2Dot(w2, e);
    if (d1 <= 0.0f) return b2Distance(c, v2);
    const float inv = 1.0f / (d1 + d2);
    const float a1 = d1 * inv, a2 = d2 * inv;
    return b2Distance(a1 * c + a2 * c, a1 * v1 + a2 * v2);
}

// b2PolygonShape::TestPoint, inline.
bool polygonContains(const b2PolygonShape& poly, const b2Transform& xf, b2Vec2 p) {
    const b2Vec2 local = b2MulT(xf.q, p - xf.p);
    for (int i = 0; i < poly.m_count; ++i)
        if (b2Dot(poly.m_normals[i], local - poly.m_vertices[i]) > 0.0f) return false;
    return true;
}

// Convex polygons overlap unless an edge normal of one separates them. Exact, and at our vertex
// counts several times cheaper than the general GJK distance; touching counts as overlapping,
// within the same tolerance b2TestOverlap allows.
bool polygonsOverlap(const b2PolygonShape& a, const b2Transform& xfA, const b2PolygonShape& b,
                     const b2Transform& xfB) {
    const b2Transform xf = b2MulT(xfA, xfB);  // b's space to a's
    b2Vec2 vb[b2_maxPolygonVertices];
    for (int j = 0; j < b.m_count; ++j) vb[j] = b2Mul(xf, b.m_vertices[j]);
    for (int i = 0; i < a.m_count; ++i) {
        const b2Vec2 n = a.m_normals[i], v = a.m_vertices[i];
        float least = b2Dot(n, vb[0] - v);
        for (int j = 1; j < b.m_count && least > kTouch; ++j) least = std::min(least, b2Dot(n, vb[j] - v));
        if (least > kTouch) return false;
    }
    for (int j = 0; j < b.m_count; ++j) {
        const b2Vec2 n = b2Mul(xf.q, b.m_normals[j]), v = vb[j];
        float least = b2Dot(n, a.m_vertices[0] - v);
        for (int i = 1; i < a.m_count && least > kTouch; ++i)
            least = std::min(least, b2Dot(n, a.m_vertices[i] - v));
        if (least > kTouch) return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- decomposition

std::vector<std::vector<Vec2>> decomposeConvex(const std::vector<Vec2>& path, int maxVertices) {
    std::vector<std::vector<Vec2>> out;
    maxVertices = std::max(3, maxVertices);
    // Drop repeated points (and a closing copy of the first point).
    std::vector<Vec2> welded;
    for (Vec2 p : path)
        if (welded.empty() || (p - welded.back()).length() > kWeld) welded.push_back(p);
    while (welded.size() > 1 && (welded.front() - welded.back()).length() <= kWeld) welded.pop_back();
    std::vector<geometry::PointF> pts;
    pts.reserve(welded.size());
    for (Vec2 p : welded) pts.push_back(toPoint(p));
    if (pts.size() < 3 || std::fabs(geometry::signedArea(pts)) < kMinArea) return out;
    if (geometry::signedArea(pts) < 0) std::reverse(pts.begin(), pts.end());
    const int n = static_cast<int>(pts.size());

    std::vector<geometry::Corners> polys;
    if (geometry::turnsLeft(pts, kConvexSlack)) {
        geometry::Corners all(n);
        for (int i = 0; i < n; ++i) all[i] = i;
        polys.push_back(std::move(all));
    } else {
        // The first ear each time, not the roundest: cheaper, and the queries see only the union
        // of the pieces, not their shapes.
        geometry::EarClipping<float> how;
        how.order = geometry::EarOrder::First;
        how.noEar = geometry::NoEar::DropFlatOrStop;
        how.minTurn = kFlatTurn;
        how.blockSlack = kFlatTurn;
        how.maxFlat = kFlatTurn;
        geometry::Triangulation t = geometry::triangulate(pts, how);
        if (!t.complete)
            log::warn(fmt::format("collider: outline of {} points is not simple; part of it is dropped", n));
        polys = geometry::mergeConvex(pts, std::move(t.triangles), maxVertices, kConvexSlack);
    }

    for (auto& poly : polys) {
        // A convex outline longer than the limit becomes a fan of pieces around its first point.
        std::size_t first = 1;
        while (first + 1 < poly.size()) {
            std::size_t last = std::min(poly.size() - 1, first + static_cast<std::size_t>(maxVertices) - 2);
            std::vector<geometry::PointF> piece{pts[poly[0]]};
            for (std::size_t k = first; k <= last; ++k) piece.push_back(pts[poly[k]]);
            if (piece.size() >= 3 && geometry::signedArea(piece) >= kMinArea) {
                std::vector<Vec2>& kept = out.emplace_back();
                for (geometry::PointF p : piece) kept.emplace_back(p.x, p.y);
            }
            first = last;
        }
    }
    return out;
}

// ---------------------------------------------------------------- Collider2D

Collider2D::Collider2D() = default;

Collider2D::Collider2D(const Collider2D& other)
    : Component(other), isTrigger_(other.isTrigger_), offset_(other.offset_) {}

Collider2D::~Collider2D() {
    unregister();
}

void Collider2D::setOffset(Vec2 o) {
    if (o == offset_) return;
    offset_ = o;
    geometryChanged();
}

void Collider2D::geometryChanged() {
    partsBuilt_ = false;
    poseDirty_ = true;
    if (physics_ && !queued_) physics_->queue(*this);
}

void Collider2D::OnEnable() {
    if (!physics_ && gameObject() && gameObject()->scene()) engine().physics().add(*this);
}

void Collider2D::OnDisable() {
    unregister();
}

void Collider2D::OnDestroy() {
    unregister();
}

void Collider2D::OnTransformChanged() {
    poseDirty_ = true;
    if (physics_ && !queued_) physics_->queue(*this);
}

void Collider2D::unregister() {
    if (physics_) physics_->remove(*this);
}

void Collider2D::addConvex(const Vec2* points, int count) const {
    VELMORA_ASSERT(count >= 0 && count <= b2_maxPolygonVertices && (points || count == 0),
                   "Collider2D::addConvex: more points than a convex part holds");
    b2Vec2 v[b2_maxPolygonVertices];
    std::vector<Vec2> kept;
    kept.reserve(b2_maxPolygonVertices);
    for (int i = 0; i < count; ++i) {
        bool near = false;
        for (Vec2 k : kept)
            if ((points[i] - k).length() <= kWeld) near = true;
        if (!near) kept.push_back(points[i]);
    }
    if (kept.size() < 3 || kept.size() > static_cast<std::size_t>(b2_maxPolygonVertices)) return;
    geometry::PointF outline[b2_maxPolygonVertices];
    for (std::size_t i = 0; i < kept.size(); ++i) outline[i] = toPoint(kept[i]);
    if (std::fabs(geometry::signedArea(std::span(outline, kept.size()))) < kMinArea) return;
    for (std::size_t i = 0; i < kept.size(); ++i) toB2(kept[i], v[i]);
    Part& part = parts_.emplace_back();
    part.polygon.Set(v, static_cast<int32>(kept.size()));
    // No skin: queries test the outline itself, not a rounded copy of it.
    part.polygon.m_radius = 0;
    for (int i = 0; i < part.polygon.m_count; ++i)
        part.reach = std::max(part.reach, b2Distance(part.polygon.m_vertices[i], part.polygon.m_centroid));
}

void Collider2D::addCircle(Vec2 center, float radius) const {
    if (!(radius > 0)) return;
    Part& part = parts_.emplace_back();
    part.isCircle = true;
    toB2(center, part.circle.m_p);
    part.circle.m_radius = radius;
    part.reach = radius;
}

void Collider2D::refresh() const {
    if (!poseDirty_) return;
    poseDirty_ = false;
    // The object's cached world pose: the shapes sit exactly where GameObject::position() and
    // transformPoint() put the object.
    const GameObject* o = gameObject();
    Vec2 position{}, scale{1, 1};
    if (o) {
        position = o->position().xy();
        scale = o->lossyScale().xy();
    }
    if (!partsBuilt_ || !(scale == builtScale_)) {
        parts_.clear();
        buildParts(scale);
        builtScale_ = scale;
        partsBuilt_ = true;
        needsTurn_ = false;
        for (const Part& part : parts_)
            if (!part.isCircle || part.circle.m_p.x != 0 || part.circle.m_p.y != 0) needsTurn_ = true;
        if (physics_) ++physics_->stats_.shapeBuilds;
    }
    xf_.p.Set(position.x, position.y);
    angleKnown_ = false;
    if (parts_.empty()) {
        aabb_.lowerBound = aabb_.upperBound = xf_.p;
        return;
    }
    // A circle about the object's own origin does not turn with it, so markers moved and turned
    // between queries skip the sine and cosine.
    const b2Transform& xf = needsTurn_ ? transform() : xf_;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        Part& part = parts_[i];
        if (part.isCircle) {
            // As b2Mul and b2CircleShape::ComputeAABB give it; a centre at the origin maps onto
            // the position itself.
            const b2Vec2 c = needsTurn_ ? b2Mul(xf, part.circle.m_p) : xf.p;
            const float r = part.circle.m_radius;
            part.center = c;
            part.aabb.lowerBound.Set(c.x - r, c.y - r);
            part.aabb.upperBound.Set(c.x + r, c.y + r);
        } else {
            const b2PolygonShape& poly = part.polygon;
            part.center = b2Mul(xf, poly.m_centroid);
            for (int k = 0; k < b2_maxPolygonVertices; ++k) {
                if (k < poly.m_count) {
                    part.world[k] = b2Mul(xf, poly.m_vertices[k]);
                    const b2Vec2 n = b2Mul(xf.q, poly.m_normals[k]);
                    part.lineX[k] = n.x;
                    part.lineY[k] = n.y;
                    part.lineD[k] = b2Dot(n, part.world[k]);
                } else {
                    part.lineX[k] = part.lineY[k] = 0;
                    part.lineD[k] = std::numeric_limits<float>::infinity();
                }
            }
            // b2PolygonShape::ComputeAABB over the same world points (no skin).
            b2Vec2 lower = part.world[0], upper = lower;
            for (int k = 1; k < poly.m_count; ++k) {
                lower = b2Min(lower, part.world[k]);
                upper = b2Max(upper, part.world[k]);
            }
            part.aabb.lowerBound = lower;
            part.aabb.upperBound = upper;
        }
        // Field by field: a whole-box copy right after the stores above stalls on forwarding.
        const b2AABB& box = part.aabb;
        if (i == 0) {
            aabb_.lowerBound.x = box.lowerBound.x;
            aabb_.lowerBound.y = box.lowerBound.y;
            aabb_.upperBound.x = box.upperBound.x;
            aabb_.upperBound.y = box.upperBound.y;
        } else {
            aabb_.Combine(box);
        }
    }
}

const b2Transform& Collider2D::transform() const {
    if (!angleKnown_) {
        angle_ = gameObject() ? gameObject()->angle() : 0.0f;
        angleKnown_ = true;
    }
    if (!turnValid_ || turnAngle_ != angle_) {
        xf_.q.Set(angle_ * kDegToRad);
        turnAngle_ = angle_;
        turnValid_ = true;
    }
    return xf_;
}

bool Collider2D::containsFresh(b2Vec2 p) const {
    for (const Part& part : parts_) {
        if (part.isCircle) {
            // b2CircleShape::TestPoint, with the world centre at hand.
            const b2Vec2 d = p - part.center;
            if (b2Dot(d, d) <= part.circle.m_radius * part.circle.m_radius) return true;
        } else if (polygonContains(part.polygon, transform(), p)) {
            return true;
        }
    }
    return false;
}

bool Collider2D::OverlapPoint(Vec2 p) const {
    if (!physics_) return false;
    refresh();
    return containsFresh(b2Vec2(p.x, p.y));
}

Aabb2 Collider2D::bounds() const {
    refresh();
    return fromB2(aabb_);
}

int Collider2D::overlapCollider(Collider2D** results, int capacity) const {
    VELMORA_ASSERT(capacity >= 0 && (results || capacity == 0),
                   "Collider2D::overlapCollider: no room for results");
    if (!physics_) {
        for (int i = 0; i < capacity; ++i) results[i] = nullptr;
        return 0;
    }
    return physics_->overlapCollider(*this, results, capacity);
}

int Collider2D::partCount() const {
    refresh();
    return static_cast<int>(parts_.size());
}

// ---------------------------------------------------------------- shapes

void BoxCollider2D::setSize(Vec2 s) {
    if (s == size_) return;
    size_ = s;
    geometryChanged();
}

void BoxCollider2D::buildParts(Vec2 scale) const {
    Vec2 h{size_.x * 0.5f, size_.y * 0.5f};
    Vec2 c = offset();
    Vec2 corners[4] = {
        {c.x - h.x, c.y - h.y}, {c.x + h.x, c.y - h.y}, {c.x + h.x, c.y + h.y}, {c.x - h.x, c.y + h.y}};
    for (Vec2& v : corners) v = {v.x * scale.x, v.y * scale.y};
    addConvex(corners, 4);
}

void CircleCollider2D::setRadius(float r) {
    if (r == radius_) return;
    radius_ = r;
    geometryChanged();
}

void CircleCollider2D::buildParts(Vec2 scale) const {
    Vec2 c = offset();
    addCircle({c.x * scale.x, c.y * scale.y}, radius_ * std::max(std::fabs(scale.x), std::fabs(scale.y)));
}

void PolygonCollider2D::setPaths(std::vector<Path> paths) {
    paths_ = std::move(paths);
    convex_.clear();
    for (const Path& p : paths_)
        for (auto& piece : decomposeConvex(p, b2_maxPolygonVertices)) convex_.push_back(std::move(piece));
    geometryChanged();
}

void PolygonCollider2D::buildParts(Vec2 scale) const {
    Vec2 c = offset();
    Vec2 v[b2_maxPolygonVertices];
    for (const Path& piece : convex_) {
        int n = 0;
        for (Vec2 p : piece) v[n++] = {(p.x + c.x) * scale.x, (p.y + c.y) * scale.y};
        addConvex(v, n);
    }
}

// ---------------------------------------------------------------- exact tests

// A circle part against a convex polygon part: the centre inside the outline, the outline's
// centre inside the circle, else the exact distance from the centre to the outline against the
// radius: the decision b2TestOverlap takes, without its GJK walk. The edge lines are tested in
// world space; where that rounds differently from b2PolygonShape::TestPoint, the centre lies
// within rounding of the outline and both ways find the circle overlapping.
bool Physics2D::circleMeetsPolygon(const Collider2D::Part& circle, const Collider2D::Part& polygon) {
    const b2Vec2 c = circle.center;
    const float r = circle.circle.m_radius;
    // An edge line this far from the centre separates the shapes whatever the rounding.
    const float apart = r + kTouch + 1e-3f + 1e-5f * (std::fabs(c.x) + std::fabs(c.y));
    const Lanes cx = splat(c.x), cy = splat(c.y);
    const Lanes s0 = load4(polygon.lineX) * cx + load4(polygon.lineY) * cy - load4(polygon.lineD);
    const Lanes s1 = load4(polygon.lineX + 4) * cx + load4(polygon.lineY + 4) * cy - load4(polygon.lineD + 4);
    const Lanes far = splat(apart), zero = splat(0);
    if (bits4((s0 > far) | (s1 > far))) return false;
    const unsigned outside = bits4(s0 > zero) | bits4(s1 > zero) << 4;
    if (!outside) return true;
    const b2Vec2 d = polygon.center - c;
    if (b2Dot(d, d) <= r * r) return true;  // b2CircleShape::TestPoint of the outline's centre
    // The nearest point of the outline lies on an edge the centre is outside of. Most pairs are
    // clear on squared distances: along an edge's span its distance is the separation from the
    // edge line, past an end the distance to the corner. Pairs within rounding of touching are
    // measured the way b2Distance measures them.
    const int n = polygon.polygon.m_count;
    const float slack = apart - r - kTouch;
    const float sure = r - slack, sureSq = sure > 0 ? sure * sure : -1.0f;
    const float clear = r + kTouch + slack, clearSq = clear * clear;
    bool unsure = false;
    for (unsigned edges = outside; edges; edges &= edges - 1) {
        const int i = std::countr_zero(edges), j = i + 1 < n ? i + 1 : 0;
        const b2Vec2 v1 = polygon.world[i], e = polygon.world[j] - v1, w = c - v1;
        const float along = b2Dot(w, e);
        float distanceSq;
        if (along <= 0.0f) {
            distanceSq = b2Dot(w, w);
        } else if (along >= b2Dot(e, e)) {
            const b2Vec2 w2 = c - polygon.world[j];
            distanceSq = b2Dot(w2, w2);
        } else {
            const float s = i < 4 ? s0[i] : s1[i - 4];
            distanceSq = s * s;
        }
        if (distanceSq < sureSq) return true;
        if (!(distanceSq > clearSq)) unsure = true;
    }
    if (!unsure) return false;
    float best = std::numeric_limits<float>::max();
    for (unsigned edges = outside; edges; edges &= edges - 1) {
        const int i = std::countr_zero(edges), j = i + 1 < n ? i + 1 : 0;
        best = std::min(best, segmentDistance(c, polygon.world[i], polygon.world[j]));
    }
    return withinTouch(best, r);
}

bool Physics2D::overlapsFresh(const Collider2D& a, const Collider2D& b) {
    if (a.parts_.empty() || b.parts_.empty() || !b2TestOverlap(a.aabb_, b.aabb_)) return false;
    return partsMeet(a, b);
}

bool Physics2D::partsMeet(const Collider2D& a, const Collider2D& b) {
    // A lone part's box is its collider's box, which the caller has tested.
    if (a.parts_.size() == 1 && b.parts_.size() == 1) return partPairMeets(a, a.parts_[0], b, b.parts_[0]);
    for (const auto& pa : a.parts_)
        for (const auto& pb : b.parts_)
            if (b2TestOverlap(pa.aabb, pb.aabb) && partPairMeets(a, pa, b, pb)) return true;
    return false;
}

inline bool Physics2D::partPairMeets(const Collider2D& a, const Collider2D::Part& pa, const Collider2D& b,
                                     const Collider2D::Part& pb) {
    // Parts whose bounding circles are apart do not touch.
    const float reach = pa.reach + pb.reach;
    if (b2DistanceSquared(pa.center, pb.center) > reach * reach) return false;
    if (pa.isCircle) {
        // b2Distance of two points, radii applied.
        if (pb.isCircle)
            return withinTouch((pa.center - pb.center).Length(), pa.circle.m_radius + pb.circle.m_radius);
        return circleMeetsPolygon(pa, pb);
    }
    if (pb.isCircle) return circleMeetsPolygon(pb, pa);
    // A part whose centre lies in the other overlaps it: the common case of a small shape inside
    // a large one (a piece in the frame).
    const b2Transform& xfA = a.transform();
    const b2Transform& xfB = b.transform();
    if (polygonContains(pb.polygon, xfB, pa.center) || polygonContains(pa.polygon, xfA, pb.center))
        return true;
    return polygonsOverlap(pa.polygon, xfA, pb.polygon, xfB);
}

bool Physics2D::testOverlap(const Collider2D& a, const Collider2D& b) {
    a.refresh();
    b.refresh();
    return overlapsFresh(a, b);
}

}  // namespace velmora
