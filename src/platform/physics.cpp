#include "platform/physics.h"

#include <algorithm>
#include <cmath>

#include <box2d/b2_collision.h>
#include <box2d/b2_common.h>
#include <fmt/format.h>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/resources.h"

namespace velmora {

namespace {

std::uint64_t gNextColliderSequence = 1;

// Points closer than this are one point. Box2D welds at half a linear slop; welding a little
// wider here means its hull never loses a point we counted.
constexpr float kWeld = 0.75f * b2_linearSlop;
constexpr float kMinArea = 1e-6f;

struct Pose {
    Vec2 position;
    float angle;  // degrees
    Vec2 scale;
};

// rotate() for the angles of a chain walk. Siblings under a turned parent (the markers under
// their turned group) ask for the same angle in a row, so the last sine and cosine are kept.
Vec2 rotateCached(Vec2 v, float deg) {
    static thread_local float lastDeg = 0, c = 1, s = 0;
    if (deg != lastDeg) {
        float r = deg * kDegToRad;
        c = std::cos(r);
        s = std::sin(r);
        lastDeg = deg;
    }
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// World pose of an object in one walk up the chain, with the same composition as
// GameObject::transformPoint (scale, then turn, then shift, level by level).
Pose worldPose(const GameObject& o) {
    Pose p{o.localPosition().xy(), o.localAngle(), o.localScale().xy()};
    for (const GameObject* a = o.parent(); a; a = a->parent()) {
        Vec3 ls = a->localScale();
        Vec2 v{p.position.x * ls.x, p.position.y * ls.y};
        float la = a->localAngle();
        if (la != 0) v = rotateCached(v, la);
        p.position = v + a->localPosition().xy();
        p.angle += la;
        p.scale = {p.scale.x * ls.x, p.scale.y * ls.y};
    }
    p.angle = normalizeAngle(p.angle);
    return p;
}

float cross(Vec2 o, Vec2 a, Vec2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

float signedArea(const std::vector<Vec2>& v) {
    float a = 0;
    for (std::size_t i = 0, n = v.size(); i < n; ++i) {
        const Vec2& p = v[i];
        const Vec2& q = v[(i + 1) % n];
        a += p.x * q.y - q.x * p.y;
    }
    return a * 0.5f;
}

// Counter-clockwise convex (collinear runs allowed) for a list of point indices.
bool convexCcw(const std::vector<Vec2>& pts, const std::vector<int>& idx) {
    std::size_t n = idx.size();
    if (n < 3) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (cross(pts[idx[i]], pts[idx[(i + 1) % n]], pts[idx[(i + 2) % n]]) < -1e-7f) return false;
    return true;
}

bool insideTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    // Strictly inside or on an edge; a shared vertex is not "inside".
    constexpr float eps = 1e-9f;
    return cross(a, b, p) >= -eps && cross(b, c, p) >= -eps && cross(c, a, p) >= -eps;
}

void toB2(Vec2 v, b2Vec2& out) {
    out.Set(v.x, v.y);
}

b2AABB toB2(const Aabb2& a) {
    b2AABB b;
    b.lowerBound.Set(a.min.x, a.min.y);
    b.upperBound.Set(a.max.x, a.max.y);
    return b;
}

Aabb2 fromB2(const b2AABB& b) {
    return {{b.lowerBound.x, b.lowerBound.y}, {b.upperBound.x, b.upperBound.y}};
}

bool bySequence(const Collider2D* a, const Collider2D* b) {
    return a->sequence() < b->sequence();
}

}  // namespace

// ---------------------------------------------------------------- decomposition

std::vector<std::vector<Vec2>> decomposeConvex(const std::vector<Vec2>& path, int maxVertices) {
    std::vector<std::vector<Vec2>> out;
    maxVertices = std::max(3, maxVertices);
    // Drop repeated points (and a closing copy of the first point).
    std::vector<Vec2> pts;
    for (Vec2 p : path)
        if (pts.empty() || (p - pts.back()).length() > kWeld) pts.push_back(p);
    while (pts.size() > 1 && (pts.front() - pts.back()).length() <= kWeld) pts.pop_back();
    if (pts.size() < 3 || std::fabs(signedArea(pts)) < kMinArea) return out;
    if (signedArea(pts) < 0) std::reverse(pts.begin(), pts.end());
    const int n = static_cast<int>(pts.size());

    std::vector<int> all(n);
    for (int i = 0; i < n; ++i) all[i] = i;
    std::vector<std::vector<int>> polys;
    if (convexCcw(pts, all)) {
        polys.push_back(all);
    } else {
        // Ear clipping into triangles.
        std::vector<int> ring = all;
        while (ring.size() > 3) {
            const std::size_t m = ring.size();
            bool clipped = false;
            for (std::size_t i = 0; i < m && !clipped; ++i) {
                int a = ring[(i + m - 1) % m], b = ring[i], c = ring[(i + 1) % m];
                if (cross(pts[a], pts[b], pts[c]) <= 1e-9f) continue;  // reflex or flat
                bool ear = true;
                for (int k : ring) {
                    if (k == a || k == b || k == c) continue;
                    if (insideTriangle(pts[k], pts[a], pts[b], pts[c])) {
                        ear = false;
                        break;
                    }
                }
                if (!ear) continue;
                polys.push_back({a, b, c});
                ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
                clipped = true;
            }
            if (!clipped) {
                // Self-intersecting or flat leftovers: drop a flat vertex if any, else give up on
                // the rest of the outline.
                bool dropped = false;
                for (std::size_t i = 0; i < m; ++i) {
                    int a = ring[(i + m - 1) % m], b = ring[i], c = ring[(i + 1) % m];
                    if (std::fabs(cross(pts[a], pts[b], pts[c])) <= 1e-9f) {
                        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
                        dropped = true;
                        break;
                    }
                }
                if (!dropped) {
                    log::warn(fmt::format(
                        "collider: outline of {} points is not simple; part of it is dropped", n));
                    ring.clear();
                }
            }
        }
        if (ring.size() == 3 && cross(pts[ring[0]], pts[ring[1]], pts[ring[2]]) > 1e-9f)
            polys.push_back(ring);

        // Merge neighbours across shared edges while the union stays convex and small enough.
        bool merged = true;
        while (merged) {
            merged = false;
            for (std::size_t i = 0; i < polys.size() && !merged; ++i) {
                for (std::size_t j = i + 1; j < polys.size() && !merged; ++j) {
                    auto& A = polys[i];
                    auto& B = polys[j];
                    if (A.size() + B.size() - 2 > static_cast<std::size_t>(maxVertices)) continue;
                    for (std::size_t ea = 0; ea < A.size() && !merged; ++ea) {
                        int p = A[ea], q = A[(ea + 1) % A.size()];
                        for (std::size_t eb = 0; eb < B.size(); ++eb) {
                            if (B[eb] != q || B[(eb + 1) % B.size()] != p) continue;
                            // A from q round to p, then B's points strictly between p and q.
                            std::vector<int> u;
                            for (std::size_t k = 0; k < A.size(); ++k)
                                u.push_back(A[(ea + 1 + k) % A.size()]);
                            for (std::size_t k = 2; k < B.size(); ++k) u.push_back(B[(eb + k) % B.size()]);
                            if (convexCcw(pts, u)) {
                                A = std::move(u);
                                polys.erase(polys.begin() + static_cast<std::ptrdiff_t>(j));
                                merged = true;
                            }
                            break;
                        }
                    }
                }
            }
        }
    }

    for (auto& poly : polys) {
        // A convex outline longer than the limit becomes a fan of pieces around its first point.
        std::size_t first = 1;
        while (first + 1 < poly.size()) {
            std::size_t last = std::min(poly.size() - 1, first + static_cast<std::size_t>(maxVertices) - 2);
            std::vector<Vec2> piece{pts[poly[0]]};
            for (std::size_t k = first; k <= last; ++k) piece.push_back(pts[poly[k]]);
            if (piece.size() >= 3 && signedArea(piece) >= kMinArea) out.push_back(std::move(piece));
            first = last;
        }
    }
    return out;
}

// ---------------------------------------------------------------- Collider2D

Collider2D::Collider2D() : sequence_(gNextColliderSequence++) {}

Collider2D::Collider2D(const Collider2D& other)
    : Component(other),
      isTrigger_(other.isTrigger_),
      offset_(other.offset_),
      sequence_(gNextColliderSequence++) {}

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
    if (std::fabs(signedArea(kept)) < kMinArea) return;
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
    const GameObject* o = gameObject();
    Pose pose = o ? worldPose(*o) : Pose{{}, 0, {1, 1}};
    if (!partsBuilt_ || !(pose.scale == builtScale_)) {
        parts_.clear();
        buildParts(pose.scale);
        builtScale_ = pose.scale;
        partsBuilt_ = true;
        if (physics_) ++physics_->stats_.shapeBuilds;
    }
    xf_.Set(b2Vec2(pose.position.x, pose.position.y), pose.angle * kDegToRad);
    if (parts_.empty()) {
        aabb_.lowerBound = aabb_.upperBound = xf_.p;
        return;
    }
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        Part& part = parts_[i];
        part.shape().ComputeAABB(&part.aabb, xf_, 0);
        part.center = b2Mul(xf_, part.isCircle ? part.circle.m_p : part.polygon.m_centroid);
        if (i == 0)
            aabb_ = part.aabb;
        else
            aabb_.Combine(part.aabb);
    }
}

bool Collider2D::OverlapPoint(Vec2 p) const {
    if (!physics_) return false;
    refresh();
    b2Vec2 q(p.x, p.y);
    for (const Part& part : parts_)
        if (part.shape().TestPoint(xf_, q)) return true;
    return false;
}

Aabb2 Collider2D::bounds() const {
    refresh();
    return fromB2(aabb_);
}

int Collider2D::overlapCollider(Collider2D** results, int capacity) const {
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

// ---------------------------------------------------------------- Physics2D

namespace {
// A loose list this long costs a query about as much as reinserting would.
constexpr std::size_t kMaxLoose = 96;
}  // namespace

Physics2D::Physics2D(Engine& e) : engine_(e) {
    hits_.reserve(64);
    dirty_.reserve(64);
    loose_.reserve(kMaxLoose + 1);
    looseBoxes_.reserve(kMaxLoose + 1);
}

Physics2D::~Physics2D() {
    for (Collider2D* c : colliders_) {
        c->physics_ = nullptr;
        c->proxy_ = b2_nullNode;
        c->index_ = -1;
        c->looseIndex_ = -1;
        c->queued_ = false;
    }
}

void Physics2D::add(Collider2D& c) {
    c.poseDirty_ = true;
    c.physics_ = this;
    c.refresh();
    c.proxy_ = tree_.CreateProxy(c.aabb_, &c);
    c.index_ = static_cast<int>(colliders_.size());
    c.queued_ = false;
    colliders_.push_back(&c);
}

void Physics2D::remove(Collider2D& c) {
    if (c.physics_ != this) return;
    if (c.queued_) {
        auto it = std::find(dirty_.begin(), dirty_.end(), &c);
        if (it != dirty_.end()) dirty_.erase(it);
    }
    setLoose(c, false);
    tree_.DestroyProxy(c.proxy_);
    Collider2D* last = colliders_.back();
    colliders_[c.index_] = last;
    last->index_ = c.index_;
    colliders_.pop_back();
    c.physics_ = nullptr;
    c.proxy_ = b2_nullNode;
    c.index_ = -1;
    c.queued_ = false;
}

void Physics2D::queue(Collider2D& c) {
    c.queued_ = true;
    dirty_.push_back(&c);
}

void Physics2D::setLoose(Collider2D& c, bool loose) {
    if (loose == (c.looseIndex_ >= 0)) return;
    if (loose) {
        c.looseIndex_ = static_cast<int>(loose_.size());
        loose_.push_back(&c);
        looseBoxes_.push_back(c.aabb_);
        return;
    }
    Collider2D* last = loose_.back();
    loose_[c.looseIndex_] = last;
    looseBoxes_[c.looseIndex_] = looseBoxes_.back();
    last->looseIndex_ = c.looseIndex_;
    loose_.pop_back();
    looseBoxes_.pop_back();
    c.looseIndex_ = -1;
}

void Physics2D::flushLoose() {
    const b2Vec2 still(0, 0);
    for (Collider2D* c : loose_) {
        tree_.MoveProxy(c->proxy_, c->aabb_, still);
        c->looseIndex_ = -1;
        ++stats_.proxyReinserts;
    }
    loose_.clear();
    looseBoxes_.clear();
}

void Physics2D::sync() {
    if (dirty_.empty()) return;
    for (Collider2D* c : dirty_) {
        c->queued_ = false;
        c->refresh();
        ++stats_.proxyUpdates;
        setLoose(*c, !tree_.GetFatAABB(c->proxy_).Contains(c->aabb_));
        if (c->looseIndex_ >= 0) looseBoxes_[c->looseIndex_] = c->aabb_;
    }
    dirty_.clear();
    if (loose_.size() > kMaxLoose) flushLoose();
}

// Every registered collider whose box may meet `box`: tree proxies with a current box, then
// the loose ones.
template <class Accept>
void Physics2D::collect(const b2AABB& box, Accept&& accept) {
    struct Callback {
        const b2DynamicTree* tree;
        Accept* accept;
        bool QueryCallback(int32 id) {
            auto* c = static_cast<Collider2D*>(tree->GetUserData(id));
            if (c->looseIndex_ < 0) (*accept)(c);
            return true;
        }
    } cb{&tree_, &accept};
    tree_.Query(&cb, box);
    // Hits are rare here: test all four sides without branching, branch once on the result.
    const float lx = box.lowerBound.x, ly = box.lowerBound.y, ux = box.upperBound.x, uy = box.upperBound.y;
    const b2AABB* boxes = looseBoxes_.data();
    for (std::size_t i = 0, n = looseBoxes_.size(); i < n; ++i) {
        const b2AABB& l = boxes[i];
        bool hit =
            (l.lowerBound.x <= ux) & (lx <= l.upperBound.x) & (l.lowerBound.y <= uy) & (ly <= l.upperBound.y);
        if (hit) accept(loose_[i]);
    }
}

namespace {
// Convex polygons overlap unless an edge normal of one separates them. Exact, and at our vertex
// counts several times cheaper than the general GJK distance; touching counts as overlapping,
// within the same tolerance b2TestOverlap allows.
bool polygonsOverlap(const b2PolygonShape& a, const b2Transform& xfA, const b2PolygonShape& b,
                     const b2Transform& xfB) {
    constexpr float kTouch = 10.0f * b2_epsilon;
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

bool Physics2D::testOverlap(const Collider2D& a, const Collider2D& b) {
    a.refresh();
    b.refresh();
    if (a.parts_.empty() || b.parts_.empty() || !b2TestOverlap(a.aabb_, b.aabb_)) return false;
    for (const auto& pa : a.parts_) {
        const b2Shape& sa = pa.shape();
        for (const auto& pb : b.parts_) {
            if (!b2TestOverlap(pa.aabb, pb.aabb)) continue;
            // Parts whose bounding circles are apart do not touch.
            float reach = pa.reach + pb.reach;
            if (b2DistanceSquared(pa.center, pb.center) > reach * reach) continue;
            // A part whose centre lies in the other overlaps it: the common case of a small
            // shape inside a large one (a marker in the frame, on its piece).
            const b2Shape& sb = pb.shape();
            if (sb.TestPoint(b.xf_, pa.center) || sa.TestPoint(a.xf_, pb.center)) return true;
            if (!pa.isCircle && !pb.isCircle) {
                if (polygonsOverlap(pa.polygon, a.xf_, pb.polygon, b.xf_)) return true;
            } else if (b2TestOverlap(&sa, 0, &sb, 0, a.xf_, b.xf_)) {
                return true;
            }
        }
    }
    return false;
}

int Physics2D::overlapCollider(const Collider2D& shape, Collider2D** results, int capacity) {
    hits_.clear();
    if (shape.physics_ == this) {
        sync();
        ++stats_.queries;
        const Collider2D* self = &shape;
        collect(shape.aabb_, [&](Collider2D* c) {
            if (c != self && testOverlap(*self, *c)) hits_.push_back(c);
        });
        std::sort(hits_.begin(), hits_.end(), bySequence);
    }
    int n = std::min(capacity, static_cast<int>(hits_.size()));
    for (int i = 0; i < n; ++i) results[i] = hits_[i];
    for (int i = n; i < capacity; ++i) results[i] = nullptr;
    return n;
}

int Physics2D::overlapCollider(const Collider2D& shape, std::vector<Collider2D*>& results) {
    results.clear();
    if (shape.physics_ != this) return 0;
    sync();
    ++stats_.queries;
    const Collider2D* self = &shape;
    collect(shape.aabb_, [&](Collider2D* c) {
        if (c != self && testOverlap(*self, *c)) results.push_back(c);
    });
    std::sort(results.begin(), results.end(), bySequence);
    return static_cast<int>(results.size());
}

int Physics2D::overlapPointAll(Vec2 p, std::vector<Collider2D*>& results) {
    results.clear();
    sync();
    ++stats_.queries;
    b2AABB box = toB2(Aabb2::around(p));
    collect(box, [&](Collider2D* c) {
        if (c->OverlapPoint(p)) results.push_back(c);
    });
    std::sort(results.begin(), results.end(), bySequence);
    return static_cast<int>(results.size());
}

Collider2D* Physics2D::overlapPoint(Vec2 p) {
    sync();
    ++stats_.queries;
    Collider2D* best = nullptr;
    b2AABB box = toB2(Aabb2::around(p));
    collect(box, [&](Collider2D* c) {
        if ((!best || c->sequence() < best->sequence()) && c->OverlapPoint(p)) best = c;
    });
    return best;
}

// ---------------------------------------------------------------- content

namespace {

void loadColliderCommon(Collider2D& c, const nlohmann::json& j) {
    if (!j.is_object()) return;
    if (auto it = j.find("isTrigger"); it != j.end() && it->is_boolean()) c.setTrigger(it->get<bool>());
    if (auto it = j.find("offset"); it != j.end()) c.setOffset(jsonVec2(*it, c.offset()));
}

PolygonCollider2D::Path jsonPath(const nlohmann::json& j) {
    PolygonCollider2D::Path path;
    if (!j.is_array()) return path;
    for (auto& p : j)
        if (p.is_array() && p.size() >= 2) path.push_back(jsonVec2(p));
    return path;
}

}  // namespace

void registerPhysicsComponents(ComponentRegistry& reg) {
    reg.add<BoxCollider2D>([](Component& c, const nlohmann::json& j, LoadContext&) {
        auto& box = static_cast<BoxCollider2D&>(c);
        loadColliderCommon(box, j);
        if (j.is_object())
            if (auto it = j.find("size"); it != j.end()) box.setSize(jsonVec2(*it, box.size()));
    });
    reg.add<CircleCollider2D>([](Component& c, const nlohmann::json& j, LoadContext&) {
        auto& circle = static_cast<CircleCollider2D&>(c);
        loadColliderCommon(circle, j);
        if (j.is_object())
            if (auto it = j.find("radius"); it != j.end() && it->is_number())
                circle.setRadius(it->get<float>());
    });
    reg.add<PolygonCollider2D>([](Component& c, const nlohmann::json& j, LoadContext& ctx) {
        auto& poly = static_cast<PolygonCollider2D&>(c);
        loadColliderCommon(poly, j);
        if (!j.is_object()) return;
        std::vector<PolygonCollider2D::Path> paths;
        if (auto it = j.find("paths"); it != j.end() && it->is_array())
            for (auto& p : *it) paths.push_back(jsonPath(p));
        if (auto it = j.find("points"); it != j.end()) paths.push_back(jsonPath(*it));
        std::size_t given = paths.size();
        poly.setPaths(std::move(paths));
        if (given > 0 && poly.convexParts().empty())
            log::warn("content: PolygonCollider2D on '" + ctx.self()->path() + "' has no usable outline");
    });
}

}  // namespace velmora
