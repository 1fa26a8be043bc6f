// Finding a level's template and creating the level object under the game-play root.
#pragma once

#include <string>

#include "platform/object.h"

namespace velmora {

class Engine;
class PlayManagerScript;

// The template of a catalogue level: "Prefabs/" + its lvLoadInfo from the resource folder.
// Null when the level or its template does not exist.
GameObject* FindLevelTemplate(Engine& e, int chapterIndex, int levelIndex);

// Destroys the current level and creates (chapterIndex, levelIndex) from its template, with
// its chapter and level numbers written into the template first. Returns the new level root,
// or null when there is no such level or template.
GameObject* CreateLevel(Engine& e, PlayManagerScript& pm, int chapterIndex, int levelIndex);

}  // namespace velmora
