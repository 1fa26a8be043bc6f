// A content bundle in memory: scene templates by asset name, fetched per chapter or per pack.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/object.h"
#include "platform/resources.h"

namespace velmora {

class AssetBundle {
public:
    explicit AssetBundle(std::string name = {}) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    // Takes a detached tree (not in any scene) as the asset of that name.
    void Add(const std::string& assetName, std::unique_ptr<GameObject> tree);
    // The asset's template, or null.
    GameObject* LoadAsset(const std::string& assetName) const;
    bool Contains(const std::string& assetName) const { return assets_.count(assetName) != 0; }
    std::size_t size() const { return assets_.size(); }
    // The bundle's own atlases (its templates' sprites come from them first).
    AtlasSet& atlases() { return atlases_; }
    const AtlasSet& atlases() const { return atlases_; }
    // Drops every asset and atlas (the bundle and what was loaded from it are unloaded).
    void Unload() {
        assets_.clear();
        atlases_.clear();
    }

private:
    std::string name_;
    std::map<std::string, std::unique_ptr<GameObject>> assets_;
    AtlasSet atlases_;
};

// One fetched chapter bundle and the chapter number (1-based) it was fetched for.
struct AssetBundleLoaded {
    std::shared_ptr<AssetBundle> bundle;
    int c = 0;
};

}  // namespace velmora
