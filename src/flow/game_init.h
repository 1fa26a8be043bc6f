// Start-up of the game: first-start defaults, the catalogue, the finished-picture atlas; the
// title screen's Play button.
#pragma once

#include "platform/object.h"
#include "platform/routine.h"

namespace velmora {

class ComponentRegistry;

class PlayManagerScript;
class ChapterScript;

class GameInit : public ComponentOf<GameInit> {
public:
    static constexpr const char* kTypeName = "GameInit";
    static GameInit* instance;

    Ref<PlayManagerScript> playManager;  // null: the single instance
    Ref<ChapterScript> cs;
    ObjectHandle titleScreen;
    // The result atlas has been attached to the catalogue.
    bool resultAtlasLoaded = false;
    // The picture last shown on the picture panel (-1: none yet).
    int shownPicture = -1;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    // Going to the background saves the preference store.
    void OnApplicationPause(bool paused) override;
    // Loads "resultatlas" and attaches every level's finished picture.
    Routine IELoadResultAtlas();

    // The Play button of the title screen: the first press ever starts the first level, later
    // presses open the chapter screen.
    void Play();

    // Piece collection: the claim records (the pieces themselves come with the picture room).
    // One piece for the current level: records GIFT_CLAIMED_LV for it, or hands over to the
    // daily gift when today's three daily puzzles are solved.
    void ClaimPiece();
    // The three-piece gift of today's daily puzzles: records GIFT_READY.
    void ClaimDailyPiece();
    // Shows picture `index` on the picture panel.
    void UpdatePicture(int index);

    void references(RefTable& t) override;
};

// Content loader of GameInit.
void registerGameInitComponents(ComponentRegistry& r);

}  // namespace velmora
