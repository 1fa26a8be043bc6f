/*
 * Reads content files and turns them into object trees, sprites and plain JSON, with bounds on
 * size, depth and count. A relative name goes through resolve(), which keeps it inside the content
 * folder, then through the limited parser; the tree builder follows includes, makes the objects
 * and only then runs the component loaders, since a reference may point anywhere in the tree.
 * Faults travel as exceptions carrying file and member path, and the public functions log them and
 * return nothing. Templates and atlases are kept by name after their first good load.
 */
#include "platform/resources.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/audio.h"
#include "platform/log.h"
#include "platform/refs.h"

namespace velmora {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A content error, already put as "FILE: /member/path: what". Thrown inside Resources only and
// caught at its public entry points, where it is logged.
struct ContentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One reference token of a JSON pointer (RFC 6901), escaped as the JSON library escapes it.
std::string pointerToken(std::string_view key) {
    // Each character is escaped once, in a single pass: "a/b~c" becomes "a~1b~0c". Replacing "/"
    // first and "~" afterwards would escape the "~" of "~1" again.
    std::string out;
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}
std::string childPointer(const std::string& ptr, std::string_view key) {
    return ptr + "/" + pointerToken(key);
}
std::string childPointer(const std::string& ptr, std::size_t index) {
    return ptr + "/" + std::to_string(index);
}

// An empty pointer means the document as a whole, and then the member part is left out of the
// message.
[[noreturn]] void fail(const std::string& file, const std::string& ptr, const std::string& what) {
    throw ContentError(ptr.empty() ? file + ": " + what : file + ": " + ptr + ": " + what);
}

std::string mismatch(JsonKind want, const json& got) {
    return "expected " + std::string(jsonKindName(want)) + ", found " +
           std::string(jsonKindName(jsonKind(got)));
}

std::string_view libraryKindName(std::string_view lib) {
    return lib == "string" ? std::string_view("text") : lib;
}

// An exception of the JSON library, said the way the other content errors say it.
std::string jsonMessage(const json::exception& e) {
    // The bracketed prefix goes first, then known wordings are matched:
    // "[json.exception.type_error.302] type must be string, but is number" becomes "expected text,
    // found number". The 9 is the length of ", but is ". A wording that matches none is passed on
    // without its prefix.
    std::string_view w = e.what();
    if (w.starts_with("[json.exception."))
        if (auto close = w.find("] "); close != std::string_view::npos) w.remove_prefix(close + 2);
    auto after = [&](std::string_view prefix, std::string_view& rest) {
        if (!w.starts_with(prefix)) return false;
        rest = w.substr(prefix.size());
        return true;
    };
    std::string_view rest;
    if (after("type must be ", rest))
        if (auto but = rest.find(", but is "); but != std::string_view::npos)
            return "expected " + std::string(libraryKindName(rest.substr(0, but))) + ", found " +
                   std::string(libraryKindName(rest.substr(but + 9)));
    if (after("cannot use value() with ", rest) ||
        after("cannot use operator[] with a string argument with ", rest))
        return "expected object, found " + std::string(libraryKindName(rest));
    if (after("cannot use operator[] with a numeric argument with ", rest))
        return "expected array, found " + std::string(libraryKindName(rest));
    return std::string(w);
}

// A value in a content file with where it sits, for checked reads.
struct Node {
    // Both pointers are borrowed: the document and the file name must outlive each node made from
    // them, and nodes kept in the builder's lists rely on this.
    const json* v;
    const std::string* file;
    std::string ptr;

    [[noreturn]] void fail(const std::string& what) const { velmora::fail(*file, ptr, what); }
    void expect(JsonKind k) const {
        if (jsonKind(*v) != k) fail(mismatch(k, *v));
    }
    // Absent and JSON null are both "not given".
    std::optional<Node> member(std::string_view key) const {
        // Looking up a key in something that is not an object finds nothing, so callers check for
        // an object first when the difference matters; require() would otherwise report a missing
        // member instead of the wrong kind.
        auto it = v->find(key);
        if (it == v->end() || it->is_null()) return std::nullopt;
        return Node{&*it, file, childPointer(ptr, key)};
    }
    Node require(std::string_view key) const {
        if (auto m = member(key)) return *m;
        velmora::fail(*file, childPointer(ptr, key), "missing required member");
    }
    Node at(std::size_t i) const { return Node{&(*v)[i], file, childPointer(ptr, i)}; }
    const std::string& text() const {
        expect(JsonKind::Text);
        return v->get_ref<const std::string&>();
    }
    float number() const {
        expect(JsonKind::Number);
        return v->get<float>();
    }
    bool boolean() const {
        expect(JsonKind::Boolean);
        return v->get<bool>();
    }
    std::size_t size(JsonKind k) const {
        expect(k);
        return v->size();
    }
    // Up to `n` numbers into the fallback's parts.
    Vec3 vec(Vec3 f, std::size_t n) const {
        // Positions the array does not give keep the fallback: [5] over (1, 1, 1) gives (5, 1, 1).
        // Entries past n are ignored unread.
        float* parts[] = {&f.x, &f.y, &f.z};
        std::size_t count = size(JsonKind::Array);
        for (std::size_t i = 0; i < n && i < count; ++i) *parts[i] = at(i).number();
        return f;
    }
};

// Builds a document from JSON text, refusing nesting beyond kMaxJsonDepth and more than
// kMaxJsonValues values. The library's own parser is iterative, but copying, comparing and
// printing a document recurse, and so would the tree builder: the depth is bounded here, once,
// for everything downstream. The count bounds the memory a small file can ask for ("[[],[],...]"
// takes some twenty times its size).
class LimitedParser final : public nlohmann::json_sax<json> {
public:
    json root;
    std::string where;  // the member path at which parsing stopped
    std::string error;

    bool null() override { return put(json(nullptr)); }
    bool boolean(bool v) override { return put(json(v)); }
    bool number_integer(number_integer_t v) override { return put(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return put(json(v)); }
    bool string(string_t& v) override { return put(json(std::move(v))); }
    bool binary(binary_t& v) override { return put(json::binary(std::move(v))); }
    bool start_object(std::size_t) override { return open(json::object()); }
    // The key is held until its value arrives, so that a fault in the value can be reported under
    // this key.
    bool key(string_t& k) override {
        stack_.back().key = std::move(k);
        stack_.back().keyPending = true;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const json::exception& e) override {
        where = pointer();
        error = jsonMessage(e);
        return false;
    }

private:
    // The pointer leads into the tree under construction. It stays valid because only the
    // innermost open container grows; the containers around it get no new members until it closes.
    struct Frame {
        json* value;
        std::string key;          // in an object: the last key read
        bool keyPending = false;  // ... and its value is still to come
        std::size_t count = 0;    // members placed
    };
    std::vector<Frame> stack_;

    // The path of the value being read: through the open containers, then to the next value.
    std::string pointer() const {
        std::string p;
        // In an array that holds an open container, that container is already counted, hence count
        // - 1; otherwise the next index is meant. For "[1,[2,x" the outer array has count 2 and
        // the inner one 1, which gives "/1/1".
        for (std::size_t i = 0; i < stack_.size(); ++i) {
            const Frame& f = stack_[i];
            const bool open = i + 1 < stack_.size();  // a member of f is being read
            if (f.value->is_array())
                p = childPointer(p, open ? f.count - 1 : f.count);
            else if (open || f.keyPending)
                p = childPointer(p, f.key);
        }
        return p;
    }
    // Puts a value into the innermost open container, or makes it the root, and returns where it
    // now sits so that open() can build inside it. A repeated key in an object replaces the
    // earlier value, though both count towards the limit.
    json* place(json&& v) {
        ++values_;
        if (stack_.empty()) {
            root = std::move(v);
            return &root;
        }
        Frame& f = stack_.back();
        ++f.count;
        f.keyPending = false;
        if (f.value->is_object()) return &((*f.value)[f.key] = std::move(v));
        f.value->push_back(std::move(v));
        return &f.value->back();
    }
    std::size_t values_ = 0;
    bool tooMany() {
        // Asked before placing, so exactly kMaxJsonValues values are accepted and the next one
        // stops the parse. Containers count as values, keys do not.
        if (values_ < kMaxJsonValues) return false;
        where = pointer();
        error = "more than " + std::to_string(kMaxJsonValues) + " values";
        return true;
    }
    bool put(json&& v) {
        if (tooMany()) return false;
        place(std::move(v));
        return true;
    }
    bool open(json&& v) {
        // The stack holds the containers now open, so this refuses the one that would be level
        // kMaxJsonDepth + 1. Returning false makes the parser stop at once, with the path and
        // reason already set.
        if (stack_.size() >= static_cast<std::size_t>(kMaxJsonDepth)) {
            where = pointer();
            error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
            return false;
        }
        if (tooMany()) return false;
        json* slot = place(std::move(v));
        stack_.push_back(Frame{slot, {}, false, 0});
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }
};

json parseText(const std::string& name, const std::string& text) {
    if (text.size() > kMaxContentFileBytes)
        fail(name, "", "larger than " + std::to_string(kMaxContentFileBytes >> 20) + " MiB");
    LimitedParser p;
    // One failure result covers both bad syntax and a broken limit: in either case the handler has
    // filled in the path and the message.
    if (!json::sax_parse(text, &p)) fail(name, p.where, p.error);
    return std::move(p.root);
}

// Parses a content file (`name` in messages, `file` on disk) under the size and depth limits.
json parseFile(const std::string& name, const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) fail(name, "", "cannot be read");
    std::string text;
    char buf[1 << 16];
    // The last read usually comes up short and fails, but its bytes still count, hence the second
    // condition. Checking the size after each 64 KiB piece means an oversized file is given up at
    // most one piece past the limit instead of being read whole.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxContentFileBytes)
            fail(name, "", "larger than " + std::to_string(kMaxContentFileBytes >> 20) + " MiB");
    }
    LimitedParser p;
    if (!json::sax_parse(text, &p)) fail(name, p.where, p.error);
    return std::move(p.root);
}

bool inside(const fs::path& root, const fs::path& p) {
    // Compares whole path components, so "/data/content2" is not inside "/data/content" although
    // the text begins the same. The root itself counts as inside.
    return std::mismatch(root.begin(), root.end(), p.begin(), p.end()).first == root.end();
}

}  // namespace

// ---------------------------------------------------------------- helpers

JsonKind jsonKind(const json& j) {
    // The three number types of the library are one kind here, so 1 and 1.0 are equally welcome
    // where a number is expected. Binary and discarded values fall under null.
    switch (j.type()) {
        case json::value_t::object:
            return JsonKind::Object;
        case json::value_t::array:
            return JsonKind::Array;
        case json::value_t::string:
            return JsonKind::Text;
        case json::value_t::boolean:
            return JsonKind::Boolean;
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            return JsonKind::Number;
        default:
            return JsonKind::Null;
    }
}

std::string_view jsonKindName(JsonKind k) {
    switch (k) {
        case JsonKind::Object:
            return "object";
        case JsonKind::Array:
            return "array";
        case JsonKind::Text:
            return "text";
        case JsonKind::Number:
            return "number";
        case JsonKind::Boolean:
            return "boolean";
        case JsonKind::Null:
            break;
    }
    return "null";
}

const json& jsonMember(const json& j, std::string_view key) {
    // A shared null value that lives for the whole program, so the returned reference is valid
    // when the key is absent or j is no object. Callers cannot tell this from a member written as
    // null.
    static const json absent;
    if (!j.is_object()) return absent;
    auto it = j.find(key);
    return it == j.end() ? absent : *it;
}

void jsonExpect(const json& j, JsonKind kind) {
    // The address of the value travels with the error, and jsonPathOf later searches the document
    // for that address. A check made on a copy still fails properly, but its member cannot be
    // named.
    if (jsonKind(j) != kind) throw ContentValueError(&j, mismatch(kind, j));
}

void jsonFail(const json& at, const std::string& what) {
    throw ContentValueError(&at, what);
}

std::optional<std::string> jsonPathOf(const json& root, const json* target) {
    // Depth first, without recursion; only asked when a load has already failed.
    std::vector<std::pair<const json*, std::string>> todo{{&root, ""}};
    while (!todo.empty()) {
        auto [v, ptr] = std::move(todo.back());
        todo.pop_back();
        // Compares addresses, not contents: equal values elsewhere in the document do not match,
        // and a pointer to a copy ends in nullopt. The search keeps its own list of nodes, so deep
        // documents do not use up the call stack.
        if (v == target) return ptr;
        if (v->is_object())
            for (auto it = v->begin(); it != v->end(); ++it)
                todo.push_back({&*it, childPointer(ptr, it.key())});
        else if (v->is_array())
            for (std::size_t i = 0; i < v->size(); ++i) todo.push_back({&(*v)[i], childPointer(ptr, i)});
    }
    return std::nullopt;
}

Vec3 jsonVec3(const json& j, Vec3 f) {
    // Null gives the fallback, so an absent member read through jsonMember does too. A short array
    // replaces only the leading parts: [4, 5] over (0, 0, 9) gives (4, 5, 9).
    if (j.is_null()) return f;
    jsonExpect(j, JsonKind::Array);
    float* parts[] = {&f.x, &f.y, &f.z};
    for (std::size_t i = 0; i < 3 && i < j.size(); ++i) {
        jsonExpect(j[i], JsonKind::Number);
        *parts[i] = j[i].get<float>();
    }
    return f;
}

Vec2 jsonVec2(const json& j, Vec2 f) {
    // Goes through the three-part reader, so a third entry must still be a number, although its
    // value is dropped.
    Vec3 v = jsonVec3(j, {f.x, f.y, 0});
    return {v.x, v.y};
}

Color jsonColor(const json& j, Color f) {
    if (j.is_null()) return f;
    jsonExpect(j, JsonKind::Array);
    // A three-part colour keeps the fallback's alpha.
    float* parts[] = {&f.r, &f.g, &f.b, &f.a};
    for (std::size_t i = 0; i < 4 && i < j.size(); ++i) {
        jsonExpect(j[i], JsonKind::Number);
        *parts[i] = j[i].get<float>();
    }
    return f;
}

// ---------------------------------------------------------------- LoadContext

GameObject* LoadContext::object(const json& ref) const {
    // Null, a path that finds nothing and a wrong kind end differently: the first gives null
    // quietly, the second null with a warning, and the third throws and fails the load. An empty
    // path means the root, like ".".
    if (ref.is_null()) return nullptr;
    jsonExpect(ref, JsonKind::Text);
    const std::string& p = ref.get_ref<const std::string&>();
    if (p.empty() || p == ".") return root_;
    GameObject* o = root_->find(p);
    if (!o) log::warn("content: no object at '" + p + "' under '" + root_->name() + "'");
    return o;
}

std::vector<GameObject*> LoadContext::objects(const json& refs) const {
    std::vector<GameObject*> out;
    if (refs.is_null()) return out;
    jsonExpect(refs, JsonKind::Array);
    // Entries that name nothing stay in the result as null, so positions match those in the file.
    for (auto& r : refs) out.push_back(object(r));
    return out;
}

SpriteRef LoadContext::sprite(const json& ref) const {
    if (ref.is_null()) return nullptr;
    jsonExpect(ref, JsonKind::Text);
    const std::string& r = ref.get_ref<const std::string&>();
    // Atlases handed to this build are tried first and hide atlases of the same name in the
    // content folder; when they lack the atlas or the sprite, the folder is asked. Only the first
    // slash divides: "ui/icons/ok" is sprite "icons/ok" of atlas "ui".
    if (atlases_) {
        const auto slash = r.find('/');
        if (slash != std::string::npos) {
            auto atlas = atlases_->find(r.substr(0, slash));
            if (atlas != atlases_->end()) {
                auto s = atlas->second.find(r.substr(slash + 1));
                if (s != atlas->second.end()) return s->second;
            }
        }
    }
    return res_.sprite(r);
}

// ---------------------------------------------------------------- ComponentRegistry

void ComponentRegistry::add(const std::string& type, Make make, Load load) {
    // Registering a type again replaces both of its functions.
    entries_[type] = Entry{std::move(make), std::move(load)};
}

std::vector<std::string> ComponentRegistry::types() const {
    std::vector<std::string> out;
    for (auto& [name, entry] : entries_) out.push_back(name);
    // Sorted so that the result does not depend on the order in which the registry stores its
    // entries.
    std::sort(out.begin(), out.end());
    return out;
}

namespace {
// Fills declared references from a component's JSON (see platform/refs.h).
class LoadTable : public RefTable {
public:
    LoadTable(const json& j, LoadContext& ctx) : ctx_(ctx) { frames_.push_back(&j); }

protected:
    void single(std::string_view name, RefBase& r, const RefKind& kind, std::string_view missing) override {
        // A field written as null is present: it resolves to no object and clears the reference.
        // Only an absent field keeps its value or takes the missing path, which is wrapped as JSON
        // text to go through the same lookup.
        if (const json* v = find(name)) {
            resolve(r, kind, *v);
        } else if (!missing.empty()) {
            resolve(r, kind, json(std::string(missing)));
        }
    }
    void list(std::string_view name, const RefList& refs, const RefKind& kind) override {
        const json* v = find(name);
        // Unlike a single reference, a list written as null is left as it was.
        if (!v || v->is_null()) return;
        jsonExpect(*v, JsonKind::Array);
        std::size_t n = v->size();
        if (refs.resize) {
            // A growable list takes exactly the file's length, shrinking if it was longer. A fixed
            // one fills what it can: two paths for four slots set slots 0 and 1 and leave 2 and 3
            // alone, and surplus paths are ignored.
            refs.resize(refs.list, n);
        } else {
            n = std::min(n, refs.size(refs.list));
        }
        for (std::size_t i = 0; i < n; ++i) resolve(refs.at(refs.list, i), kind, (*v)[i]);
    }
    void sprite(std::string_view name, SpriteRef& s) override {
        if (const json* v = find(name)) s = ctx_.sprite(*v);
    }
    void clip(std::string_view name, AudioClipRef& c) override {
        if (const json* v = find(name)) c = jsonAudioClip(*v, ctx_);
    }
    std::size_t beginEach(std::string_view name, std::size_t count) override {
        // Collects the file's objects for this list. An entry of another kind throws, so item i of
        // the list always belongs to entry i of the file.
        std::vector<const json*> items;
        if (const json* v = find(name); v && !v->is_null()) {
            jsonExpect(*v, JsonKind::Array);
            for (auto& item : *v) {
                jsonExpect(item, JsonKind::Object);
                items.push_back(&item);
            }
        }
        lists_.push_back(std::move(items));
        // Never fewer than the component already has: a component with three items and a file with
        // one keeps three, and enterItem skips the other two.
        return std::max(count, lists_.back().size());
    }
    bool enterItem(std::size_t i) override {
        // On false, each() does not call leaveItem, so no frame may be pushed on this path.
        if (i >= lists_.back().size()) return false;
        frames_.push_back(lists_.back()[i]);
        return true;
    }
    void leaveItem() override { frames_.pop_back(); }
    void endEach() override { lists_.pop_back(); }

private:
    const json* find(std::string_view name) const {
        // Names are looked up in the innermost object being read, so inside an each item "target"
        // means the item's own member and not the component's.
        const json& j = *frames_.back();
        if (!j.is_object()) return nullptr;
        auto it = j.find(std::string(name));
        return it == j.end() ? nullptr : &*it;
    }
    void resolve(RefBase& r, const RefKind& kind, const json& v) {
        // The path always names an object. For a component reference, the kind then picks the
        // component of the field's type from it, or null when the object has none.
        GameObject* o = ctx_.object(v);
        if (kind.object) {
            point(r, o);
        } else {
            point(r, o ? kind.pick(*o) : nullptr);
        }
    }

    LoadContext& ctx_;
    std::vector<const json*> frames_;              // the JSON objects being read, innermost last
    std::vector<std::vector<const json*>> lists_;  // the objects of the each lists being read
};
}  // namespace

std::unique_ptr<Component> ComponentRegistry::make(const std::string& type) const {
    auto it = entries_.find(type);
    // Null for an unregistered type; the tree builder warns about it and goes on without the
    // component.
    return it == entries_.end() ? nullptr : it->second.make();
}

void ComponentRegistry::load(const std::string& type, Component& c, const json& j, LoadContext& ctx) const {
    // Declared references are filled before the type's own loader, so that loader may rely on
    // them. A type registered without a loader still gets its references.
    LoadTable refs(j, ctx);
    c.references(refs);
    auto it = entries_.find(type);
    if (it != entries_.end() && it->second.load) it->second.load(c, j, ctx);
}

// ---------------------------------------------------------------- paths

Resources::Resources(std::string contentDir) : contentDir_(std::move(contentDir)) {}

std::string Resources::path(const std::string& relative) const {
    // Plain joining, with no check that the result exists or stays inside the folder; resolve()
    // does those checks.
    return (fs::path(contentDir_) / relative).string();
}

ContentPath Resources::resolve(const std::string& relative) const {
    // The result has three outcomes: refused holds a reason, exists is true with the file's real
    // path, or both are unset and file holds the path where it would be. Callers look at refused
    // first, because a file that is merely missing is often no error.
    ContentPath out;
    if (relative.empty()) {
        out.refused = "empty path";
        return out;
    }
    // The system's file calls end a path at the first NUL, so the name checked here and the file
    // opened would differ.
    if (relative.find('\0') != std::string::npos) {
        out.refused = "path holds a NUL character";
        return out;
    }
    fs::path rel(relative);
    // Joining an absolute path to the root would discard the root.
    if (rel.has_root_path()) {
        out.refused = "absolute path";
        return out;
    }
    std::error_code ec;
    fs::path root = fs::canonical(contentDir_, ec);
    // Without a readable content folder there is no canonical form, so the absolute path stands in
    // and names can still be checked.
    if (ec) root = fs::absolute(contentDir_, ec).lexically_normal();
    fs::path lexical = (root / rel).lexically_normal();
    // First check, on the text alone: "a/../../x" folds to a place above the root and is refused
    // before the disk is asked about it.
    if (!inside(root, lexical)) {
        out.refused = "leads outside the content folder";
        return out;
    }
    fs::file_status st = fs::status(lexical, ec);
    fs::path real = ec || !fs::exists(st) ? fs::path() : fs::canonical(lexical, ec);
    if (real.empty() || ec) {
        // Not there. A link to nowhere is refused: what it names could appear later, anywhere.
        if (fs::is_symlink(fs::symlink_status(lexical, ec))) {
            out.refused = "a link to a missing file";
            return out;
        }
        out.file = lexical.string();
        return out;
    }
    // Second check, with links followed: a name that looks inside may lead out through a link in
    // any of its folders.
    if (!inside(root, real)) {
        out.refused = "leads outside the content folder through a link";
        return out;
    }
    // Folders, devices and pipes stop here; opening a pipe, for one, could wait forever.
    if (!fs::is_regular_file(st)) {
        out.refused = "not a regular file";
        return out;
    }
    // The canonical path gives one file one spelling, which the include cycle check relies on when
    // it compares paths.
    out.file = real.string();
    out.exists = true;
    return out;
}

std::optional<json> Resources::readJson(const std::string& relative) const {
    try {
        ContentPath cp = resolve(relative);
        if (!cp.refused.empty()) fail(relative, "", cp.refused);
        // A missing file is reported without a log entry; faults in the name or the contents are
        // logged and also end in nullopt.
        if (!cp.exists) return std::nullopt;
        return parseFile(relative, cp.file);
    } catch (const ContentError& e) {
        log::error(std::string("content: ") + e.what());
    } catch (const std::exception& e) {  // out of memory, say
        log::error("content: " + relative + ": " + e.what());
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- object trees

// One build: the objects first, then every component's loader (references can point anywhere in
// the tree). Throws ContentError at the first fault.
class Resources::Builder {
public:
    explicit Builder(Resources& res, const AtlasSet* atlases = nullptr) : res_(res), atlases_(atlases) {}

    // `canonical` is the file the tree was read from, empty for a tree from memory.
    std::unique_ptr<GameObject> run(const json& tree, const std::string& source,
                                    const std::string& canonical) {
        names_.push_back(source);
        // The file itself opens the chain, so including it from within is found to be a cycle. A
        // tree from memory has no file that an include could lead back to.
        if (!canonical.empty()) reading_.push_back({canonical, &names_.back()});
        auto root = make(Node{&tree, &names_.back(), ""}, nullptr, 1);
        // Runs in the order the components were queued: an object's own before those of its
        // children. The tree and the included documents must still be alive, since the queue
        // points into them. An exception here discards the whole tree.
        for (auto& p : pending_) load(p);
        return root;
    }

private:
    struct Pending {
        Component* component;
        const json* data;
        GameObject* self;
        GameObject* root;  // references resolve from the root of the file that holds them
        const std::string* file;
        std::string pointer;
    };
    struct Reading {
        std::string canonical;
        const std::string* name;
    };

    Resources& res_;
    const AtlasSet* atlases_;
    // A deque, because nodes, queue entries and the include chain keep pointers to these names,
    // and a vector would move them as it grows.
    std::deque<std::string> names_;            // file names, for messages; stable addresses
    std::vector<std::unique_ptr<json>> docs_;  // included files, kept until the loaders have run
    std::vector<Reading> reading_;             // the file and the chain of includes being read
    int includeDepth_ = 0;
    std::size_t included_ = 0;  // files read for includes, in all
    std::size_t objects_ = 0;
    std::vector<Pending> pending_;

    // Follows {"include": "Scenes/part"} to that file's root, which may include again: `layers`
    // ends up the including object first, the last file's root last.
    void follow(std::vector<Node>& layers) {
        while (auto inc = layers.back().member("include")) {
            const std::string& target = inc->text();
            std::string name = target + ".json";
            ContentPath cp = res_.resolve(name);
            if (!cp.refused.empty()) inc->fail("cannot include '" + target + "': " + cp.refused);
            if (!cp.exists) inc->fail("cannot include '" + target + "': no such file");
            // Only files still being read count, so one file may be included by two siblings. With
            // a.json including b.json, which includes a.json again, the message shows "a.json ->
            // b.json -> a.json".
            for (std::size_t i = 0; i < reading_.size(); ++i) {
                if (reading_[i].canonical != cp.file) continue;
                std::string chain;
                for (std::size_t k = i; k < reading_.size(); ++k) chain += *reading_[k].name + " -> ";
                inc->fail("include cycle: " + chain + name);
            }
            // Bounds one chain of nested includes; the count after it bounds the total over the
            // load and is not wound back.
            if (includeDepth_ >= kMaxIncludeFiles)
                inc->fail("includes nested deeper than " + std::to_string(kMaxIncludeFiles) + " files");
            // Without cycles, a few files that include each other many times still multiply.
            if (++included_ > kMaxIncludesPerLoad)
                inc->fail("more than " + std::to_string(kMaxIncludesPerLoad) + " includes in one load");
            names_.push_back(name);
            docs_.push_back(std::make_unique<json>(parseFile(names_.back(), cp.file)));
            reading_.push_back({cp.file, &names_.back()});
            ++includeDepth_;
            layers.push_back(Node{docs_.back().get(), &names_.back(), ""});
            // The next turn of the loop looks for a member "include" here, and a document that is
            // no object would seem to have none.
            layers.back().expect(JsonKind::Object);
        }
    }

    std::unique_ptr<GameObject> make(const Node& src, GameObject* fileRoot, int depth) {
        if (depth > kMaxTreeDepth)
            src.fail("objects nested deeper than " + std::to_string(kMaxTreeDepth) + " levels");
        if (++objects_ > kMaxTreeObjects)
            src.fail("more than " + std::to_string(kMaxTreeObjects) + " objects in one load");
        src.expect(JsonKind::Object);
        // Remembers how long the include chain is. Whatever follow() adds is in force for this
        // object and everything below it, and is taken off again at the end.
        const std::size_t readingMark = reading_.size();
        const int includeMark = includeDepth_;
        std::vector<Node> layers{src};
        follow(layers);
        // Members beside "include" (name, active, position, ...) override the included root's.
        auto member = [&](std::string_view key) -> std::optional<Node> {
            // Goes from the including object to the last included file, and the first that has the
            // member wins whole: "components" beside an include replaces the included list and is
            // not added to it. A member written as null counts as absent and lets the included one
            // through.
            for (const Node& l : layers)
                if (auto m = l.member(key)) return m;
            return std::nullopt;
        };

        auto obj =
            std::make_unique<GameObject>(member("name") ? member("name")->text() : std::string("GameObject"),
                                         *res_.handles_);
        GameObject* raw = obj.get();
        // An included tree is a file of its own: its references resolve from its root.
        GameObject* myRoot = !fileRoot || layers.size() > 1 ? raw : fileRoot;
        if (auto m = member("tag")) raw->setTag(m->text());
        if (auto m = member("position")) raw->setLocalPosition(m->vec({}, 3));
        if (auto m = member("angle")) raw->setLocalAngle(m->number());
        if (auto m = member("scale")) raw->setLocalScale(m->vec({1, 1, 1}, 3));
        if (auto m = member("active"); m && !m->boolean()) raw->setActive(false);
        if (auto cs = member("components")) {
            for (std::size_t i = 0, n = cs->size(JsonKind::Array); i < n; ++i) {
                Node cj = cs->at(i);
                cj.expect(JsonKind::Object);
                const std::string& type = cj.require("type").text();
                auto c = res_.registry_.make(type);
                if (!c) {
                    log::warn("content: " + *cj.file + ": " + cj.ptr + ": unknown component type '" + type +
                              "' on '" + raw->name() + "'");
                    continue;
                }
                if (auto e = cj.member("enabled"); e && !e->boolean()) c->setEnabled(false);
                Component* craw = raw->addComponent(std::move(c));
                // Only queued here: the component's references may name objects that are not made
                // yet.
                pending_.push_back({craw, cj.v, raw, myRoot, cj.file, cj.ptr});
            }
        }
        if (auto ch = member("children")) {
            for (std::size_t i = 0, n = ch->size(JsonKind::Array); i < n; ++i)
                raw->adoptChild(make(ch->at(i), myRoot, depth + 1));
        }
        // Lets the next sibling include the same files without being taken for a cycle. Nothing
        // restores this when an exception leaves, but the builder is of no further use then.
        reading_.resize(readingMark);
        includeDepth_ = includeMark;
        return obj;
    }

    void load(const Pending& p) {
        LoadContext ctx(res_, p.root, p.self, atlases_);
        std::string type(p.component->typeName());
        try {
            res_.registry_.load(type, *p.component, *p.data, ctx);
        } catch (const ContentValueError& e) {
            // The member is known when the value sits in the file; a loader working on a copy
            // (j.value(key, json())) leaves the component entry.
            auto member = jsonPathOf(*p.data, e.at());
            fail(*p.file, p.pointer + member.value_or(""), e.what() + (" (" + type + ")"));
        } catch (const json::exception& e) {
            fail(*p.file, p.pointer, jsonMessage(e) + " (" + type + ")");
        } catch (const std::exception& e) {
            fail(*p.file, p.pointer, type + " cannot load: " + e.what());
        } catch (...) {
            // A loader may throw something that is no std::exception; turning it into a content
            // error here keeps it from passing the handlers of the public functions.
            fail(*p.file, p.pointer, type + " cannot load");
        }
    }
};

GameObject* Resources::loadTemplate(const std::string& resourcePath) {
    auto it = templates_.find(resourcePath);
    // Templates belong to the cache and the caller gets a bare pointer to the shared tree.
    if (it != templates_.end()) return it->second.get();
    const std::string name = resourcePath + ".json";
    try {
        ContentPath cp = resolve(name);
        if (!cp.refused.empty()) fail(name, "", cp.refused);
        if (!cp.exists) return nullptr;
        json doc = parseFile(name, cp.file);
        // The document lives only until this function returns, so a loader must copy what it wants
        // to keep from its JSON.
        auto tree = Builder(*this).run(doc, name, cp.file);
        GameObject* raw = tree.get();
        // Stored only after a complete build. A missing or faulty file is not remembered, so the
        // next call tries it again.
        templates_[resourcePath] = std::move(tree);
        return raw;
    } catch (const ContentError& e) {
        log::error(std::string("content: ") + e.what());
    } catch (const std::exception& e) {
        log::error("content: " + name + ": " + e.what());
    }
    return nullptr;
}

std::unique_ptr<GameObject> Resources::build(const json& tree, const std::string& source) {
    return build(tree, source, nullptr);
}

std::unique_ptr<GameObject> Resources::build(const json& tree, const std::string& source, const AtlasSet* atlases) {
    try {
        // The empty canonical path marks a tree from memory. Its includes still name files in the
        // content folder.
        return Builder(*this, atlases).run(tree, source, "");
    } catch (const ContentError& e) {
        log::error(std::string("content: ") + e.what());
    } catch (const std::exception& e) {
        log::error("content: " + source + ": " + e.what());
    }
    return nullptr;
}

// ---------------------------------------------------------------- atlases

namespace {

// The sprites of an atlas document; `image` turns an image name into its file (or fails).
std::map<std::string, SpriteRef> atlasSprites(const std::string& name, const json& doc, const std::string& file,
                                              const std::function<std::string(const Node&)>& image) {
    std::map<std::string, SpriteRef> sprites;
    const Node root{&doc, &file, ""};
    root.expect(JsonKind::Object);
    auto positive = [](const Node& m) {
        float v = m.number();
        // Written as a negated comparison so that NaN is refused as well; the scale is a divisor
        // further down.
        if (!(v > 0)) m.fail("expected a positive number");
        return v;
    };
    float ppu = 100.0f;
    if (auto m = root.member("pixelsPerUnit")) ppu = positive(*m);
    std::string defaultImage;
    // The document's image and scale apply to each sprite that gives none of its own.
    if (auto m = root.member("image")) defaultImage = image(*m);
    Node list = root.require("sprites");
    for (std::size_t i = 0, n = list.size(JsonKind::Array); i < n; ++i) {
        Node sj = list.at(i);
        sj.expect(JsonKind::Object);
        auto s = std::make_shared<Sprite>();
        s->name = sj.require("name").text();
        s->atlas = name;
        s->imagePath = defaultImage;
        if (auto m = sj.member("image")) s->imagePath = image(*m);
        s->pixelsPerUnit = ppu;
        if (auto m = sj.member("pixelsPerUnit")) s->pixelsPerUnit = positive(*m);
        if (auto r = sj.member("rect")) {
            if (r->size(JsonKind::Array) != 4) r->fail("expected 4 numbers [x, y, w, h]");
            int* parts[] = {&s->rectX, &s->rectY, &s->rectW, &s->rectH};
            for (std::size_t k = 0; k < 4; ++k) {
                Node e = r->at(k);
                float v = e.number();
                // Up to 2 to the power 24 a float holds each whole number exactly and the
                // conversion to int cannot overflow. A fraction is cut off: 10.7 becomes 10.
                if (!(v >= 0 && v <= float(1 << 24))) e.fail("expected a pixel position from 0 to 16777216");
                *parts[k] = static_cast<int>(v);
            }
        }
        Vec2 fromRect{s->rectW / s->pixelsPerUnit, s->rectH / s->pixelsPerUnit};
        // A 200 by 50 pixel rect at 100 pixels per unit gives 2 by 0.5 units; without a rect width
        // the size is 1 by 1. The rect's own size is also the fallback for "size", so "size": [3]
        // changes the width and keeps the height.
        Vec2 size = s->rectW > 0 ? fromRect : Vec2{1, 1};
        if (auto m = sj.member("size")) size = m->vec({size.x, size.y, 0}, 2).xy();
        s->size = size;
        if (auto m = sj.member("pivot")) s->pivot = m->vec({0.5f, 0.5f, 0}, 2).xy();
        // When two sprites share a name, the later one in the file is kept.
        sprites[s->name] = std::move(s);
    }
    return sprites;
}

}  // namespace

const std::map<std::string, SpriteRef>* Resources::loadAtlas(const std::string& name) {
    auto it = atlases_.find(name);
    if (it != atlases_.end()) return &it->second;
    // A faulty atlas is remembered and not parsed again, so its error is logged once and not for
    // each sprite that asks. A missing file is not remembered and is looked for each time.
    if (brokenAtlases_.count(name)) return nullptr;
    const std::string file = "atlases/" + name + ".json";
    std::map<std::string, SpriteRef> sprites;
    try {
        ContentPath cp = resolve(file);
        if (!cp.refused.empty()) fail(file, "", cp.refused);
        if (!cp.exists) return nullptr;
        const json doc = parseFile(file, cp.file);
        // Images are named relative to the atlas file and stay inside the content folder.
        const fs::path folder = fs::path(file).parent_path();
        sprites = atlasSprites(name, doc, file, [&](const Node& m) {
            const std::string& img = m.text();
            // An empty name means no image. Resolved like the others it would name the atlas's
            // folder and be refused.
            if (img.empty()) return std::string();
            // For atlas "ui" the image "ui.png" resolves to "atlases/ui.png", and
            // "../textures/a.png" to "textures/a.png", which is still inside. Only a refused path
            // fails the atlas; an image that is not there yet keeps its path.
            ContentPath ip = resolve((folder / img).string());
            if (!ip.refused.empty()) m.fail("image '" + img + "': " + ip.refused);
            return ip.file;
        });
    } catch (const ContentError& e) {
        log::error(std::string("content: ") + e.what());
        brokenAtlases_.insert(name);
        return nullptr;
    } catch (const std::exception& e) {
        log::error("content: " + file + ": " + e.what());
        brokenAtlases_.insert(name);
        return nullptr;
    }
    auto [pos, _] = atlases_.emplace(name, std::move(sprites));
    return &pos->second;
}

std::optional<json> Resources::parseJson(std::string_view text, const std::string& source) const {
    try {
        return parseText(source, std::string(text));
    } catch (const ContentError& e) {
        log::error(std::string("content: ") + e.what());
    }
    return std::nullopt;
}

std::optional<std::map<std::string, SpriteRef>> Resources::atlasFromJson(
    const std::string& name, const json& doc, const std::string& source,
    const std::function<std::string(const std::string&)>& image) const {
    try {
        // The same reading as for atlas files, but the caller's function finds the images and an
        // empty answer from it means not found. The result goes to the caller and not into the
        // atlas cache, so sprite() does not see it.
        return atlasSprites(name, doc, source, [&](const Node& m) {
            const std::string& img = m.text();
            if (img.empty()) return std::string();
            std::string file = image(img);
            if (file.empty()) m.fail("image '" + img + "' is not in the bundle");
            return file;
        });
    } catch (const ContentError& e) {
        log::error(std::string("content: ") + e.what());
    } catch (const std::exception& e) {
        log::error("content: " + source + ": " + e.what());
    }
    return std::nullopt;
}

SpriteRef Resources::sprite(const std::string& atlas, const std::string& name) {
    auto* a = loadAtlas(atlas);
    // A missing atlas and a missing sprite both give null without a log entry from here.
    if (!a) return nullptr;
    auto it = a->find(name);
    return it == a->end() ? nullptr : it->second;
}

SpriteRef Resources::sprite(const std::string& ref) {
    auto slash = ref.find('/');
    // A reference without a slash names no atlas and gives null.
    if (slash == std::string::npos) return nullptr;
    return sprite(ref.substr(0, slash), ref.substr(slash + 1));
}

}  // namespace velmora
