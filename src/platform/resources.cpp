#include "platform/resources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/audio.h"
#include "platform/log.h"
#include "platform/refs.h"

namespace velmora {

namespace fs = std::filesystem;
using nlohmann::json;

// ---------------------------------------------------------------- helpers

Vec3 jsonVec3(const json& j, Vec3 f) {
    if (!j.is_array()) return f;
    if (j.size() > 0 && j[0].is_number()) f.x = j[0].get<float>();
    if (j.size() > 1 && j[1].is_number()) f.y = j[1].get<float>();
    if (j.size() > 2 && j[2].is_number()) f.z = j[2].get<float>();
    return f;
}

Vec2 jsonVec2(const json& j, Vec2 f) {
    Vec3 v = jsonVec3(j, {f.x, f.y, 0});
    return {v.x, v.y};
}

Color jsonColor(const json& j, Color f) {
    if (!j.is_array()) return f;
    float* parts[] = {&f.r, &f.g, &f.b, &f.a};
    for (std::size_t i = 0; i < 4 && i < j.size(); ++i)
        if (j[i].is_number()) *parts[i] = j[i].get<float>();
    return f;
}

// ---------------------------------------------------------------- LoadContext

GameObject* LoadContext::object(const json& ref) const {
    if (ref.is_null() || !ref.is_string()) return nullptr;
    const std::string& p = ref.get_ref<const std::string&>();
    if (p.empty() || p == ".") return root_;
    GameObject* o = root_->find(p);
    if (!o) log::warn("content: no object at '" + p + "' under '" + root_->name() + "'");
    return o;
}

std::vector<GameObject*> LoadContext::objects(const json& refs) const {
    std::vector<GameObject*> out;
    if (refs.is_array())
        for (auto& r : refs) out.push_back(object(r));
    return out;
}

SpriteRef LoadContext::sprite(const json& ref) const {
    if (!ref.is_string()) return nullptr;
    return res_.sprite(ref.get<std::string>());
}

// ---------------------------------------------------------------- ComponentRegistry

void ComponentRegistry::add(const std::string& type, Make make, Load load) {
    entries_[type] = Entry{std::move(make), std::move(load)};
}

std::vector<std::string> ComponentRegistry::types() const {
    std::vector<std::string> out;
    for (auto& [name, entry] : entries_) out.push_back(name);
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
        if (const json* v = find(name)) {
            resolve(r, kind, *v);
        } else if (!missing.empty()) {
            resolve(r, kind, json(std::string(missing)));
        }
    }
    void list(std::string_view name, const RefList& refs, const RefKind& kind) override {
        const json* v = find(name);
        if (!v) return;
        std::size_t n = v->is_array() ? v->size() : 0;
        if (refs.resize) {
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
        std::vector<const json*> items;
        if (const json* v = find(name); v && v->is_array())
            for (auto& item : *v)
                if (item.is_object()) items.push_back(&item);
        lists_.push_back(std::move(items));
        return std::max(count, lists_.back().size());
    }
    bool enterItem(std::size_t i) override {
        if (i >= lists_.back().size()) return false;
        frames_.push_back(lists_.back()[i]);
        return true;
    }
    void leaveItem() override { frames_.pop_back(); }
    void endEach() override { lists_.pop_back(); }

private:
    const json* find(std::string_view name) const {
        const json& j = *frames_.back();
        if (!j.is_object()) return nullptr;
        auto it = j.find(std::string(name));
        return it == j.end() ? nullptr : &*it;
    }
    void resolve(RefBase& r, const RefKind& kind, const json& v) {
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
    return it == entries_.end() ? nullptr : it->second.make();
}

void ComponentRegistry::load(const std::string& type, Component& c, const json& j, LoadContext& ctx) const {
    LoadTable refs(j, ctx);
    c.references(refs);
    auto it = entries_.find(type);
    if (it != entries_.end() && it->second.load) it->second.load(c, j, ctx);
}

// ---------------------------------------------------------------- Resources

Resources::Resources(std::string contentDir) : contentDir_(std::move(contentDir)) {}

std::string Resources::path(const std::string& relative) const {
    return (fs::path(contentDir_) / relative).string();
}

namespace {
std::optional<json> readJsonFile(const std::string& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    json j = json::parse(in, nullptr, false);
    if (j.is_discarded()) {
        log::error("content: cannot parse " + file);
        return std::nullopt;
    }
    return j;
}
}  // namespace

GameObject* Resources::loadTemplate(const std::string& resourcePath) {
    auto it = templates_.find(resourcePath);
    if (it != templates_.end()) return it->second.get();
    auto j = readJsonFile(path(resourcePath + ".json"));
    if (!j) return nullptr;
    auto tree = build(*j);
    GameObject* raw = tree.get();
    templates_[resourcePath] = std::move(tree);
    return raw;
}

std::unique_ptr<GameObject> Resources::build(const json& tree) {
    struct Pending {
        Component* component;
        const json* data;
        GameObject* self;
        GameObject* root;  // references resolve from the root of the file that holds them
    };
    std::vector<Pending> pending;
    std::vector<std::unique_ptr<json>> included;  // kept alive until the loaders have run
    std::function<std::unique_ptr<GameObject>(const json&, GameObject*&)> make = [&](const json& src,
                                                                                     GameObject*& fileRoot) {
        // {"include": "Scenes/part"} builds that file's tree here; members beside "include"
        // (name, active, position, ...) override the included root's.
        const json* jp = &src;
        GameObject* includeRoot = nullptr;
        if (auto inc = src.find("include"); inc != src.end() && inc->is_string()) {
            auto file = readJsonFile(path(inc->get<std::string>() + ".json"));
            if (!file) {
                log::error("content: cannot include '" + inc->get<std::string>() + "'");
            } else {
                json merged = *file;
                for (auto it = src.begin(); it != src.end(); ++it)
                    if (it.key() != "include") merged[it.key()] = it.value();
                included.push_back(std::make_unique<json>(std::move(merged)));
                jp = included.back().get();
            }
        }
        const json& j = *jp;
        auto obj = std::make_unique<GameObject>(j.value("name", std::string("GameObject")), *handles_);
        GameObject* raw = obj.get();
        if (!fileRoot || jp != &src) includeRoot = raw;
        GameObject* myRoot = includeRoot ? includeRoot : fileRoot;
        if (!fileRoot) fileRoot = raw;
        raw->setTag(j.value("tag", std::string("Untagged")));
        raw->setLocalPosition(jsonVec3(j.value("position", json()), {}));
        raw->setLocalAngle(j.value("angle", 0.0f));
        raw->setLocalScale(jsonVec3(j.value("scale", json()), {1, 1, 1}));
        if (!j.value("active", true)) raw->setActive(false);
        if (auto cs = j.find("components"); cs != j.end() && cs->is_array()) {
            for (auto& cj : *cs) {
                std::string type = cj.value("type", std::string());
                auto c = registry_.make(type);
                if (!c) {
                    log::warn("content: unknown component type '" + type + "' on '" + raw->name() + "'");
                    continue;
                }
                if (cj.contains("enabled") && !cj["enabled"].get<bool>()) c->setEnabled(false);
                Component* craw = raw->addComponent(std::move(c));
                pending.push_back({craw, &cj, raw, myRoot});
            }
        }
        if (auto ch = j.find("children"); ch != j.end() && ch->is_array()) {
            for (auto& cj : *ch) {
                GameObject* childRoot = myRoot;
                raw->adoptChild(make(cj, childRoot));
            }
        }
        return obj;
    };
    GameObject* top = nullptr;
    auto root = make(tree, top);
    for (auto& p : pending) {
        LoadContext ctx(*this, p.root, p.self);
        registry_.load(std::string(p.component->typeName()), *p.component, *p.data, ctx);
    }
    return root;
}

const std::map<std::string, SpriteRef>* Resources::loadAtlas(const std::string& name) {
    auto it = atlases_.find(name);
    if (it != atlases_.end()) return &it->second;
    std::string file = path("atlases/" + name + ".json");
    auto j = readJsonFile(file);
    if (!j) return nullptr;
    std::map<std::string, SpriteRef> sprites;
    float ppu = j->value("pixelsPerUnit", 100.0f);
    std::string defaultImage = j->value("image", std::string());
    fs::path base = fs::path(file).parent_path();
    for (auto& sj : j->value("sprites", json::array())) {
        auto s = std::make_shared<Sprite>();
        s->name = sj.value("name", std::string());
        s->atlas = name;
        std::string img = sj.value("image", defaultImage);
        if (!img.empty()) s->imagePath = (base / img).string();
        s->pixelsPerUnit = sj.value("pixelsPerUnit", ppu);
        if (auto r = sj.find("rect"); r != sj.end() && r->is_array() && r->size() == 4) {
            s->rectX = (*r)[0];
            s->rectY = (*r)[1];
            s->rectW = (*r)[2];
            s->rectH = (*r)[3];
        }
        Vec2 fromRect{s->rectW / s->pixelsPerUnit, s->rectH / s->pixelsPerUnit};
        s->size = jsonVec2(sj.value("size", json()), s->rectW > 0 ? fromRect : Vec2{1, 1});
        s->pivot = jsonVec2(sj.value("pivot", json()), {0.5f, 0.5f});
        sprites[s->name] = std::move(s);
    }
    auto [pos, _] = atlases_.emplace(name, std::move(sprites));
    return &pos->second;
}

SpriteRef Resources::sprite(const std::string& atlas, const std::string& name) {
    auto* a = loadAtlas(atlas);
    if (!a) return nullptr;
    auto it = a->find(name);
    return it == a->end() ? nullptr : it->second;
}

SpriteRef Resources::sprite(const std::string& ref) {
    auto slash = ref.find('/');
    if (slash == std::string::npos) return nullptr;
    return sprite(ref.substr(0, slash), ref.substr(slash + 1));
}

}  // namespace velmora
