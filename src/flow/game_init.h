// Start-up of the game: first-start defaults, the catalogue, the finished-picture atlas.
#pragma once

#include "platform/object.h"
#include "platform/routine.h"

namespace velmora {

class PlayManagerScript;
class ChapterScript;

class GameInit : public ComponentOf<GameInit> {
public:
    static constexpr const char* kTypeName = "GameInit";
    static GameInit* instance;

    PlayManagerScript* playManager = nullptr;
    ChapterScript* cs = nullptr;
    // The result atlas has been attached to the catalogue.
    bool resultAtlasLoaded = false;

    void Awake() override;
    void OnDestroy() override;
    // Loads "resultatlas" and attaches every level's finished picture.
    Routine IELoadResultAtlas();

    void remap(const Remapper& r) override;
};

}  // namespace velmora
