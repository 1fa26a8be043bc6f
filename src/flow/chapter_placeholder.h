// A stand-in for the chapter screen: one button per ordinary chapter, each opening the level
// selection of its chapter. A chapter's button is pressable once its first level is open
// (its level state key holds a value other than 0); it shows its lock mark until then.
//
// Content: on the screen's root object; `btnChapter[i]` is the button of chapter index i and
// runs the bound action "ChapterPlaceholder.OpenChapter" with arg i; `lockChapter[i]` is its lock
// mark (may be absent). The level screen is found by name ("LevelSelect") when not set. The
// back key on this screen, when no popup takes it, asks the engine to quit.
#pragma once

#include <vector>

#include "platform/object.h"

namespace velmora {

class Button;
class LevelScreen;

class ChapterPlaceholder : public ComponentOf<ChapterPlaceholder> {
public:
    static constexpr const char* kTypeName = "ChapterPlaceholder";

    std::vector<Ref<Button>> btnChapter;
    std::vector<ObjectHandle> lockChapter;
    Ref<LevelScreen> levelScreen;  // null: the LevelScreen of the object "LevelSelect"

    // Builds chapter index `chapter` on the level screen, hides this screen and shows that one.
    void OpenChapter(int chapter);
    // Lock marks and pressability from the stored level states.
    void UpdateChapterLocked();

    void OnEnable() override;
    void Start() override;
    void Update() override;
    void references(RefTable& t) override;

private:
    LevelScreen* target();
};

}  // namespace velmora
