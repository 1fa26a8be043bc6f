// Scene objects and components, and the handles that refer to them.
//
// A GameObject owns its children and its components. Objects live either in the running
// scene (they get the lifecycle calls) or in a template tree loaded from content (they
// never do; Instantiate copies them into the scene).
//
// Lifecycle of a component, as the game relies on it:
//   Awake      once, when its object is first active in the hierarchy inside the scene
//              (at creation when it is created active);
//   OnEnable   each time it becomes active and enabled; OnDisable the reverse;
//   Start      once, before its first Update (in the frame after it was awakened);
//   Update     each frame while active and enabled; FixedUpdate at each fixed step;
//   OnDestroy  when the object is destroyed, at the end of the frame that asked for it.
//
// Handles (Ref<GameObject>, alias ObjectHandle, and Ref<T> for a component type T):
//   - A handle names one object or component by a slot of a HandleTable and the slot's
//     generation. Resolving it (get(), ->, bool) reads that slot: no lookup, no dereference of
//     the object. A slot's generation moves on when its object is destroyed, so a stale handle
//     resolves to null whatever has been made since, also an object made at the same address
//     or given the same slot.
//   - An object destroyed with Scene::destroy, and every component on it, resolves to null from
//     that call on (as byId does), although the object is only freed at the end of the frame; a
//     handle made from such an object is null. Freeing any object (a template, a detached tree)
//     ends its handles too.
//   - A component gets its slot when it is added to an object; a handle to a component that is
//     not on an object yet is null.
//   - Tables: each Scene has one, for the objects it creates and the copies it instantiates;
//     Resources has one for the trees it loads (templates, and scene files before they are
//     adopted); objects built detached in code (GameObject's own constructor) use one per
//     thread. An object keeps its slot for life: adopting a detached tree into the scene keeps
//     every handle into it valid. Tables are pooled and never freed, so a handle may be resolved
//     at any time, also after its scene and engine are gone (it is null then).
//   - Two handles compare equal when they resolve to the same object (all stale and null
//     handles are equal); a handle compares with a pointer by what it resolves to.
//   - T may be an incomplete type where a Ref<T> is only declared, copied or reset; resolving
//     it or making it from a T* needs T's definition. Main thread only, like the scene.
//
// Ids: ObjectId is given by the scene when an object first enters it (1, 2, ... per scene;
// 0 until then, and for templates); byId maps it back. Components get a scene sequence number
// the same way (the order they entered the scene; colliders order their queries by it).
// References a component holds to other objects are declared once (references(RefTable&),
// platform/refs.h): loading, instantiation and the scene dump all go through that declaration.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/assert.h"
#include "platform/math.h"

namespace velmora {

class Engine;
class Scene;
class GameObject;
class Component;
class RefTable;
template <class T>
class Ref;
using ObjectHandle = Ref<GameObject>;

using ObjectId = std::uint64_t;

namespace detail {
// One entry of a HandleTable: names its object or component while `generation` matches.
struct HandleSlot {
    // The GameObject, or the Component (as Component*); while the slot is free, the next free one.
    void* target = nullptr;
    std::uint32_t generation = 1;
};
}  // namespace detail

// The slots behind handles, for one set of objects (see the top of this file). Slots come in
// blocks that never move, so a handle can point at its slot.
class HandleTable {
public:
    // A table from the process-wide pool (made when the pool is empty).
    static HandleTable* acquire();
    // Gives the table back; it returns to the pool once its last slot is freed.
    static void release(HandleTable* table);
    // The calling thread's table for objects built outside any scene or loader.
    static HandleTable& detached();

    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    detail::HandleSlot* allocate(void* target);
    // Ends every handle to the slot's target and makes the slot reusable.
    void free(detail::HandleSlot* slot);

private:
    HandleTable() = default;
    ~HandleTable() = default;
    void recycle();

    static constexpr std::size_t kBlockSize = 256;
    std::vector<std::unique_ptr<detail::HandleSlot[]>> blocks_;
    std::size_t usedInLastBlock_ = kBlockSize;
    detail::HandleSlot* freeList_ = nullptr;
    std::size_t live_ = 0;
    bool owned_ = false;
};

// Owns a table from the pool for its lifetime.
class HandleTableLease {
public:
    HandleTableLease() : table_(HandleTable::acquire()) {}
    ~HandleTableLease() { HandleTable::release(table_); }
    HandleTableLease(const HandleTableLease&) = delete;
    HandleTableLease& operator=(const HandleTableLease&) = delete;
    HandleTable& operator*() const { return *table_; }

private:
    HandleTable* table_;
};

namespace detail {
// Where an object or component is registered; deliberately not copied with it (a copy is a
// new object and gets its own slot).
struct HandleEntry {
    HandleTable* table = nullptr;
    HandleSlot* slot = nullptr;
    std::uint64_t sequence = 0;  // components: order of entry into the scene

    HandleEntry() = default;
    HandleEntry(const HandleEntry&) {}
    HandleEntry& operator=(const HandleEntry&) { return *this; }
    void release() {
        if (slot) table->free(slot);
        slot = nullptr;
    }
};
}  // namespace detail

// What every Ref<T> holds: a slot and the generation it was made with.
class RefBase {
public:
    // Forgets the target (the handle becomes null).
    void reset() {
        slot_ = nullptr;
        generation_ = 0;
    }

protected:
    RefBase() = default;
    explicit RefBase(detail::HandleSlot* s) : slot_(s), generation_(s ? s->generation : 0) {}
    void* target() const { return slot_ && slot_->generation == generation_ ? slot_->target : nullptr; }
    static detail::HandleSlot* slotOf(const GameObject* o);
    static detail::HandleSlot* slotOf(const Component* c);

private:
    friend class RefTable;
    template <class U>
    friend class Ref;
    detail::HandleSlot* slot_ = nullptr;
    std::uint32_t generation_ = 0;
};

// Maps references inside a copied tree to their copies; references that point outside the
// copied tree are kept as they are. Used by Instantiate for the references components declare
// (references(RefTable&)) and by components that still remap their own fields (remap()).
class Remapper {
public:
    void add(const GameObject* from, GameObject* to) { objects_[from] = to; }
    void add(const Component* from, Component* to) { components_[from] = to; }
    GameObject* map(GameObject* o) const;
    Component* map(Component* c) const;
    template <class T>
    void operator()(T*& ref) const {
        if constexpr (std::is_base_of_v<GameObject, T>) {
            ref = static_cast<T*>(map(static_cast<GameObject*>(ref)));
        } else {
            ref = static_cast<T*>(map(static_cast<Component*>(ref)));
        }
    }
    template <class T>
    void operator()(std::vector<T*>& refs) const {
        for (auto& r : refs) (*this)(r);
    }
    // A handle keeps its value when it is null or stale.
    template <class T>
    void operator()(Ref<T>& ref) const;
    template <class T>
    void operator()(std::vector<Ref<T>>& refs) const {
        for (auto& r : refs) (*this)(r);
    }

private:
    std::unordered_map<const GameObject*, GameObject*> objects_;
    std::unordered_map<const Component*, Component*> components_;
};

class Component {
public:
    Component() = default;
    Component(const Component&) = default;
    Component& operator=(const Component&) = default;
    virtual ~Component();

    GameObject* gameObject() const { return object_; }
    // The engine of the scene its object is in; only while the object is in a scene.
    Engine& engine() const;
    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    // Active in hierarchy and enabled.
    bool isActiveAndEnabled() const;
    // A handle to this component (null before it is on an object, and once its object is
    // destroyed). Ref<T> r = component; gives one of the component's own type.
    Ref<Component> handle();
    // Order in which components entered this scene (1, 2, ... per scene; 0 while never in one).
    std::uint64_t sceneSequence() const { return entry_.sequence; }

    // Name of the component type, as used in content files.
    virtual std::string_view typeName() const = 0;
    // A copy for Instantiate; its references are remapped afterwards (see references()).
    virtual std::unique_ptr<Component> clone() const = 0;
    // Declares every reference the component holds to objects, components and assets: one line
    // per field, e.g. `t.ref("content", content);` (platform/refs.h). Content loading resolves
    // them from the file (the type's loader then reads only plain values), Instantiate remaps
    // them into the copy, the scene dump writes them.
    virtual void references(RefTable&) {}
    // The older way, for components whose fields are still raw pointers: remaps them by hand
    // after a copy. Runs after the declared references are remapped.
    virtual void remap(const Remapper&) {}

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void OnDestroy() {}
    // The app went to the background (true) or came back (false): Engine::setApplicationPaused.
    virtual void OnApplicationPause(bool /*paused*/) {}
    // The object or an ancestor moved, turned or scaled. Only called on components whose
    // listensToTransform() is true (fixed per type), so moving objects stays cheap.
    virtual void OnTransformChanged() {}
    virtual bool listensToTransform() const { return false; }

private:
    friend class GameObject;
    friend class Scene;
    friend class Engine;
    friend class RefBase;
    GameObject* object_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool onEnableCalled_ = false;
    detail::HandleEntry entry_;
};

// CRTP helper giving a component its copy and type name.
template <class Derived>
class ComponentOf : public Component {
public:
    std::unique_ptr<Component> clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    std::string_view typeName() const override { return Derived::kTypeName; }
};

class GameObject {
public:
    // A detached object, its slot in the thread's table for detached objects.
    explicit GameObject(std::string name = "GameObject");
    // A detached object with its slot in `table` (scenes and loaders).
    GameObject(std::string name, HandleTable& table);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    // Given by the scene when the object first enters it; 0 before.
    ObjectId id() const { return id_; }
    // A handle to this object (null once it is destroyed).
    ObjectHandle handle();
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }

    // --- hierarchy ---
    GameObject* parent() const { return parent_; }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
    std::size_t childCount() const { return children_.size(); }
    // i < childCount().
    GameObject* child(std::size_t i) const {
        VELMORA_ASSERT(i < children_.size(), "GameObject::child: index past the last child");
        return children_[i].get();
    }
    // Child by exact name, or by a path of names separated by '/'.
    GameObject* find(std::string_view path) const;
    // Adds a new empty child (active, identity local transform).
    GameObject* addChild(std::string name);
    // Takes a detached tree as the last child (into the scene, awakened, when this is in one).
    GameObject* adoptChild(std::unique_ptr<GameObject> tree);
    // Moves this object under newParent (nullptr: scene root when in a scene). Keeps the world
    // transform when worldPositionStays, else keeps the local one.
    void setParent(GameObject* newParent, bool worldPositionStays = true);
    std::size_t siblingIndex() const;
    // Path from the root of its tree, names joined by '/'.
    std::string path() const;
    Scene* scene() const { return scene_; }
    bool isDestroyed() const { return destroyRequested_; }

    // --- activity ---
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool a);

    // --- components ---
    template <class T, class... Args>
    T* addComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        attach(std::move(c));
        return raw;
    }
    // c: not null.
    Component* addComponent(std::unique_ptr<Component> c) { return attach(std::move(c)); }
    template <class T>
    T* getComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (auto* t = getComponent<T>()) return t;
        for (auto& ch : children_) {
            if (!includeInactive && !ch->activeSelf_) continue;
            if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
        }
        return nullptr;
    }
    template <class T>
    void getComponentsInChildren(std::vector<T*>& out, bool includeInactive = true) const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (auto& ch : children_)
            if (includeInactive || ch->activeSelf_) ch->getComponentsInChildren<T>(out, includeInactive);
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // Every object below this one, depth-first (objects marked for destruction skipped).
    void forEachDescendant(const std::function<void(GameObject&)>& fn) const;

    // --- transform (world units, angles in degrees about the view axis) ---
    Vec3 localPosition() const { return localPosition_; }
    void setLocalPosition(Vec3 p);
    float localAngle() const { return localAngle_; }
    void setLocalAngle(float deg);
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(Vec3 s);

    Vec3 position() const;
    void setPosition(Vec3 p);
    // World rotation about the view axis, in [0, 360).
    float angle() const;
    void setAngle(float deg);
    // Product of the scales up the chain (x, y and z independently).
    Vec3 lossyScale() const;
    // World point of a point given in this object's local space, and back.
    Vec2 transformPoint(Vec2 local) const;
    Vec2 inverseTransformPoint(Vec2 world) const;

    // Stamp that changes whenever the world transform of this object changes. Stamps come from
    // one process-wide counter and never repeat, so a reading cached beside an object's address
    // can never match a later object made at that address, in any scene.
    std::uint64_t transformStamp() const { return transformStamp_; }

private:
    friend class Scene;
    friend class Component;
    friend class RefBase;
    Component* attach(std::unique_ptr<Component> c);
    // Gives a component that was put on this object its slot.
    void registerComponent(Component* c);
    // Ends the handles of this object and its components (on destroy()).
    void releaseHandles();
    void transformChanged();
    // World affine transform: world = m * local + t; cached until a transform above changes.
    struct WorldXf {
        float a = 1, b = 0, c = 0, d = 1;  // [a b; c d]
        Vec2 t{};
        float z = 0;
        float angle = 0;
        Vec3 scale{1, 1, 1};
    };
    const WorldXf& world() const;
    void refreshActive(bool parentActive, bool notify);
    void setSceneRecursive(Scene* s);

    detail::HandleEntry entry_;
    ObjectId id_ = 0;
    std::string name_;
    std::string tag_ = "Untagged";
    GameObject* parent_ = nullptr;
    Scene* scene_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyRequested_ = false;
    Vec3 localPosition_{};
    float localAngle_ = 0;
    float localCos_ = 1, localSin_ = 0;  // of localAngle_
    Vec3 localScale_{1, 1, 1};
    std::vector<Component*> transformListeners_;
    std::uint64_t transformStamp_ = 0;
    mutable WorldXf world_;
    mutable bool worldDirty_ = true;
};

// The running scene: a root object holding every live object, id lookup, deferred destroy,
// and the scene's own counters (object ids, component sequence numbers) and handle table.
class Scene {
public:
    explicit Scene(Engine* engine);
    ~Scene();

    Engine& engine() const { return *engine_; }
    GameObject* root() const { return root_.get(); }

    // Creates an empty object under parent (the scene root when null) and awakes it.
    GameObject* create(std::string name, GameObject* parent = nullptr);
    // Deep copy of a tree (from a template or from the scene) under parent, awakened.
    GameObject* instantiate(const GameObject& original, GameObject* parent = nullptr);
    // Deep copy without entering any scene (used to build templates); the copies' slots are in
    // the original's table.
    static std::unique_ptr<GameObject> cloneTree(const GameObject& original);
    // Takes a detached tree (e.g. built by a loader: no parent, in no scene) into the scene under
    // parent (an object of this scene) and awakes it.
    GameObject* adopt(std::unique_ptr<GameObject> tree, GameObject* parent = nullptr);

    // Marks the object (and its subtree) for destruction at the end of the frame.
    void destroy(GameObject* obj);
    // Runs OnDestroy and frees every object marked since the last call.
    void flushDestroyed();

    // Live object by id, or null once it is destroyed (or marked for destruction).
    GameObject* byId(ObjectId id) const;

    // First object in depth-first scene order, inactive ones included.
    GameObject* findByName(std::string_view name) const;
    GameObject* findWithTag(std::string_view tag) const;  // active objects only
    std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
    // Object path from the root, e.g. "Canvas/PlayScreen/BtnHome".
    GameObject* findPath(std::string_view path) const;

    // Depth-first walk over every object in the scene (root excluded).
    void forEach(const std::function<void(GameObject&)>& fn) const;

    // An object enters or leaves the scene's id lookup (it gets its id, and its components
    // their sequence numbers, the first time).
    void registerObject(GameObject* o);
    void unregisterObject(GameObject* o);

    // Called when objects enter the running scene; runs Awake/OnEnable as needed.
    void activateTree(GameObject* top);

private:
    friend class GameObject;
    static std::unique_ptr<GameObject> cloneInto(const GameObject& original, HandleTable& table);
    void assignSequence(Component& c) {
        if (!c.entry_.sequence) c.entry_.sequence = nextSequence_++;
    }

    HandleTableLease handles_;  // first: outlives every object below
    Engine* engine_;
    ObjectId nextId_ = 1;
    std::uint64_t nextSequence_ = 1;
    std::unique_ptr<GameObject> root_;
    std::unordered_map<ObjectId, GameObject*> byId_;
    std::vector<GameObject*> pendingDestroy_;
};

// ---------------------------------------------------------------- handles

inline detail::HandleSlot* RefBase::slotOf(const GameObject* o) {
    return o ? o->entry_.slot : nullptr;
}
inline detail::HandleSlot* RefBase::slotOf(const Component* c) {
    return c ? c->entry_.slot : nullptr;
}

// A handle to a GameObject (T = GameObject) or to a component of type T (see the top of this
// file). Null-safe: get() is null when the handle is null or stale; -> on such a handle is a
// caller error.
template <class T>
class Ref : public RefBase {
public:
    using element_type = T;

    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : RefBase(RefBase::slotOf(p)) {}
    // From a handle to a derived type (Ref<Collider2D> from Ref<BoxCollider2D>).
    template <class U, class = std::enable_if_t<!std::is_same_v<U, T> && std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : RefBase(other) {}

    Ref& operator=(T* p) { return *this = Ref(p); }
    Ref& operator=(std::nullptr_t) {
        reset();
        return *this;
    }

    T* get() const {
        void* p = target();
        if constexpr (std::is_same_v<T, GameObject>) {
            return static_cast<GameObject*>(p);
        } else {
            return static_cast<T*>(static_cast<Component*>(p));
        }
    }
    T* operator->() const {
        T* p = get();
        assert(p && "resolving a null or stale handle");
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return target() != nullptr; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.target() == b.target(); }
    friend bool operator==(const Ref& a, const T* p) { return a.get() == p; }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.target() == nullptr; }
};

inline ObjectHandle GameObject::handle() {
    return ObjectHandle(this);
}

inline Ref<Component> Component::handle() {
    return Ref<Component>(this);
}

template <class T>
void Remapper::operator()(Ref<T>& ref) const {
    if (T* p = ref.get()) {
        T* mapped = p;
        (*this)(mapped);
        ref = mapped;
    }
}

}  // namespace velmora
