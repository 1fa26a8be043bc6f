// The rules every level template keeps, checked on the template files themselves (generated or
// hand-made, shipped or from a bundle): each piece has a marker of its name, each marker a
// piece, and each piece is big enough to grab with a finger.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::content {

// The smallest piece: its collision shape is at least this many world units across in every
// direction. The play view is 10 units tall; on a phone held sideways (a screen about 65 mm
// tall) 0.65 units are about 4.2 mm of shape, and the drawn piece with its torn white rim is
// wider still: a fingertip aimed at the middle of the strip lands on it. Pictures aim for 0.9
// (the tool warns below it); below 0.65 a template is refused.
inline constexpr double kMinPieceWidth = 0.65;

// The placement check sees at most this many shapes in the frame (the game's overlap lists,
// PlayManagerScript::OBJS), and each piece brings its own shape and its picking shapes: a level
// whose pieces bring more could never be won.
inline constexpr int kMaxShapesInFrame = 50;

// The narrowest width of a piece's own collision shape (polygon paths, box or circle), world
// units; 0 when it has none.
double pieceWidth(const nlohmann::json& piece);

// Problems of one template, each "LEVEL: piece NAME ..." or "LEVEL: marker NAME ...".
std::vector<std::string> checkTemplate(const nlohmann::json& root, const std::string& level);
// Every level template (a root with LevelScript) under contentDir/Prefabs and contentDir/Bundles
// (the levels of the bundle folders), or the given files
// (relative to contentDir) when `only` is not empty.
std::vector<std::string> checkTemplates(const std::string& contentDir,
                                        const std::vector<std::string>& only = {});
// The same over files in memory (relative path -> bytes), e.g. a build's output before it is written.
std::vector<std::string> checkTemplates(const std::map<std::string, std::string>& files,
                                        const std::vector<std::string>& which);

}  // namespace velmora::content
