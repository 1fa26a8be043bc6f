/*
 * Implements the object tree of a scene, the lifecycle calls into components, lazily computed
 * world transforms and the slot tables that handles resolve through. An object takes a slot when
 * built, gets its id and lifecycle calls once Scene::adopt() links it in, and gives the slot back
 * when destroyed or freed. Activity changes travel down through refreshActive() and transform
 * changes through transformChanged(), while world() climbs to the parents when a value is read.
 * Copying builds the whole tree first and redirects references afterwards. Destruction has two
 * stages: destroy() disables and marks, then flushDestroyed() runs OnDestroy and frees.
 */
#include "platform/object.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

#include "platform/engine.h"
#include "platform/refs.h"
#include "platform/routine.h"
#include "platform/tween.h"

namespace velmora {

namespace {
// Transform stamps only have to differ from every earlier stamp of any object (see
// transformStamp()); one process-wide counter gives that for free across scenes.
std::atomic<std::uint64_t> gNextStamp{1};

// Tables that have no owner and no live slot. The mutex guards this list alone; allocate() and
// free() touch a table's own slots and counts without a lock.
struct TablePool {
    std::mutex mutex;
    std::vector<HandleTable*> idle;
};
// Never destroyed: a handle may be resolved (and a detached object freed) during exit.
TablePool& tablePool() {
    static TablePool* pool = new TablePool;
    return *pool;
}
}  // namespace

// ---------------------------------------------------------------- HandleTable

HandleTable* HandleTable::acquire() {
    TablePool& pool = tablePool();
    std::lock_guard lock(pool.mutex);
    HandleTable* t;
    if (pool.idle.empty()) {
        t = new HandleTable;
    } else {
        // A reused table keeps its blocks, free list and slot generations, so handles left from
        // its former owner still fail to match.
        t = pool.idle.back();
        pool.idle.pop_back();
    }
    t->owned_ = true;
    return t;
}

void HandleTable::release(HandleTable* table) {
    // Ownership is dropped before the count is checked. With three slots still live nothing more
    // happens here, and the third free() finds the table unowned and recycles it.
    table->owned_ = false;
    if (table->live_ == 0) table->recycle();
}

void HandleTable::recycle() {
    TablePool& pool = tablePool();
    std::lock_guard lock(pool.mutex);
    pool.idle.push_back(this);
}

HandleTable& HandleTable::detached() {
    // The lease ends with the thread, but objects built on it may live longer; their slots keep
    // the table out of the pool until the last one is freed.
    thread_local HandleTableLease lease;
    return *lease;
}

detail::HandleSlot* HandleTable::allocate(void* target) {
    // Freed slots are reused first, newest first. While a slot is free its target holds the next
    // free slot, so the list needs no storage of its own.
    detail::HandleSlot* s = freeList_;
    if (s) {
        freeList_ = static_cast<detail::HandleSlot*>(s->target);
    } else {
        // The count starts at kBlockSize, so the first allocation on an empty table also lands
        // here and makes a block. After that a new block comes when the free list is empty and 256
        // slots are handed out. Growing blocks_ moves the owning pointers, not the slots that
        // handles point at.
        if (usedInLastBlock_ == kBlockSize) {
            blocks_.push_back(std::make_unique<detail::HandleSlot[]>(kBlockSize));
            usedInLastBlock_ = 0;
        }
        s = &blocks_.back()[usedInLastBlock_++];
    }
    s->target = target;
    ++live_;
    return s;
}

void HandleTable::free(detail::HandleSlot* s) {
    s->target = nullptr;
    // A slot whose generation would wrap is retired rather than reused.
    if (s->generation != std::numeric_limits<std::uint32_t>::max()) {
        // The generation must move on before the slot joins the free list: a handle that still
        // matched would read the list link as its object. A handle made at generation 5 sees 6
        // here and resolves to null.
        ++s->generation;
        s->target = freeList_;
        freeList_ = s;
    } else {
        // The retired slot stays out of the free list with a null target, so it is not handed out
        // again, and handles holding the maximum generation no longer match it.
        s->generation = 0;
    }
    // This has to stay the last step, because once the table is back in the pool another thread
    // may acquire it.
    if (--live_ == 0 && !owned_) recycle();
}

// ---------------------------------------------------------------- Remapper

GameObject* Remapper::map(GameObject* o) const {
    if (!o) return nullptr;
    auto it = objects_.find(o);
    return it == objects_.end() ? o : it->second;
}

Component* Remapper::map(Component* c) const {
    if (!c) return nullptr;
    auto it = components_.find(c);
    return it == components_.end() ? c : it->second;
}

// ---------------------------------------------------------------- Component

Component::~Component() {
    // Does nothing if releaseHandles() already gave the slot back, since release() clears the slot
    // pointer.
    entry_.release();
}

Engine& Component::engine() const {
    VELMORA_ASSERT(object_ && object_->scene(), "Component::engine: the component's object is in no scene");
    return object_->scene()->engine();
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && object_ && object_->activeInHierarchy();
}

void Component::setEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    // Outside an active scene object, or before Awake, just the flag changes; refreshActive() or
    // attach() reads it later and makes the call then.
    if (!object_ || !object_->scene() || !object_->activeInHierarchy() || !awoken_) return;
    if (e && !onEnableCalled_) {
        // Set before the callback, so a nested setEnabled() inside OnEnable sees the true state
        // and the enable and disable calls stay paired.
        onEnableCalled_ = true;
        OnEnable();
    } else if (!e && onEnableCalled_) {
        onEnableCalled_ = false;
        OnDisable();
    }
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(std::string name) : GameObject(std::move(name), HandleTable::detached()) {}

GameObject::GameObject(std::string name, HandleTable& table) : name_(std::move(name)) {
    // The table pointer stays set after the slot is released: addChild(), registerComponent() and
    // cloneTree() reach the table through it.
    entry_.table = &table;
    entry_.slot = table.allocate(this);
    transformStamp_ = gNextStamp++;
}

GameObject::~GameObject() {
    entry_.release();
}

void GameObject::registerComponent(Component* c) {
    c->object_ = this;
    // A component added to an object already marked for destruction gets no slot, so handles to it
    // are null like those to the object itself.
    c->entry_.release();
    if (!destroyRequested_) {
        c->entry_.table = entry_.table;
        c->entry_.slot = entry_.table->allocate(c);
    }
    // On a detached object the number stays 0 until Scene::registerObject() assigns it.
    if (scene_) scene_->assignSequence(*c);
}

void GameObject::releaseHandles() {
    entry_.release();
    for (auto& c : components_) c->entry_.release();
}

Component* GameObject::attach(std::unique_ptr<Component> c) {
    VELMORA_ASSERT(c != nullptr, "GameObject::addComponent: no component");
    Component* raw = c.get();
    registerComponent(raw);
    // Stored before Awake runs, so the callback can already find the component through
    // getComponent().
    components_.push_back(std::move(c));
    if (raw->listensToTransform()) transformListeners_.push_back(raw);
    // A component added to a live, active object joins the lifecycle at once.
    if (scene_ && activeInHierarchy_) {
        raw->awoken_ = true;
        raw->Awake();
        // Awake may have disabled the component, toggled it so that OnEnable already ran, or
        // destroyed the object; each case must skip the call.
        if (raw->enabled_ && !raw->onEnableCalled_ && !destroyRequested_) {
            raw->onEnableCalled_ = true;
            raw->OnEnable();
        }
    }
    return raw;
}

// Follows one name per round and takes the first child that matches, without backtracking: if two
// siblings are called "A", "A/B" is searched under the first alone. An empty path returns this
// object, and so does a path used up by a trailing slash return the last match.
GameObject* GameObject::find(std::string_view path) const {
    const GameObject* cur = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const GameObject* next = nullptr;
        for (auto& ch : cur->children_)
            if (ch->name_ == part) {
                next = ch.get();
                break;
            }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<GameObject*>(cur);
}

GameObject* GameObject::addChild(std::string name) {
    if (scene_) return scene_->create(std::move(name), this);
    // A detached child shares its parent's table and takes over the activity flag without
    // callbacks, as lifecycle calls belong to the scene.
    auto child = std::make_unique<GameObject>(std::move(name), *entry_.table);
    child->parent_ = this;
    child->activeInHierarchy_ = activeInHierarchy_;
    GameObject* raw = child.get();
    children_.push_back(std::move(child));
    return raw;
}

GameObject* GameObject::adoptChild(std::unique_ptr<GameObject> tree) {
    if (scene_) return scene_->adopt(std::move(tree), this);
    GameObject* raw = tree.get();
    raw->parent_ = this;
    raw->refreshActive(activeInHierarchy_, false);
    children_.push_back(std::move(tree));
    raw->transformChanged();
    return raw;
}

void GameObject::setParent(GameObject* newParent, bool worldPositionStays) {
    if (!newParent && scene_) newParent = scene_->root();
    // The move takes the owning pointer out of the parent's child list, so an object without a
    // parent, such as a scene root or the top of a detached tree, is left where it is.
    if (newParent == parent_ || !parent_ || newParent == this) return;
    for (GameObject* p = newParent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    // Read before relinking, since these values are computed through the parent chain.
    Vec3 wp = position();
    float wa = angle();
    Vec3 ws = lossyScale();
    auto& siblings = parent_->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& u) { return u.get() == this; });
    std::unique_ptr<GameObject> self = std::move(*it);
    siblings.erase(it);
    parent_ = newParent;
    newParent->children_.push_back(std::move(self));
    if (worldPositionStays) {
        Vec3 ps = newParent->lossyScale();
        // Divides out the new parent's scale per axis: a world scale of 6 under a parent scale of
        // 2 becomes 3 locally. Where the parent's scale is 0 the world value is stored undivided.
        localScale_ = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                       ps.z != 0 ? ws.z / ps.z : ws.z};
        localAngle_ = normalizeAngle(wa - newParent->angle());
        Vec2 lp = newParent->inverseTransformPoint(wp.xy());
        localPosition_ = {lp.x, lp.y, wp.z - newParent->position().z};
    }
    if (newParent->scene_ != scene_) setSceneRecursive(newParent->scene_);
    refreshActive(newParent->activeInHierarchy_, scene_ != nullptr);
    transformChanged();
}

void GameObject::forEachDescendant(const std::function<void(GameObject&)>& fn) const {
    for (std::size_t i = 0; i < children_.size(); ++i) {
        GameObject& ch = *children_[i];
        if (ch.destroyRequested_) continue;
        fn(ch);
        ch.forEachDescendant(fn);
    }
}

std::size_t GameObject::siblingIndex() const {
    if (!parent_) return 0;
    auto& s = parent_->children_;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i].get() == this) return i;
    return 0;
}

std::string GameObject::path() const {
    // The scene root's name is left out, so the result fits findPath(). In a detached tree the top
    // object's name is included.
    if (!parent_ || (scene_ && parent_ == scene_->root())) return name_;
    return parent_->path() + "/" + name_;
}

void GameObject::setActive(bool a) {
    if (activeSelf_ == a) return;
    activeSelf_ = a;
    bool parentActive = parent_ ? parent_->activeInHierarchy_ : true;
    refreshActive(parentActive, scene_ != nullptr);
}

// Recomputes activity for this object and everything below it, and with notify set calls the
// components whose object changed state. The call depends on the difference from the stored flag,
// so an object whose flag already holds the new value gets no callback.
void GameObject::refreshActive(bool parentActive, bool notify) {
    bool now = parentActive && activeSelf_;
    bool was = activeInHierarchy_;
    activeInHierarchy_ = now;
    if (notify && now != was && !destroyRequested_) {
        if (now) {
            // Iterate by index: a callback may add components.
            for (std::size_t i = 0; i < components_.size(); ++i) {
                Component* c = components_[i].get();
                if (!c->awoken_) {
                    c->awoken_ = true;
                    c->Awake();
                }
                // The flag is read again for each component, because an earlier Awake or OnEnable
                // may have deactivated the object; the rest are then awakened but not enabled.
                if (c->enabled_ && !c->onEnableCalled_ && activeInHierarchy_) {
                    c->onEnableCalled_ = true;
                    c->OnEnable();
                }
            }
        } else {
            for (std::size_t i = 0; i < components_.size(); ++i) {
                Component* c = components_[i].get();
                if (c->onEnableCalled_) {
                    c->onEnableCalled_ = false;
                    c->OnDisable();
                }
            }
        }
    }
    // Passes on the current member, not the value computed above, so a change made by a callback
    // also reaches the children.
    for (std::size_t i = 0; i < children_.size(); ++i)
        children_[i]->refreshActive(activeInHierarchy_, notify);
}

void GameObject::setSceneRecursive(Scene* s) {
    // Leaves the old scene's lookup before joining the new one. Each object registers ahead of its
    // children, so a fresh tree A with children B and C, where B holds D, gets ids in the order A,
    // B, D, C.
    if (scene_ && scene_ != s) scene_->unregisterObject(this);
    scene_ = s;
    if (s) s->registerObject(this);
    for (auto& ch : children_) ch->setSceneRecursive(s);
}

void GameObject::setLocalPosition(Vec3 p) {
    // Setting the same value keeps the stamp and the cached world transform and wakes no
    // listeners.
    if (localPosition_ == p) return;
    localPosition_ = p;
    transformChanged();
}

void GameObject::setLocalAngle(float deg) {
    float a = normalizeAngle(deg);
    if (a == localAngle_) return;
    localAngle_ = a;
    float r = a * kDegToRad;
    // world() builds its matrix from this pair, so reading a transform needs no trigonometry.
    localCos_ = std::cos(r);
    localSin_ = std::sin(r);
    transformChanged();
}

void GameObject::setLocalScale(Vec3 s) {
    if (localScale_ == s) return;
    localScale_ = s;
    transformChanged();
}

const GameObject::WorldXf& GameObject::world() const {
    if (!worldDirty_) return world_;
    const float cs = localCos_, sn = localSin_;
    // Local matrix: rotation times scale.
    float la = cs * localScale_.x, lb = -sn * localScale_.y, lc = sn * localScale_.x, ld = cs * localScale_.y;
    WorldXf w;
    if (!parent_) {
        w.a = la, w.b = lb, w.c = lc, w.d = ld;
        w.t = localPosition_.xy();
        w.z = localPosition_.z;
        w.angle = localAngle_;
        w.scale = localScale_;
    } else {
        const WorldXf& p = parent_->world();
        w.a = p.a * la + p.b * lc;
        w.b = p.a * lb + p.b * ld;
        w.c = p.c * la + p.d * lc;
        w.d = p.c * lb + p.d * ld;
        // The parent's matrix turns and scales the local offset before its position is added.
        // Under a parent at (10, 0) turned by 90 degrees, a child at local (2, 0) lands at (10,
        // 2).
        w.t = {p.a * localPosition_.x + p.b * localPosition_.y + p.t.x,
               p.c * localPosition_.x + p.d * localPosition_.y + p.t.y};
        w.z = p.z + localPosition_.z;
        w.angle = normalizeAngle(p.angle + localAngle_);
        w.scale = {p.scale.x * localScale_.x, p.scale.y * localScale_.y, p.scale.z * localScale_.z};
    }
    world_ = w;
    worldDirty_ = false;
    return world_;
}

Vec3 GameObject::position() const {
    const WorldXf& w = world();
    return {w.t.x, w.t.y, w.z};
}

void GameObject::setPosition(Vec3 p) {
    if (!parent_) {
        setLocalPosition(p);
        return;
    }
    Vec2 l = parent_->inverseTransformPoint(p.xy());
    // Depth takes no part in rotation or scale: world() adds it up the chain, so subtracting the
    // parent's z is enough.
    setLocalPosition({l.x, l.y, p.z - parent_->world().z});
}

float GameObject::angle() const {
    return parent_ ? world().angle : localAngle_;
}

void GameObject::setAngle(float deg) {
    setLocalAngle(parent_ ? deg - parent_->angle() : deg);
}

Vec3 GameObject::lossyScale() const {
    return world().scale;
}

Vec2 GameObject::transformPoint(Vec2 local) const {
    const WorldXf& w = world();
    return {w.a * local.x + w.b * local.y + w.t.x, w.c * local.x + w.d * local.y + w.t.y};
}

Vec2 GameObject::inverseTransformPoint(Vec2 world) const {
    const WorldXf& w = this->world();
    float det = w.a * w.d - w.b * w.c;
    Vec2 q = world - w.t;
    if (det == 0) {
        // A zero scale collapses the plane: undo what can be undone, axis by axis.
        Vec2 inParent = parent_ ? parent_->inverseTransformPoint(world) : world;
        Vec2 r = rotate(inParent - localPosition_.xy(), -localAngle_);
        return {localScale_.x != 0 ? r.x / localScale_.x : r.x,
                localScale_.y != 0 ? r.y / localScale_.y : r.y};
    }
    // Inverse of the 2x2 matrix applied to the offset from the origin. With scale 2 at (10, 0),
    // world point (14, 6) gives q = (4, 6) and det = 4, so the local point is (2, 3).
    return {(w.d * q.x - w.b * q.y) / det, (-w.c * q.x + w.a * q.y) / det};
}

void GameObject::transformChanged() {
    // The stamp and dirty flag are set before the listeners run, so a listener reads this object's
    // new position. Descendants follow afterwards, also those already dirty, because each of them
    // needs a new stamp.
    transformStamp_ = gNextStamp++;
    worldDirty_ = true;
    for (std::size_t i = 0; i < transformListeners_.size(); ++i) transformListeners_[i]->OnTransformChanged();
    for (auto& ch : children_) ch->transformChanged();
}

// ---------------------------------------------------------------- Scene

Scene::Scene(Engine* engine) : engine_(engine), root_(std::make_unique<GameObject>("__root__", *handles_)) {
    // The root is linked directly instead of being registered, so it keeps id 0 and byId() does
    // not find it.
    root_->scene_ = this;
}

Scene::~Scene() {
    // Tear down without lifecycle calls into a half-destroyed engine.
    byId_.clear();
}

void Scene::registerObject(GameObject* o) {
    // An object that already has an id keeps it when it is registered again.
    if (!o->id_) o->id_ = nextId_++;
    for (auto& c : o->components_) assignSequence(*c);
    byId_[o->id()] = o;
}
void Scene::unregisterObject(GameObject* o) {
    byId_.erase(o->id());
}

GameObject* Scene::create(std::string name, GameObject* parent) {
    auto obj = std::make_unique<GameObject>(std::move(name), *handles_);
    return adopt(std::move(obj), parent);
}

GameObject* Scene::adopt(std::unique_ptr<GameObject> tree, GameObject* parent) {
    if (!parent) parent = root_.get();
    VELMORA_ASSERT(tree && !tree->parent_ && !tree->scene_, "Scene::adopt: the tree is not detached");
    VELMORA_ASSERT(parent->scene_ == this, "Scene::adopt: the parent is not in this scene");
    GameObject* raw = tree.get();
    tree->parent_ = parent;
    parent->children_.push_back(std::move(tree));
    // Compute hierarchy activity silently, then run the lifecycle over the whole tree at once,
    // so Awake of a root sees its whole subtree in place.
    raw->activeInHierarchy_ = false;
    raw->setSceneRecursive(this);
    // Clears the activity flag throughout the tree, so the notifying pass below sees a change on
    // each active object. One still flagged as active would be passed over and its components not
    // awakened.
    raw->refreshActive(false, false);
    activateTree(raw);
    raw->transformChanged();
    return raw;
}

void Scene::activateTree(GameObject* top) {
    bool parentActive = top->parent_ ? top->parent_->activeInHierarchy_ : true;
    top->refreshActive(parentActive, true);
}

namespace {
// Points the declared references of a copy at the copies of their targets.
class RemapTable : public RefTable {
public:
    explicit RemapTable(const Remapper& r) : remap_(r) {}

protected:
    void single(std::string_view, RefBase& r, const RefKind& kind, std::string_view) override {
        map(r, kind);
    }
    void list(std::string_view, const RefList& refs, const RefKind& kind) override {
        for (std::size_t i = 0, n = refs.size(refs.list); i < n; ++i) map(refs.at(refs.list, i), kind);
    }

private:
    void map(RefBase& r, const RefKind& kind) {
        // The kind tells whether the field names an object or a component, which are looked up in
        // separate maps. A reference that resolves to nothing is left untouched.
        if (kind.object) {
            if (GameObject* o = objectOf(r, kind)) point(r, remap_.map(o));
        } else if (Component* c = componentOf(r, kind)) {
            point(r, remap_.map(c));
        }
    }
    const Remapper& remap_;
};
}  // namespace

std::unique_ptr<GameObject> Scene::cloneTree(const GameObject& original) {
    return cloneInto(original, *original.entry_.table);
}

// Works in two passes: the first copies objects and components and records each original with its
// copy, the second redirects references. One pass would not do, as a component may refer to an
// object copied after it.
std::unique_ptr<GameObject> Scene::cloneInto(const GameObject& original, HandleTable& table) {
    Remapper remap;
    std::vector<std::pair<const GameObject*, GameObject*>> pairs;
    std::function<std::unique_ptr<GameObject>(const GameObject&)> copy = [&](const GameObject& src) {
        auto dst = std::make_unique<GameObject>(src.name_, table);
        dst->tag_ = src.tag_;
        dst->activeSelf_ = src.activeSelf_;
        dst->localPosition_ = src.localPosition_;
        dst->localAngle_ = src.localAngle_;
        dst->localCos_ = src.localCos_;
        dst->localSin_ = src.localSin_;
        dst->localScale_ = src.localScale_;
        remap.add(&src, dst.get());
        pairs.emplace_back(&src, dst.get());
        for (auto& c : src.components_) {
            auto cc = c->clone();
            // The clone still carries the original's object pointer; this call points it at the
            // new object and gives it a slot of its own.
            dst->registerComponent(cc.get());
            cc->enabled_ = c->enabled_;
            // Copied along with the component. Left set by a live original, they would keep the
            // copy from getting its own Awake, OnEnable and Start.
            cc->awoken_ = cc->started_ = cc->onEnableCalled_ = false;
            remap.add(c.get(), cc.get());
            if (cc->listensToTransform()) dst->transformListeners_.push_back(cc.get());
            dst->components_.push_back(std::move(cc));
        }
        for (auto& ch : src.children_) {
            auto cch = copy(*ch);
            cch->parent_ = dst.get();
            dst->children_.push_back(std::move(cch));
        }
        return dst;
    };
    auto result = copy(original);
    RemapTable refs(remap);
    for (auto& [src, dst] : pairs)
        for (auto& c : dst->components_) {
            c->references(refs);
            c->remap(remap);
        }
    return result;
}

GameObject* Scene::instantiate(const GameObject& original, GameObject* parent) {
    return adopt(cloneInto(original, *handles_), parent);
}

void Scene::destroy(GameObject* obj) {
    if (!obj || obj == root_.get() || obj->destroyRequested_) return;
    std::function<void(GameObject*)> mark = [&](GameObject* o) {
        o->destroyRequested_ = true;
        o->releaseHandles();
        byId_.erase(o->id());
        for (auto& ch : o->children_) mark(ch.get());
    };
    // Disable first so colliders and other registrations leave at once.
    bool wasActive = obj->activeInHierarchy_;
    // OnDisable runs before anything is marked, so callbacks can still resolve handles to the tree
    // and find its objects by id.
    if (wasActive) {
        std::function<void(GameObject*)> disable = [&](GameObject* o) {
            for (auto& c : o->components_)
                if (c->onEnableCalled_) {
                    c->onEnableCalled_ = false;
                    c->OnDisable();
                }
            for (auto& ch : o->children_) disable(ch.get());
        };
        disable(obj);
    }
    mark(obj);
    // Just the top of the subtree is queued, since freeing it frees everything below.
    pendingDestroy_.push_back(obj);
}

void Scene::flushDestroyed() {
    // The queue is swapped out before it is worked through, because OnDestroy may destroy more
    // objects. Those go into the emptied queue and are handled in the next round of the same call.
    while (!pendingDestroy_.empty()) {
        std::vector<GameObject*> batch;
        batch.swap(pendingDestroy_);
        for (GameObject* obj : batch) {
            std::function<void(GameObject*)> finish = [&](GameObject* o) {
                // Children finish before their parent, so a parent's OnDestroy still finds its
                // subtree in memory.
                for (auto& ch : o->children_) finish(ch.get());
                for (auto& c : o->components_)
                    if (c->awoken_) c->OnDestroy();
                engine_->routines().stopOwner(o->id());
                engine_->tweens().killOwner(o->id());
            };
            finish(obj);
            GameObject* parent = obj->parent_;
            if (!parent) continue;
            auto& s = parent->children_;
            auto it = std::find_if(s.begin(), s.end(), [&](auto& u) { return u.get() == obj; });
            // Erasing the owning pointer frees the object with its whole subtree.
            if (it != s.end()) s.erase(it);
        }
    }
}

GameObject* Scene::byId(ObjectId id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

void Scene::forEach(const std::function<void(GameObject&)>& fn) const {
    std::function<void(GameObject&)> walk = [&](GameObject& o) {
        // Walks by index, so fn may add children during the walk; those appended to a list still
        // being walked are visited too. An object marked for destruction hides everything below
        // it.
        for (std::size_t i = 0; i < o.children_.size(); ++i) {
            GameObject& ch = *o.children_[i];
            if (ch.destroyRequested_) continue;
            fn(ch);
            walk(ch);
        }
    };
    walk(*root_);
}

GameObject* Scene::findByName(std::string_view name) const {
    GameObject* found = nullptr;
    std::function<bool(GameObject&)> walk = [&](GameObject& o) {
        for (auto& ch : o.children_) {
            if (ch->destroyRequested_) continue;
            if (ch->name_ == name) {
                found = ch.get();
                return true;
            }
            // The returned flag ends every enclosing level as soon as a match is found, which
            // forEach() has no way to do.
            if (walk(*ch)) return true;
        }
        return false;
    };
    walk(*root_);
    return found;
}

GameObject* Scene::findWithTag(std::string_view tag) const {
    GameObject* found = nullptr;
    std::function<bool(GameObject&)> walk = [&](GameObject& o) {
        for (auto& ch : o.children_) {
            // An inactive object can be skipped with its whole subtree, as nothing below it is
            // active in the hierarchy.
            if (ch->destroyRequested_ || !ch->activeInHierarchy_) continue;
            if (ch->tag_ == tag) {
                found = ch.get();
                return true;
            }
            if (walk(*ch)) return true;
        }
        return false;
    };
    walk(*root_);
    return found;
}

std::vector<GameObject*> Scene::findAllWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    forEach([&](GameObject& o) {
        if (o.activeInHierarchy_ && o.tag_ == tag) out.push_back(&o);
    });
    return out;
}

GameObject* Scene::findPath(std::string_view path) const {
    // A leading slash is optional: "/Canvas" and "Canvas" give the same object. An empty path or
    // "/" alone gives the scene root.
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    GameObject* o = root_->find(path);
    return (o && !o->destroyRequested_) ? o : nullptr;
}

}  // namespace velmora
