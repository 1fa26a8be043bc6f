// Writes the sprites and the atlas description the game reads (content/atlases/ui.json, see
// docs/content-format.md).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sprites.h"

namespace velmora::uiart {

// Generated files by path relative to content/.
using Files = std::map<std::string, std::string>;

// One image per sprite under content/art/ui/, each sprite at its image's origin: the software
// renderer (offscreen screenshots) maps large quads wrongly when their source rectangle lies
// far inside a bigger texture, so the sprites are not packed into one sheet.
Files buildAtlas(const std::vector<Art>& sprites);

}  // namespace velmora::uiart
