// The catalogue of chapters and levels: where each level's scene template is found, which
// finished picture belongs to it, and whether it is locked, unlocked or passed.
//
// Built once at start-up by ChapterScript from three sources, in this order: the fixed chapter
// table, the saved level states in the preference store and the default level table (JSON text
// carried in the program). The result is GlobalVar::chapters, which the level flow reads and
// changes in place (always together with the level state key).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"
#include "platform/sprite.h"

namespace velmora {

class Button;
class PrefStore;

// Scoped so the enumerators (DAILY, LOCK, ...) never meet ChapterScript's fields or a macro.
enum class TYPE : std::int32_t { NORAML = 0, DAILY = 1, CHRISMAS = 2, VEHICLES = 3, ANIMALS = 4 };

// The numbers are the values stored under the level state keys.
enum class STATE : std::int32_t { LOCK = 0, UNLOCK = 1, PASSED = 2 };

// A finished-picture atlas: sprite name -> sprite.
using ResultAtlas = std::map<std::string, SpriteRef>;

// One row of the chapter table.
struct ChapterInfo {
    std::int32_t id = 0;        // chapter index
    std::int32_t lvAmount = 0;  // number of levels
    std::string idLoad;         // load id: the text inside the chapter's level state keys
    TYPE type = TYPE::NORAML;
};

// The fixed chapter table (14 rows, 355 levels); row i has id i.
const std::vector<ChapterInfo>& DefaultChapterTable();
// Load id of a chapter index ("9" for index 5, "5" for the Christmas chapter); empty when the
// index is outside the table.
std::string_view loadId(int chapterIndex);
// "lv_state_secret" + load id + "_" + level index for a chapter index.
std::string levelStateKeyOf(int chapterIndex, int levelIndex);

struct Level {
    std::int32_t lv = 0;            // level index within the chapter
    std::int32_t maxSecret = 5;     // second number of the secrets counter ("passed/max")
    std::int32_t passedSecret = 0;  // first number of the secrets counter
    bool isFoundKey = false;        // kept in the record; nothing changes it
    STATE state = STATE::LOCK;
    std::string resultSpritePath;  // name in the result atlas; empty until the default pass
    SpriteRef resultSprite;        // attached after the build; null when the atlas lacks it
    SpriteRef hintSprite;          // kept in the record; nothing sets it
    std::string lvLoadInfo;        // scene template path ("Prefabs/"-relative or bundle asset)
    std::string lvLoadResultInfo;  // chapter number + "_" + level number; nothing reads it

    std::int32_t MaxSecret() const { return maxSecret; }
    void MaxSecret(std::int32_t v) { maxSecret = v; }
    std::int32_t PassedSecret() const { return passedSecret; }
    void PassedSecret(std::int32_t v) { passedSecret = v; }
    bool IsFoundKey() const { return isFoundKey; }
    void IsFoundKey(bool v) { isFoundKey = v; }
    std::int32_t Lv() const { return lv; }
    void Lv(std::int32_t v) { lv = v; }
    STATE State() const { return state; }
    void State(STATE v) { state = v; }
};

struct Chapter {
    std::vector<Level> lv;       // by level index
    std::string chaptername;     // not set by the catalogue
    std::int32_t chapterId = 0;  // chapter index
    std::int32_t curLvPlaying = 0;

    // Sets up chapter index `chpater` with `lv` default levels (LOCK, secrets 0/5, path
    // "chapter<n>/lv<m>") and reads curLvPlaying from the store. The atlas is not used here:
    // pictures are attached after the build (AttachResultSprites).
    void InitChapter(int chpater, int lv, const PrefStore& store, const ResultAtlas* resultAtlas = nullptr);
};

// Chapter screen component; this file holds its catalogue part and the screen fields the layers
// below the screen read or write (the title's Play sets timeLoading, the catalogue build and the
// purchases refresh the locks and highlights, the remote prices arrive through the bridge). The
// screen's own operations sit beside it, in the home subsystem (home/chapter_screen.h).
// Outside a running engine, point it at a store with setStore().
class ChapterScript : public ComponentOf<ChapterScript> {
public:
    static constexpr const char* kTypeName = "ChapterScript";

    ChapterScript();

    std::vector<ChapterInfo> ChapterLoad;
    // Special chapter indices. The saved build reads them before the default pass derives
    // them from the table, so they start at the table positions.
    std::int32_t CHRISMAS = 10;
    std::int32_t VEHICLE = 13;
    std::int32_t DAILY = 11;
    std::int32_t ANIMALs = 12;
    // Counted by the default pass (10 with the table), so it starts at 0.
    std::int32_t MAX_NORMAL = 0;
    // The default level table: a JSON array of 355 {"id", "r"} objects in catalogue order.
    static const std::string_view JSON_LEVEL_DEFAULT;

    // --- screen fields (scene references unless stated)
    std::vector<ObjectHandle> lockChapter;  // lock mark per chapter index
    std::vector<Ref<Button>> btnChapter;    // chapter button per chapter index
    // Highlight of a pack entry while the pack is not owned: animals (0), Christmas (1),
    // vehicles (2).
    std::vector<ObjectHandle> effectPack;
    // Seconds before the first queued popup shows when the screen opens; back to 0.5 after use.
    float timeLoading = 0.5f;

    // Pack prices set from outside (remote configuration), by pack type (0 Christmas, 1 animals,
    // 2 vehicles), kept until the screen applies them to its pack entries.
    struct PackPrice {
        bool set = false;
        float oldPrice = 2.99f;
        float newPrice = 2.99f;
    };
    std::array<PackPrice, 3> packPrice{};
    // Set by the chapter screen while it lives: a pack's price changed (the type as above).
    std::function<void(int)> packPriceChanged;
    void SetNoelPackPrice(float oldPrice, float newPrice);
    void SetAnimalPackPrice(float oldPrice, float newPrice);
    void SetVehiclePackPrice(float oldPrice, float newPrice);

    // The store used by the build; when none is set, the engine's store of the owning object.
    void setStore(PrefStore* store) { store_ = store; }

    // Builds GlobalVar::chapters from the table and the store (fresh build until the catalogue
    // was saved once, else a saved build that keeps stored states and fills missing keys).
    void InitChapter();
    // Default pass: template paths and picture names from JSON_LEVEL_DEFAULT, then the special
    // chapter indices and MAX_NORMAL from the table.
    void ReadDefaultLevelJson();
    // Lock marks and pressability of the chapter buttons: a chapter is open exactly when the
    // stored state of its first level is there and not 0.
    void UpdateChapterLocked();

    void references(RefTable& t) override;

private:
    void setPackPrice(int type, float oldPrice, float newPrice);
    PrefStore& store() const;
    PrefStore* store_ = nullptr;
};

// Step C of the start-up: sets every level's resultSprite to the atlas sprite named by its
// resultSpritePath (null when the atlas is null or has no such sprite).
void AttachResultSprites(const ResultAtlas* atlas);

}  // namespace velmora
