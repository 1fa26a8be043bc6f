// Loading and leaving levels: the content bundles a level template may come from, and the direct
// level creation used by tools and tests. The curtain, the loading routines, the return to the
// menus and the reset are operations of LevelFlow (flow/level_flow.h).
//
// Template lookup for chapter number C and level number L (LevelFlow::FindLvTemplate):
//   1. "Prefabs/" + the level's lvLoadInfo from the resource folder;
//   2. for the Christmas, animals and vehicles chapters, the asset "lv" + L of the loaded pack
//      bundle (assetBundleExtentChapter) -- the lookup ends there for them;
//   3. the asset named by the path after its first "/" in the first chapter bundle of
//      assetbundleList fetched for chapter number C;
//   4. the chapter download for (C, L), then step 3 once more.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "downloads/asset_bundle.h"
#include "platform/object.h"

namespace velmora {

class Engine;
class LevelFlow;

// The template of a catalogue level from the resource folder only (lookup step 1), by indices.
// Null when the level or its template does not exist.
GameObject* FindLevelTemplate(Engine& e, int chapterIndex, int levelIndex);

// Creates (chapterIndex, levelIndex) at once, without curtain or download: lookup steps 1 to 3,
// the current level destroyed, the game-play screen shown, the level created with its chapter
// and level numbers set before its set-up runs. Returns the new level root, or null when no
// template was found. For tools, the simulator and tests; the game goes through LoadLv.
GameObject* CreateLevel(Engine& e, LevelFlow& flow, int chapterIndex, int levelIndex);
// Hides every menu and the title screen, as going straight into a level does.
void HideMenusForLevel(LevelFlow& flow);

}  // namespace velmora
