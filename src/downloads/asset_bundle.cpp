/*
 * Keeps object trees by name: a null tree is ignored, and a repeated name replaces and destroys
 * the earlier tree.
 */
#include "downloads/asset_bundle.h"

namespace velmora {

void AssetBundle::Add(const std::string& assetName, std::unique_ptr<GameObject> tree) {
    if (tree) assets_[assetName] = std::move(tree);
}

GameObject* AssetBundle::LoadAsset(const std::string& assetName) const {
    auto it = assets_.find(assetName);
    return it == assets_.end() ? nullptr : it->second.get();
}

}  // namespace velmora
