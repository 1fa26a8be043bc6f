// Content loading: object trees ("templates") and scenes from JSON files, and sprite atlases.
//
// A template file is one object tree; its format is documented in docs/content-format.md.
// Component types are made and filled by the ComponentRegistry; every module registers its own.
// A component's references (objects, components, sprites, clips) are read through the fields it
// declares in references() (platform/refs.h) before its type's loader reads the plain values.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/object.h"
#include "platform/sprite.h"

namespace velmora {

class Resources;

// What a component's loader sees while a file is read.
class LoadContext {
public:
    LoadContext(Resources& res, GameObject* root, GameObject* self) : res_(res), root_(root), self_(self) {}
    Resources& resources() const { return res_; }
    GameObject* root() const { return root_; }
    GameObject* self() const { return self_; }
    // An object reference: a path of names relative to the file's root object ("" or "." is
    // the root itself). Null (and a logged warning) when absent or JSON null.
    GameObject* object(const nlohmann::json& ref) const;
    template <class T>
    T* component(const nlohmann::json& ref) const {
        GameObject* o = object(ref);
        return o ? o->getComponent<T>() : nullptr;
    }
    template <class T>
    std::vector<T*> components(const nlohmann::json& refs) const {
        std::vector<T*> out;
        if (refs.is_array())
            for (auto& r : refs) out.push_back(component<T>(r));
        return out;
    }
    std::vector<GameObject*> objects(const nlohmann::json& refs) const;
    // A sprite reference "atlas/name"; null when unknown.
    SpriteRef sprite(const nlohmann::json& ref) const;

private:
    Resources& res_;
    GameObject* root_;
    GameObject* self_;
};

class ComponentRegistry {
public:
    using Make = std::function<std::unique_ptr<Component>()>;
    using Load = std::function<void(Component&, const nlohmann::json&, LoadContext&)>;

    void add(const std::string& type, Make make, Load load);
    template <class T>
    void add(Load load) {
        add(std::string(T::kTypeName), [] { return std::make_unique<T>(); }, std::move(load));
    }
    bool has(const std::string& type) const { return entries_.count(type) != 0; }
    // Every registered type name, sorted.
    std::vector<std::string> types() const;
    std::unique_ptr<Component> make(const std::string& type) const;
    // Resolves the component's declared references from j, then runs the type's loader.
    void load(const std::string& type, Component& c, const nlohmann::json& j, LoadContext& ctx) const;

private:
    struct Entry {
        Make make;
        Load load;
    };
    std::unordered_map<std::string, Entry> entries_;
};

// Module registration hooks (each defined beside its components).
void registerRenderComponents(ComponentRegistry&);   // sprites, camera
void registerPhysicsComponents(ComponentRegistry&);  // collision shapes
void registerTweenComponents(ComponentRegistry&);    // scene-configured tweens
void registerUiComponents(ComponentRegistry&);       // canvas, rect, image, text, button
void registerAudioComponents(ComponentRegistry&);    // audio sources
void registerEffectComponents(ComponentRegistry&);   // animator states, particle bursts
void registerScrollComponents(ComponentRegistry&);   // paged scroll views, page dots
// Simulated bodies and their joints.
void registerRigidbodyComponents(ComponentRegistry&);

class Resources {
public:
    explicit Resources(std::string contentDir);

    const std::string& contentDir() const { return contentDir_; }
    ComponentRegistry& registry() { return registry_; }

    // A template by resource path without extension, e.g. "Prefabs/chapter1/lv1"; cached.
    // Null when no such file exists. The returned tree is not in any scene.
    GameObject* loadTemplate(const std::string& resourcePath);
    // Builds a detached tree from JSON (used for templates and scenes). Its objects have their
    // slots in this loader's handle table, so handles into it hold when it is adopted.
    std::unique_ptr<GameObject> build(const nlohmann::json& tree);

    // A sprite atlas by name ("resultatlas"): every sprite in content/atlases/NAME.json.
    // Null when absent.
    const std::map<std::string, SpriteRef>* loadAtlas(const std::string& name);
    // "atlas/sprite" or a sprite of an atlas; null when unknown.
    SpriteRef sprite(const std::string& atlas, const std::string& name);
    SpriteRef sprite(const std::string& ref);

    // Absolute path of a content file.
    std::string path(const std::string& relative) const;

private:
    HandleTableLease handles_;  // first: outlives the templates
    std::string contentDir_;
    ComponentRegistry registry_;
    std::unordered_map<std::string, std::unique_ptr<GameObject>> templates_;
    std::unordered_map<std::string, std::map<std::string, SpriteRef>> atlases_;
};

// Reads a JSON number array as a vector (missing members keep the fallback's values).
Vec3 jsonVec3(const nlohmann::json& j, Vec3 fallback = {});
Vec2 jsonVec2(const nlohmann::json& j, Vec2 fallback = {});
Color jsonColor(const nlohmann::json& j, Color fallback = Color::white());

}  // namespace velmora
