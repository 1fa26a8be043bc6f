// The broadphase and the world queries: registered colliders in creation order with their world
// boxes packed beside them, scanned a block at a time (see physics.h).
#include "platform/physics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include <box2d/b2_collision.h>

#include "platform/assert.h"
#include "platform/physics_lanes.h"

namespace velmora {

using namespace detail::lanes;

// ---------------------------------------------------------------- broadphase

namespace {

// Boxes tested per scan step; the packed box arrays are padded to a whole number of blocks.
constexpr std::size_t kBlock = 8;

// A box that meets nothing, for padding and for slots left by removed colliders.
constexpr float kNone = std::numeric_limits<float>::infinity();

std::size_t paddedSize(std::size_t n) {
    return (n + kBlock - 1) / kBlock * kBlock;
}

bool bySequence(const Collider2D* a, const Collider2D* b) {
    return a->sequence() < b->sequence();
}

}  // namespace

Physics2D::Physics2D(Engine& e) : engine_(e) {
    dirty_.reserve(64);
    slots_.reserve(256);
    for (auto* v : {&minX_, &minY_, &maxX_, &maxY_, &centerX_, &centerY_, &reach_}) v->reserve(256);
}

Physics2D::~Physics2D() {
    for (Collider2D* c : slots_) {
        if (!c) continue;
        c->physics_ = nullptr;
        c->index_ = -1;
        c->queued_ = false;
    }
}

void Physics2D::setBox(int slot, const Collider2D* c) {
    const auto i = static_cast<std::size_t>(slot);
    // A shape without parts meets nothing: it never becomes a candidate.
    if (c && !c->parts_.empty()) {
        minX_[i] = c->aabb_.lowerBound.x;
        minY_[i] = c->aabb_.lowerBound.y;
        maxX_[i] = c->aabb_.upperBound.x;
        maxY_[i] = c->aabb_.upperBound.y;
        const bool lone = c->parts_.size() == 1;
        centerX_[i] = lone ? c->parts_[0].center.x : 0.0f;
        centerY_[i] = lone ? c->parts_[0].center.y : 0.0f;
        reach_[i] = lone ? c->parts_[0].reach : kNone;
    } else {
        minX_[i] = minY_[i] = kNone;
        maxX_[i] = maxY_[i] = -kNone;
        centerX_[i] = centerY_[i] = reach_[i] = 0.0f;
    }
}

void Physics2D::add(Collider2D& c) {
    c.poseDirty_ = true;
    c.physics_ = this;
    c.refresh();
    // Joining behind a later collider (a reactivated one keeps its old number) breaks the order
    // until the next query sorts the list again.
    if (c.sequence() < lastSequence_) unsorted_ = true;
    lastSequence_ = std::max(lastSequence_, c.sequence());
    c.index_ = static_cast<int>(slots_.size());
    c.queued_ = false;
    slots_.push_back(&c);
    if (minX_.size() < slots_.size()) {
        const std::size_t n = paddedSize(slots_.size());
        minX_.resize(n, kNone);
        minY_.resize(n, kNone);
        maxX_.resize(n, -kNone);
        maxY_.resize(n, -kNone);
        for (auto* v : {&centerX_, &centerY_, &reach_}) v->resize(n, 0.0f);
    }
    setBox(c.index_, &c);
    ++registered_;
}

void Physics2D::remove(Collider2D& c) {
    if (c.physics_ != this) return;
    if (c.queued_) {
        auto it = std::find(dirty_.begin(), dirty_.end(), &c);
        if (it != dirty_.end()) {
            *it = dirty_.back();
            dirty_.pop_back();
        }
    }
    setBox(c.index_, nullptr);
    if (static_cast<std::size_t>(c.index_) + 1 == slots_.size()) {
        slots_.pop_back();
    } else {
        slots_[static_cast<std::size_t>(c.index_)] = nullptr;
        ++holes_;
    }
    --registered_;
    c.physics_ = nullptr;
    c.index_ = -1;
    c.queued_ = false;
}

void Physics2D::queue(Collider2D& c) {
    c.queued_ = true;
    dirty_.push_back(&c);
}

// Squeezes out the slots of removed colliders and puts the list back into sequence order.
void Physics2D::reorder() {
    scratch_.clear();
    for (Collider2D* c : slots_)
        if (c) scratch_.push_back(c);
    if (unsorted_) std::sort(scratch_.begin(), scratch_.end(), bySequence);
    slots_.swap(scratch_);
    const std::size_t n = slots_.size(), padded = paddedSize(n);
    for (auto* v : {&minX_, &minY_, &maxX_, &maxY_, &centerX_, &centerY_, &reach_}) v->resize(padded);
    for (std::size_t i = 0; i < n; ++i) {
        slots_[i]->index_ = static_cast<int>(i);
        setBox(static_cast<int>(i), slots_[i]);
    }
    for (std::size_t i = n; i < padded; ++i) setBox(static_cast<int>(i), nullptr);
    holes_ = 0;
    unsorted_ = false;
    lastSequence_ = n ? slots_.back()->sequence() : 0;
    ++stats_.proxyReinserts;
}

void Physics2D::sync() {
    // Boxes of colliders still on the dirty list are rewritten just below.
    if (holes_ > 0 || unsorted_) reorder();
    for (Collider2D* c : dirty_) {
        c->queued_ = false;
        c->refresh();
        ++stats_.proxyUpdates;
        setBox(c->index_, c);
    }
    dirty_.clear();
}

template <class Visit>
void Physics2D::scan(const b2AABB& box, Visit&& visit) {
    const Lanes lx = splat(box.lowerBound.x), ly = splat(box.lowerBound.y);
    const Lanes ux = splat(box.upperBound.x), uy = splat(box.upperBound.y);
    const float *x0 = minX_.data(), *y0 = minY_.data(), *x1 = maxX_.data(), *y1 = maxY_.data();
    const std::size_t n = slots_.size();
    // Hits are few: test a whole block without branching, branch once on the result.
    static_assert(kBlock == 8);
    auto meets = [&](std::size_t at) {
        return bits4((load4(x0 + at) <= ux) & (lx <= load4(x1 + at)) & (load4(y0 + at) <= uy) &
                     (ly <= load4(y1 + at)));
    };
    for (std::size_t i = 0; i < n; i += kBlock) {
        unsigned hits = meets(i) | meets(i + 4) << 4;
        while (hits) {
            const auto bit = static_cast<std::size_t>(std::countr_zero(hits));
            hits &= hits - 1;
            Collider2D* c = slots_[i + bit];  // padding and empty slots never hit
            if (c && !visit(c, i + bit)) return;
        }
    }
}

// The bounding-circle test partPairMeets starts with, for a lone part against a slot, read from the
// packed arrays so that candidates it rejects are never touched. A little slack keeps it from
// ever being stricter than the exact test, whatever the compiler does with the arithmetic.
struct Physics2D::ReachTest {
    float x = 0, y = 0, reach = kNone;
    explicit ReachTest(const Collider2D& shape) {
        if (shape.parts_.size() != 1) return;
        x = shape.parts_[0].center.x;
        y = shape.parts_[0].center.y;
        reach = shape.parts_[0].reach;
    }
    bool operator()(const Physics2D& p, std::size_t slot) const {
        const float dx = x - p.centerX_[slot], dy = y - p.centerY_[slot], r = reach + p.reach_[slot];
        return dx * dx + dy * dy > r * r * 1.0001f;
    }
};

int Physics2D::overlapCollider(const Collider2D& shape, Collider2D** results, int capacity) {
    VELMORA_ASSERT(capacity >= 0 && (results || capacity == 0),
                   "Physics2D::overlapCollider: no room for results");
    int n = 0;
    if (shape.physics_ == this) {
        sync();
        ++stats_.queries;
        if (capacity > 0) {
            const Collider2D* self = &shape;
            const ReachTest apart(shape);
            // In sequence order, so the first `capacity` hits are the answer.
            scan(shape.aabb_, [&](Collider2D* c, std::size_t slot) {
                if (c == self || apart(*this, slot) || !partsMeet(*self, *c)) return true;
                results[n++] = c;
                return n < capacity;
            });
        }
    }
    for (int i = n; i < capacity; ++i) results[i] = nullptr;
    return n;
}

int Physics2D::overlapCollider(const Collider2D& shape, std::vector<Collider2D*>& results) {
    results.clear();
    if (shape.physics_ != this) return 0;
    sync();
    ++stats_.queries;
    const Collider2D* self = &shape;
    const ReachTest apart(shape);
    scan(shape.aabb_, [&](Collider2D* c, std::size_t slot) {
        if (c != self && !apart(*this, slot) && partsMeet(*self, *c)) results.push_back(c);
        return true;
    });
    return static_cast<int>(results.size());
}

namespace {
// Candidates for a point: boxes a little around it, since a shape's box and its containment test
// round differently and the box must never be the stricter of the two.
b2AABB pointBox(Vec2 p) {
    const float m = 1e-4f + 1e-5f * (std::fabs(p.x) + std::fabs(p.y));
    b2AABB box;
    box.lowerBound.Set(p.x - m, p.y - m);
    box.upperBound.Set(p.x + m, p.y + m);
    return box;
}
}  // namespace

int Physics2D::overlapPointAll(Vec2 p, std::vector<Collider2D*>& results) {
    results.clear();
    sync();
    ++stats_.queries;
    const b2Vec2 q(p.x, p.y);
    scan(pointBox(p), [&](Collider2D* c, std::size_t) {
        if (c->containsFresh(q)) results.push_back(c);
        return true;
    });
    return static_cast<int>(results.size());
}

Collider2D* Physics2D::overlapPoint(Vec2 p) {
    sync();
    ++stats_.queries;
    Collider2D* first = nullptr;
    const b2Vec2 q(p.x, p.y);
    scan(pointBox(p), [&](Collider2D* c, std::size_t) {
        if (!c->containsFresh(q)) return true;
        first = c;
        return false;
    });
    return first;
}

}  // namespace velmora
