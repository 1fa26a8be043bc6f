// Checks of declared references (platform/refs.h) shared by the engine's and the game's tests:
// a table that gives every reference of a fresh component a target of its own, a table that
// checks every reference of a copy names something inside it, and the "instantiate twice"
// check built from the two.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/refs.h"
#include "platform/resources.h"

namespace velmora::test {

// Gives every declared reference of a fresh component a target of its own inside `root`: a new
// child of root, carrying a new component of the reference's type when it names a component.
class RefFiller : public RefTable {
public:
    RefFiller(GameObject& root, const ComponentRegistry& registry) : root_(root), registry_(registry) {}
    int made = 0;

protected:
    void single(std::string_view name, RefBase& r, const RefKind& kind, std::string_view) override {
        fill(r, kind, name);
    }
    void list(std::string_view name, const RefList& refs, const RefKind& kind) override {
        if (refs.resize) refs.resize(refs.list, 2);
        for (std::size_t i = 0; i < refs.size(refs.list); ++i) fill(refs.at(refs.list, i), kind, name);
    }
    std::size_t beginEach(std::string_view, std::size_t n) override { return std::max<std::size_t>(n, 2); }

private:
    void fill(RefBase& r, const RefKind& kind, std::string_view name) {
        GameObject* target = root_.addChild(std::string(name) + "#" + std::to_string(made++));
        if (kind.object) {
            point(r, target);
            return;
        }
        auto c = make(kind);
        if (!c) {
            ADD_FAILURE() << "cannot make a component for '" << name << "'";
            return;
        }
        point(r, target->addComponent(std::move(c)));
    }
    // A component of the reference's type; for a base type (Collider2D) the first registered
    // type that is one.
    std::unique_ptr<Component> make(const RefKind& kind) const {
        if (!kind.typeName.empty()) return registry_.make(std::string(kind.typeName));
        for (const std::string& type : registry_.types()) {
            GameObject probe("probe");
            probe.addComponent(registry_.make(type));
            if (kind.pick(probe)) return registry_.make(type);
        }
        return nullptr;
    }
    GameObject& root_;
    const ComponentRegistry& registry_;
};

// Every reference must name something inside `copy`, of the declared type.
class InsideCheck : public RefTable {
public:
    InsideCheck(const GameObject& copy, std::string type) : copy_(copy), type_(std::move(type)) {}
    int checked = 0;

protected:
    void single(std::string_view name, RefBase& r, const RefKind& kind, std::string_view) override {
        check(r, kind, name);
    }
    void list(std::string_view name, const RefList& refs, const RefKind& kind) override {
        EXPECT_GT(refs.size(refs.list), 0u) << type_ << "." << name;
        for (std::size_t i = 0; i < refs.size(refs.list); ++i) check(refs.at(refs.list, i), kind, name);
    }

private:
    void check(const RefBase& r, const RefKind& kind, std::string_view name) {
        ++checked;
        GameObject* o = objectOf(r, kind);
        if (!o) {
            ADD_FAILURE() << type_ << "." << name << " names nothing in the copy";
            return;
        }
        const GameObject* p = o;
        while (p && p != &copy_) p = p->parent();
        EXPECT_EQ(p, &copy_) << type_ << "." << name << " points outside its copy, at " << o->path();
        if (!kind.object) {
            EXPECT_EQ(componentOf(r, kind), kind.pick(*o)) << type_ << "." << name;
        }
    }
    const GameObject& copy_;
    std::string type_;
};

// Builds a template holding one fresh component of `type` on its root, every declared reference
// pointing at a target of its own inside the template (on the root's children), instantiates it
// twice into the engine's scene and checks every reference of each copy names something inside
// that copy. An inactive template makes copies that do not wake. Returns the number of object
// and component references the component declares.
inline int checkCopiesPointInside(Engine& e, const std::string& type, bool active = true) {
    ComponentRegistry& registry = e.resources().registry();
    auto tmpl = std::make_unique<GameObject>("tmpl");
    tmpl->setActive(active);
    Component* original = tmpl->addComponent(registry.make(type));
    RefFiller fill(*tmpl, registry);
    original->references(fill);
    for (int n = 0; n < 2; ++n) {
        GameObject* copy = e.scene().instantiate(*tmpl);
        InsideCheck check(*copy, type);
        copy->components().front()->references(check);
        EXPECT_EQ(check.checked, fill.made) << type;
    }
    return fill.made;
}

}  // namespace velmora::test
