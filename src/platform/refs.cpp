/*
 * Turns handles into the objects they name, and walks a component's declared references for two
 * purposes: to learn whether it has any, and to write them out as JSON. Each public function makes
 * a table, hands it to the component's references(), which calls back into the table once per
 * declaration, and then takes the result from the table. Items of an each list may declare lists
 * of their own, so the JSON table keeps stacks of what is open.
 */
#include "platform/refs.h"

#include "platform/audio.h"

namespace velmora {

using nlohmann::json;

// The target is an untyped pointer cast by the kind alone, so the kind must match what the handle
// was made from. A component stands for the object carrying it.
GameObject* RefTable::objectOf(const RefBase& r, const RefKind& kind) {
    void* p = r.target();
    if (!p) return nullptr;
    return kind.object ? static_cast<GameObject*>(p) : static_cast<Component*>(p)->gameObject();
}

Component* RefTable::componentOf(const RefBase& r, const RefKind& kind) {
    return kind.object ? nullptr : static_cast<Component*>(r.target());
}

namespace {

class Counter : public RefTable {
public:
    int count = 0;

protected:
    void single(std::string_view, RefBase&, const RefKind&, std::string_view) override { ++count; }
    void list(std::string_view, const RefList&, const RefKind&) override { ++count; }
    void sprite(std::string_view, SpriteRef&) override { ++count; }
    void clip(std::string_view, AudioClipRef&) override { ++count; }
    // The list itself counts, so a component whose each list is empty still reports references;
    // with items, their own references add to the count.
    std::size_t beginEach(std::string_view, std::size_t n) override {
        ++count;
        return n;
    }
};

class Dumper : public RefTable {
public:
    json out = json::object();

protected:
    json& here() { return stack_.empty() ? out : stack_.back(); }
    json path(const RefBase& r, const RefKind& kind) {
        GameObject* o = objectOf(r, kind);
        return o ? json(o->path()) : json();
    }
    void single(std::string_view name, RefBase& r, const RefKind& kind, std::string_view) override {
        here()[std::string(name)] = path(r, kind);
    }
    void list(std::string_view name, const RefList& refs, const RefKind& kind) override {
        json a = json::array();
        for (std::size_t i = 0, n = refs.size(refs.list); i < n; ++i)
            a.push_back(path(refs.at(refs.list, i), kind));
        here()[std::string(name)] = std::move(a);
    }
    void sprite(std::string_view name, SpriteRef& s) override {
        here()[std::string(name)] = s ? json(s->atlas + "/" + s->name) : json();
    }
    void clip(std::string_view name, AudioClipRef& c) override {
        here()[std::string(name)] = c ? json(c->name) : json();
    }
    std::size_t beginEach(std::string_view name, std::size_t n) override {
        names_.emplace_back(name);
        lists_.push_back(json::array());
        return n;
    }
    bool enterItem(std::size_t) override {
        stack_.push_back(json::object());
        return true;
    }
    void leaveItem() override {
        lists_.back().push_back(std::move(stack_.back()));
        stack_.pop_back();
    }
    // By now leaveItem has popped the last item, so here() is the object that encloses the list,
    // and the finished array lands there under the name beginEach saved.
    void endEach() override {
        json a = std::move(lists_.back());
        lists_.pop_back();
        std::string name = std::move(names_.back());
        names_.pop_back();
        here()[name] = std::move(a);
    }

private:
    std::vector<json> stack_;  // the items being written, innermost last
    std::vector<json> lists_;  // the each lists being written
    std::vector<std::string> names_;
};

}  // namespace

bool hasReferences(Component& c) {
    Counter t;
    c.references(t);
    return t.count > 0;
}

json referencesJson(const Component& c) {
    Dumper t;
    // The dumper only reads; references() takes its fields writable for the loader's sake.
    const_cast<Component&>(c).references(t);
    return std::move(t.out);
}

}  // namespace velmora
