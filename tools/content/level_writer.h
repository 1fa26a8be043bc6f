// Levels from illustrations: the pieces and their art, the solution markers at the designed
// places, the starting heap, the teaching objects of the first levels, the level template,
// its sprite atlas and the finished picture. Output goes to an in-memory file set so the
// same code writes content/ and checks it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "geometry.h"
#include "illustration.h"
#include "json_out.h"
#include "torn_paper.h"
#include "tutorial_art.h"

namespace velmora::content {

// Relative path under content/ -> file bytes.
using Outputs = std::map<std::string, std::string>;

struct TutorialStep {
    std::string fromPiece;  // curved arrow from this piece's start to its place, or
    bool pointAt = false;   // a pointer arrow standing above `at`
    Vec2 at;
    std::string text;
    std::string key;  // the text's key in the language tables; empty: the text as it is
};

struct TutorialConfig {
    std::vector<std::string> objects;  // TutorialObj, by piece name
    std::vector<TutorialStep> steps;   // step1, step2, step3
    std::string doneText;              // canvas2's text; empty for none
    std::string doneKey;               // its key in the language tables
};

struct LevelConfig {
    std::string path;                        // catalogue path, "chapter1/lv1"
    std::string picture;                     // finished picture name, "1_1"
    std::string illustration;                // content-src/illustrations/NAME.json
    double turns = 0.5;                      // share of the turnable pieces that start turned
    std::map<std::string, double> turn;      // fixed start turns (degrees) by piece
    std::map<std::string, Vec2> place;       // fixed heap places by piece
    std::map<std::string, std::string> tag;  // start tags other than "Moveable"
    int dragAmount = 3;
    bool hasTutorial = false;
    TutorialConfig tutorial;
    std::string source;  // the level's entry as read, for the build cache's key
};

struct ChapterConfig {
    int chapter = 1;
    std::string atlasPrefix = "c1_";
    double pixelsPerUnit = 100;
    double resultPixelsPerUnit = 50;  // must divide pixelsPerUnit by two
    Vec2 frameCenter{-3.4, -0.4};
    Vec2 frameSize{9.4, 8.2};
    double frameMargin = 0.4;  // the picture keeps this far from the frame's edge
    Box heap;                  // where loose pieces start
    std::string theme;         // what the chapter's pictures are about
    std::vector<LevelConfig> levels;
    std::string source;  // every member but the levels, as read, for the build cache's key
};

ChapterConfig loadChapter(const std::string& path);

struct BuiltPiece {
    const Part* part = nullptr;
    PieceArt art;
    Vec2 marker;       // designed place of the piece origin, world
    Vec2 start;        // heap place, world
    double angle = 0;  // start angle
    std::string tag = "Moveable";
};

struct BuiltStep {
    std::string sprite;  // sprite name in the level's atlas
    Vec2 position;       // arrow sprite position, world
    std::string text;
    std::string key;
};

struct BuiltLevel {
    std::string name;   // "lv1"
    std::string atlas;  // "c1_lv1"
    LevelConfig cfg;
    Illustration illustration;
    std::vector<BuiltPiece> pieces;
    std::vector<SpriteImage> sprites;  // pieces, then step arrows
    std::vector<BuiltStep> steps;
    Image result;  // the finished picture at the result resolution
    double heapOverlap = 0;
    double pieceArea = 0;  // square world units of paper
    std::vector<std::string> warnings;
};

// The level's sprite atlas: the chapter's prefix and the path after its first folder, '/' as
// '_' ("chapter1/lv3" -> "c1_lv3", "new/chap1/Level2" in chapter 2 -> "c2_chap1_Level2").
std::string atlasName(const ChapterConfig& chapter, const std::string& path);

// Catalogue folders whose levels reach the game in bundles from the content server: "bundle1"
// and "chapter2" .. "chapter9". The others ("chapter1", "new") ship in the game.
bool isBundleFolder(const std::string& folder);
// Where a level's template goes in the content folder, by catalogue path: Bundles/PATH.json for
// a bundle folder's level (the packer takes it from there; the game finds it only in its
// bundle), Prefabs/PATH.json for the others.
std::string templateFile(const std::string& path);
// A level template's file in the content folder (Prefabs/ or Bundles/, .json).
bool isTemplateFile(const std::string& rel);

BuiltLevel buildLevel(const ChapterConfig& chapter, const LevelConfig& cfg, const std::string& srcDir);
void emitLevel(const ChapterConfig& chapter, const BuiltLevel& level, Outputs& out);

// One finished picture of the result atlas.
struct ResultEntry {
    std::string picture;
    int w = 0, h = 0;
};
// The finished-picture atlas of every chapter.
void emitResultAtlas(double pixelsPerUnit, const std::vector<ResultEntry>& results, Outputs& out);
// The teaching levels' shared sprites (frame decoration, text bubble).
void emitTutorialArt(const ChapterConfig& chapter, Outputs& out);

// Where the text bubbles of the teaching levels stand, world units.
inline constexpr double kStepTextY = -3.95;

}  // namespace velmora::content
