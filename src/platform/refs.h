// Reference tables: a component declares the references it holds once, and every user of
// references goes through that declaration.
//
//     void ScrollView::references(RefTable& t) {
//         t.ref("content", content);    // Ref<RectTransform>
//         t.ref("viewport", viewport);
//     }
//     void PageIndicator::references(RefTable& t) {
//         t.ref("scrollView", scrollView);
//         t.ref("dots", dots);          // std::vector<ObjectHandle>
//     }
//     void Button::references(RefTable& t) {
//         t.each("onClick", onClickCalls, [](RefTable& t, BoundCall& c) { t.ref("target", c.target, "."); });
//     }
//
// Names are the fields' names in content files. Kinds of field, and what content gives them:
//   Ref<GameObject>, Ref<T>   one object, or one component of type T (the object carrying it):
//                             a path of names relative to the file's root, "." the root itself
//   std::vector<Ref<...>>     a list: an array of such paths
//   std::array<Ref<...>, N>   a fixed list: an array of up to N paths
//   SpriteRef                 "atlas/name"
//   AudioClipRef              the clip's name
//   each(name, items, fn)     a list of values that carry references of their own (`fn` declares
//                             them for one item): an array of objects.
// The users:
//   loading      runs before the type's loader reads the plain values (so a loader may use a
//                sprite it was given). A field named in the file takes what the file names (null
//                when nothing is there; a component path whose object lacks a T gives null); an
//                absent field keeps its value, unless a `missing` path is given, which is then
//                resolved instead. An `each` list gets one item per object of the file's array,
//                in order (non-objects make none), item i's references from the i-th object; the
//                type's loader then reads the items' plain values from the same objects.
//   instantiate  every reference into the copied tree points at the copy; references to objects
//                outside it, and null or stale ones, are kept as they are.
//   scene dump   referencesJson(): objects by path, components by their object's path, sprites
//                and clips by name.
// Tables may add items to an `each` list (default-made): loading does, and so may a table that
// gives every reference of a fresh component something to point at.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/object.h"
#include "platform/sprite.h"

namespace velmora {

struct AudioClip;
using AudioClipRef = std::shared_ptr<const AudioClip>;

// What a reference field may point at.
struct RefKind {
    bool object = false;        // a GameObject; else a component
    std::string_view typeName;  // the component type's content name ("" for a base type)
    // The component of the field's type on an object, or null.
    Component* (*pick)(const GameObject&) = nullptr;
};

template <class T>
const RefKind& refKindOf() {
    static const RefKind kind = [] {
        RefKind k;
        if constexpr (std::is_same_v<T, GameObject>) {
            k.object = true;
        } else {
            static_assert(std::is_base_of_v<Component, T>, "a Ref names a GameObject or a component");
            if constexpr (requires { T::kTypeName; }) k.typeName = T::kTypeName;
            k.pick = [](const GameObject& o) -> Component* { return o.getComponent<T>(); };
        }
        return k;
    }();
    return kind;
}

class RefTable {
public:
    virtual ~RefTable() = default;

    template <class T>
    void ref(std::string_view name, Ref<T>& r, std::string_view missing = {}) {
        single(name, r, refKindOf<T>(), missing);
    }
    template <class T>
    void ref(std::string_view name, std::vector<Ref<T>>& refs) {
        using V = std::vector<Ref<T>>;
        RefList l{&refs, [](void* v) { return static_cast<V*>(v)->size(); },
                  [](void* v, std::size_t i) -> RefBase& { return (*static_cast<V*>(v))[i]; },
                  [](void* v, std::size_t n) { static_cast<V*>(v)->resize(n); }};
        list(name, l, refKindOf<T>());
    }
    template <class T, std::size_t N>
    void ref(std::string_view name, std::array<Ref<T>, N>& refs) {
        using A = std::array<Ref<T>, N>;
        RefList l{&refs, [](void*) { return N; },
                  [](void* a, std::size_t i) -> RefBase& { return (*static_cast<A*>(a))[i]; }, nullptr};
        list(name, l, refKindOf<T>());
    }
    void ref(std::string_view name, SpriteRef& s) { sprite(name, s); }
    void ref(std::string_view name, AudioClipRef& c) { clip(name, c); }

    template <class Item, class Fn>
    void each(std::string_view name, std::vector<Item>& items, Fn&& fn) {
        static_assert(std::is_default_constructible_v<Item>, "items of an each list are default-made");
        std::size_t n = beginEach(name, items.size());
        if (n > items.size()) items.resize(n);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!enterItem(i)) continue;
            fn(*this, items[i]);
            leaveItem();
        }
        endEach();
    }

protected:
    // A list of references of any element type, fixed (resize null) or growable.
    struct RefList {
        void* list;
        std::size_t (*size)(void* list);
        RefBase& (*at)(void* list, std::size_t i);
        void (*resize)(void* list, std::size_t n);
    };

    virtual void single(std::string_view name, RefBase& r, const RefKind& kind, std::string_view missing) = 0;
    virtual void list(std::string_view name, const RefList& refs, const RefKind& kind) = 0;
    virtual void sprite(std::string_view, SpriteRef&) {}
    virtual void clip(std::string_view, AudioClipRef&) {}
    // An each list of `count` items: returns how many it should have (never fewer).
    virtual std::size_t beginEach(std::string_view, std::size_t count) { return count; }
    // Item i's references follow (false: skip them).
    virtual bool enterItem(std::size_t) { return true; }
    virtual void leaveItem() {}
    virtual void endEach() {}

    // For tables: what a handle names (null when null or stale) and making it name something.
    static GameObject* objectOf(const RefBase& r, const RefKind& kind);
    static Component* componentOf(const RefBase& r, const RefKind& kind);
    static void point(RefBase& r, GameObject* o) { r = RefBase(RefBase::slotOf(o)); }
    static void point(RefBase& r, Component* c) { r = RefBase(RefBase::slotOf(c)); }
};

// True when the component declares any reference.
bool hasReferences(Component& c);

// The component's declared references as JSON (the scene dump): {"content": "Canvas/View/Content",
// "dots": [...], "onClick": [{"target": ...}], "sprite": "atlas/name"}; null for a null or stale
// reference. Empty object for a component without references.
nlohmann::json referencesJson(const Component& c);

}  // namespace velmora
