// Turns a checked bundle (bundle_format.h) into an AssetBundle: its images written out for
// drawing, its atlases read, its templates built (their sprites from the bundle's atlases first).
#pragma once

#include <memory>
#include <string>

#include "downloads/asset_bundle.h"
#include "downloads/bundle_format.h"

namespace velmora {

class Resources;

// Null and `error` when an image cannot be written or an atlas or template does not load (a
// manifest that names a broken template is a broken bundle). `filesDir` receives the images.
std::shared_ptr<AssetBundle> OpenBundle(Resources& resources, const bundle::Contents& contents,
                                        const std::string& filesDir, std::string& error);

}  // namespace velmora
