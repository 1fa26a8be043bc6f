// Scene objects and components.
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
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/math.h"

namespace velmora {

class Engine;
class Scene;
class GameObject;
class Component;

using ObjectId = std::uint64_t;

// Maps references inside a copied tree to their copies; references that point outside the
// copied tree are kept as they are.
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

private:
    std::unordered_map<const GameObject*, GameObject*> objects_;
    std::unordered_map<const Component*, Component*> components_;
};

class Component {
public:
    virtual ~Component() = default;

    GameObject* gameObject() const { return object_; }
    Engine& engine() const;
    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    // Active in hierarchy and enabled.
    bool isActiveAndEnabled() const;

    // Name of the component type, as used in content files.
    virtual std::string_view typeName() const = 0;
    // A copy for Instantiate; reference fields are remapped afterwards through remap().
    virtual std::unique_ptr<Component> clone() const = 0;
    virtual void remap(const Remapper&) {}

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void OnDestroy() {}
    // The object or an ancestor moved, turned or scaled. Only called on components whose
    // listensToTransform() is true (fixed per type), so moving objects stays cheap.
    virtual void OnTransformChanged() {}
    virtual bool listensToTransform() const { return false; }

private:
    friend class GameObject;
    friend class Scene;
    friend class Engine;
    GameObject* object_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool onEnableCalled_ = false;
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
    explicit GameObject(std::string name = "GameObject");
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    ObjectId id() const { return id_; }
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }

    // --- hierarchy ---
    GameObject* parent() const { return parent_; }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
    std::size_t childCount() const { return children_.size(); }
    GameObject* child(std::size_t i) const { return children_[i].get(); }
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

    // Stamp that changes whenever the world transform of this object changes.
    std::uint64_t transformStamp() const { return transformStamp_; }

private:
    friend class Scene;
    friend class Component;
    Component* attach(std::unique_ptr<Component> c);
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

    ObjectId id_;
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

// The running scene: a root object holding every live object, id lookup, deferred destroy.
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
    // Deep copy without entering any scene (used to build templates).
    static std::unique_ptr<GameObject> cloneTree(const GameObject& original);
    // Takes a detached tree (e.g. built by a loader) into the scene under parent and awakes it.
    GameObject* adopt(std::unique_ptr<GameObject> tree, GameObject* parent = nullptr);

    // Marks the object (and its subtree) for destruction at the end of the frame.
    void destroy(GameObject* obj);
    // Runs OnDestroy and frees every object marked since the last call.
    void flushDestroyed();

    // Live object by id, or null once it is destroyed (or marked for destruction).
    GameObject* byId(ObjectId id) const;
    // True while o is a live object of this scene; never dereferences o, so a stale pointer
    // is safe to test.
    bool alive(const GameObject* o) const { return o && live_.count(o) != 0; }

    // First object in depth-first scene order, inactive ones included.
    GameObject* findByName(std::string_view name) const;
    GameObject* findWithTag(std::string_view tag) const;  // active objects only
    std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
    // Object path from the root, e.g. "Canvas/PlayScreen/BtnHome".
    GameObject* findPath(std::string_view path) const;

    // Depth-first walk over every object in the scene (root excluded).
    void forEach(const std::function<void(GameObject&)>& fn) const;

    // Used by the frame: components that have been awakened and still need Start.
    void registerObject(GameObject* o);
    void unregisterObject(GameObject* o);

    // Called when objects enter the running scene; runs Awake/OnEnable as needed.
    void activateTree(GameObject* top);

private:
    Engine* engine_;
    std::unique_ptr<GameObject> root_;
    std::unordered_map<ObjectId, GameObject*> byId_;
    std::unordered_set<const GameObject*> live_;
    std::vector<GameObject*> pendingDestroy_;
};

}  // namespace velmora
