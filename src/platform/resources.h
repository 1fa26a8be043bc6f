// Content loading: object trees ("templates") and scenes from JSON files, and sprite atlases.
//
// A template file is one object tree; its format is documented in docs/content-format.md.
// Component types are made and filled by the ComponentRegistry; every module registers its own.
// A component's references (objects, components, sprites, clips) are read through the fields it
// declares in references() (platform/refs.h) before its type's loader reads the plain values.
//
// Content is untrusted: level templates may arrive in downloaded bundles. Every load holds it to
// these limits and rules:
//   - a file is at most kMaxContentFileBytes, holds at most kMaxJsonValues values and nests
//     arrays and objects at most kMaxJsonDepth levels deep (the root is level 1);
//   - an object tree is at most kMaxTreeDepth objects deep, counted through includes, and one
//     load builds at most kMaxTreeObjects objects;
//   - includes nest at most kMaxIncludeFiles files deep and never lead back to a file that is
//     still being read (a cycle); one load reads at most kMaxIncludesPerLoad included files;
//   - every file content names (templates, includes, atlases, atlas images, sound clips)
//     resolves inside the content folder: absolute paths, `..` leading out and symbolic links
//     leading out are refused;
//   - every member has the type the format gives it, and required members are present.
// A file that breaks one of them is logged as an error "FILE: /member/path: what" (velmora::log,
// error level) and its load fails as a missing file does: loadTemplate and build return null,
// loadAtlas returns null. No exception leaves Resources. A missing file stays quiet.
//
// Component loaders take part by reading through the checked helpers at the end of this file
// (jsonValue, jsonMember, jsonVec2, LoadContext::object, ...). An exception escaping a loader
// fails the load: the JSON library's own (from j.value(), get(), operator[]) with the path of
// the component entry, the helpers' ContentValueError with the member's own path.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/object.h"
#include "platform/sprite.h"

namespace velmora {

class Resources;

// Sprite atlases by name, each sprite by name (what a content bundle brings along).
using AtlasSet = std::map<std::string, std::map<std::string, SpriteRef>>;

inline constexpr std::size_t kMaxContentFileBytes = 16u << 20;  // 16 MiB
inline constexpr std::size_t kMaxJsonValues = 1u << 20;
inline constexpr int kMaxJsonDepth = 128;
inline constexpr int kMaxTreeDepth = 64;
inline constexpr std::size_t kMaxTreeObjects = 1u << 16;
inline constexpr int kMaxIncludeFiles = 16;
inline constexpr std::size_t kMaxIncludesPerLoad = 256;

// What a component's loader sees while a file is read.
class LoadContext {
public:
    LoadContext(Resources& res, GameObject* root, GameObject* self, const AtlasSet* atlases = nullptr)
        : res_(res), root_(root), self_(self), atlases_(atlases) {}
    Resources& resources() const { return res_; }
    GameObject* root() const { return root_; }
    GameObject* self() const { return self_; }
    // An object reference: a path of names relative to the file's root object ("" or "." is
    // the root itself). Null when JSON null; null and a logged warning when no such object.
    // Anything but text or null throws ContentValueError.
    GameObject* object(const nlohmann::json& ref) const;
    template <class T>
    T* component(const nlohmann::json& ref) const {
        GameObject* o = object(ref);
        return o ? o->getComponent<T>() : nullptr;
    }
    // A list of references; JSON null is an empty list, anything but an array throws.
    template <class T>
    std::vector<T*> components(const nlohmann::json& refs) const {
        std::vector<T*> out;
        for (GameObject* o : objects(refs)) out.push_back(o ? o->getComponent<T>() : nullptr);
        return out;
    }
    std::vector<GameObject*> objects(const nlohmann::json& refs) const;
    // A sprite reference "atlas/name"; null when JSON null or unknown; throws when not text.
    // The atlases of the tree's own bundle, when it has one, come before the content folder's.
    SpriteRef sprite(const nlohmann::json& ref) const;

private:
    Resources& res_;
    GameObject* root_;
    GameObject* self_;
    const AtlasSet* atlases_;
};

class ComponentRegistry {
public:
    using Make = std::function<std::unique_ptr<Component>()>;
    using Load = std::function<void(Component&, const nlohmann::json&, LoadContext&)>;

    void add(const std::string& type, Make make, Load load);
    template <class T>
    void add(Load load) {
        add(
            std::string(T::kTypeName), [] { return std::make_unique<T>(); }, std::move(load));
    }
    bool has(const std::string& type) const { return entries_.count(type) != 0; }
    // Every registered type name, sorted.
    std::vector<std::string> types() const;
    std::unique_ptr<Component> make(const std::string& type) const;
    // Resolves the component's declared references from j, then runs the type's loader; the
    // exceptions of either pass through (Resources turns them into errors).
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

// Where a content path leads.
struct ContentPath {
    std::string file;     // absolute; with links resolved when the file exists
    bool exists = false;  // a regular file is there
    std::string refused;  // why the path may not be used (then `file` is empty); empty when it may
};

class Resources {
public:
    explicit Resources(std::string contentDir);

    const std::string& contentDir() const { return contentDir_; }
    ComponentRegistry& registry() { return registry_; }

    // A template or scene by resource path without extension, e.g. "Prefabs/chapter1/lv1";
    // cached. Null when no such file exists, and null (with a logged error) when the file or one
    // it includes is refused or broken; failures are not cached. The tree is not in any scene.
    GameObject* loadTemplate(const std::string& resourcePath);
    // Builds a detached tree from JSON (used for templates and scenes); `source` names it in
    // errors. Null (with a logged error) when the tree or a file it includes is broken. Its
    // objects have their slots in this loader's handle table, so handles into it hold when it is
    // adopted.
    std::unique_ptr<GameObject> build(const nlohmann::json& tree, const std::string& source = "(tree)");
    // The same for a tree from a content bundle: its sprite references look in `atlases` (the
    // bundle's own) before the content folder. The atlases must outlive nothing: sprites are shared.
    std::unique_ptr<GameObject> build(const nlohmann::json& tree, const std::string& source, const AtlasSet* atlases);
    // JSON text from outside the content folder (a bundle entry), under the same limits as a
    // content file. Nullopt and a logged error when broken.
    std::optional<nlohmann::json> parseJson(std::string_view text, const std::string& source) const;
    // An atlas document from outside the content folder, in the format of content/atlases: each
    // image name goes through `image`, which returns its absolute file, or empty to refuse it.
    // Nullopt and a logged error when broken or an image is refused.
    std::optional<std::map<std::string, SpriteRef>> atlasFromJson(
        const std::string& name, const nlohmann::json& doc, const std::string& source,
        const std::function<std::string(const std::string&)>& image) const;

    // A sprite atlas by name ("resultatlas"): every sprite in content/atlases/NAME.json.
    // Null when absent; null (with a logged error, once) when refused or broken.
    const std::map<std::string, SpriteRef>* loadAtlas(const std::string& name);
    // "atlas/sprite" or a sprite of an atlas; null when unknown.
    SpriteRef sprite(const std::string& atlas, const std::string& name);
    SpriteRef sprite(const std::string& ref);

    // Absolute path of a content file, unchecked (for files the game itself names).
    std::string path(const std::string& relative) const;
    // A path relative to the content folder, checked against the rules at the top of this file.
    ContentPath resolve(const std::string& relative) const;
    // A content JSON file read under the limits above. Nullopt when missing; nullopt and a
    // logged error when refused or not well-formed.
    std::optional<nlohmann::json> readJson(const std::string& relative) const;

private:
    HandleTableLease handles_;  // first: outlives the templates
    class Builder;
    std::string contentDir_;
    ComponentRegistry registry_;
    std::unordered_map<std::string, std::unique_ptr<GameObject>> templates_;
    std::unordered_map<std::string, std::map<std::string, SpriteRef>> atlases_;
    std::unordered_set<std::string> brokenAtlases_;  // reported once
};

// Reads a JSON number array as a vector (missing members keep the fallback's values). JSON null
// gives the fallback; anything but an array of numbers throws ContentValueError.
Vec3 jsonVec3(const nlohmann::json& j, Vec3 fallback = {});
Vec2 jsonVec2(const nlohmann::json& j, Vec2 fallback = {});
Color jsonColor(const nlohmann::json& j, Color fallback = Color::white());

// The kinds of JSON value, as errors name them ("text" is a JSON string).
enum class JsonKind { Null, Object, Array, Text, Number, Boolean };
JsonKind jsonKind(const nlohmann::json& j);
std::string_view jsonKindName(JsonKind k);

// What the checked reads below throw: what is wrong ("expected text, found number") and the
// value it is about. When that value sits in the file being loaded (not in a copy of it, as
// j.value(key, json()) makes), the loading boundary names its member path.
class ContentValueError : public std::runtime_error {
public:
    ContentValueError(const nlohmann::json* at, const std::string& what)
        : std::runtime_error(what), at_(at) {}
    const nlohmann::json* at() const { return at_; }

private:
    const nlohmann::json* at_;
};

// The member `key` of an object, or JSON null when absent (or when `j` is no object). Unlike
// j.value(key, json()) it is the member itself, so errors about it carry its path.
const nlohmann::json& jsonMember(const nlohmann::json& j, std::string_view key);
// Throws ContentValueError unless `j` is of that kind.
void jsonExpect(const nlohmann::json& j, JsonKind kind);
// Throws ContentValueError about `at` saying `what`.
[[noreturn]] void jsonFail(const nlohmann::json& at, const std::string& what);
// A number, strictly (get<T>() alone would take a boolean too); for an integer type a fraction
// is cut and a value outside the type's range refused.
template <class T>
T jsonNumber(const nlohmann::json& j) {
    jsonExpect(j, JsonKind::Number);
    if constexpr (std::is_integral_v<T>) {
        if (j.is_number_float()) {
            double v = j.get<double>();
            if (!(v >= static_cast<double>(std::numeric_limits<T>::min()) &&
                  v <= static_cast<double>(std::numeric_limits<T>::max())))
                jsonFail(j, "number out of range");
        }
    }
    return j.get<T>();
}
// The member `key` as T (a number type, bool or std::string), checked: absent or null gives
// the fallback, a value of another kind throws. The strict form of j.value(key, fallback).
template <class T>
T jsonValue(const nlohmann::json& j, std::string_view key, T fallback) {
    const nlohmann::json& m = jsonMember(j, key);
    if (m.is_null()) return fallback;
    if constexpr (std::is_same_v<T, bool>) {
        jsonExpect(m, JsonKind::Boolean);
        return m.get<bool>();
    } else if constexpr (std::is_arithmetic_v<T>) {
        return jsonNumber<T>(m);
    } else {
        static_assert(std::is_same_v<T, std::string>, "jsonValue reads numbers, booleans and text");
        jsonExpect(m, JsonKind::Text);
        return m.get<std::string>();
    }
}
// The member path of `target` inside `root` ("/children/0/name"; "" for the root itself), or
// nullopt when it is not inside `root`.
std::optional<std::string> jsonPathOf(const nlohmann::json& root, const nlohmann::json* target);

}  // namespace velmora
