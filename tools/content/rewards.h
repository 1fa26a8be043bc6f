// The piece collection's content: twelve reward pictures (content-src/rewards.json), each a
// rectangular torn-paper scene cut into pieces. The tool draws every scene from its
// illustration, cuts it along torn seams into the pieces the collection gives out, and writes
// the piece atlas, the finished and the empty look of each picture and a manifest of where each
// piece lies in its picture (format in content-src/README.md).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry.h"
#include "image.h"
#include "level_writer.h"

namespace velmora::content {

// End (exclusive) of each picture's pieces in the collection's piece numbering: picture p owns
// pieces kPiecesInPictures[p - 1] .. kPiecesInPictures[p] - 1. The game's collection state is
// built on this table, so the sources must give exactly these counts.
inline constexpr std::array<int, 12> kPiecesInPictures = {6, 10, 14, 20, 24, 28, 34, 40, 44, 48, 54, 60};

struct RewardPiece {
    std::string name;  // what the piece shows, for the sheet and messages
    Polygon outline;   // picture units, origin at the picture's centre, y up
};

struct RewardPicture {
    std::string name;
    std::string illustration;  // content-src/illustrations/NAME.json
    std::vector<RewardPiece> pieces;
    std::string source;  // the entry as read, for the build cache's key
};

struct RewardSet {
    double pixelsPerUnit = 90;
    Vec2 size{8, 6};  // every picture's size, world units
    std::vector<RewardPicture> pictures;
    std::string source;  // every member but the pictures, as read
};

// Parses and checks a reward set: twelve pictures, piece counts of kPiecesInPictures, unique
// picture names, piece polygons of at least three points. `what` names the file in messages.
RewardSet parseRewards(const nlohmann::json& j, const std::string& what);
// content-src/rewards.json; a set without pictures when the file is absent.
RewardSet loadRewards(const std::string& srcDir);
// Refuses a reward illustration that a level also uses (every picture of the game is its own).
void checkRewardIllustrations(const RewardSet& set, const std::vector<ChapterConfig>& chapters);

// Which piece each pixel of a picture belongs to (row-major, top row first, width x height of
// the picture at the set's resolution). The seams are torn: each pixel centre is moved by a
// smooth noise field (still within the picture) before it is looked up among the polygons, so
// the pieces keep covering the picture exactly. Throws when a pixel falls in no piece or in two
// (the polygons leave a gap or overlap) or a piece is too small to show anything.
struct PieceLabels {
    int w = 0, h = 0;
    std::vector<int> label;
    std::vector<int> pixels;  // per piece
};
PieceLabels labelPieces(const RewardSet& set, const RewardPicture& picture, std::uint64_t seed);

struct BuiltRewardPiece {
    int index = 0;  // in the collection, 0..59
    std::string name;
    Image image;           // the piece with its torn white rim and shadow
    int atX = 0, atY = 0;  // the image's top-left pixel in the finished picture's image
};

struct BuiltReward {
    int index = 0;  // 0..11
    std::string name;
    Image picture;                   // finished: the scene on a torn paper card
    Image empty;                     // the frame before any piece: the card with a faded ghost and the seams
    int contentX = 0, contentY = 0;  // the scene's top-left pixel in both images
    std::vector<BuiltRewardPiece> pieces;
};

BuiltReward buildReward(const RewardSet& set, std::size_t picture, const std::string& srcDir);
// Every picture of the set, on `jobs` threads (0: one per core).
std::vector<BuiltReward> buildRewards(const RewardSet& set, const std::string& srcDir, int jobs);

// atlases/pieces.json + art/pieces/piece_N.png, atlases/rewardpictures.json +
// art/rewardpictures/picture_N.png and picture_N_empty.png, Rewards/pictures.json.
void emitRewards(const RewardSet& set, const std::vector<BuiltReward>& built, Outputs& out);
// A key of everything the pictures are drawn from (the set and each picture's illustration).
std::string rewardSourcesKey(const RewardSet& set, const std::string& srcDir);

// The pictures at a glance: per picture the finished look, its pieces drawn apart with their
// numbers, and the empty frame with every other piece in place.
Image rewardsSheet(const std::vector<BuiltReward>& built);

}  // namespace velmora::content
