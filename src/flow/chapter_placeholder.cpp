/*
 * Opens or locks the chapter buttons from the stored level states and leads from a pressed button
 * to the level selection. The states are read again on each enable, so a chapter opened during
 * play shows as open on return. OpenChapter fills the level screen before the two screens swap.
 */
#include "flow/chapter_placeholder.h"

#include "flow/level_screen.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/ui.h"
#include "state/catalogue.h"
#include "ui/ui_manager.h"

namespace velmora {

void ChapterPlaceholder::OnEnable() {
    UpdateChapterLocked();
}

void ChapterPlaceholder::Start() {
    // The catalogue may have been built after this screen was first enabled.
    UpdateChapterLocked();
}

void ChapterPlaceholder::Update() {
    // The home screen: a back press no popup took ends the game (the front end saves first).
    if (TakeScreenBack(*this)) engine().requestQuit();
}

LevelScreen* ChapterPlaceholder::target() {
    // Looked up by name until found, then kept in levelScreen; a failed search is tried again at
    // the next call.
    if (!levelScreen) {
        if (GameObject* o = engine().scene().findByName("LevelSelect"))
            levelScreen = o->getComponent<LevelScreen>();
    }
    return levelScreen.get();
}

void ChapterPlaceholder::UpdateChapterLocked() {
    const PrefStore& prefs = engine().prefs();
    for (std::size_t i = 0; i < btnChapter.size(); ++i) {
        const std::string key = levelStateKeyOf(static_cast<int>(i), 0);
        // Level index 0 stands for the whole chapter. A missing key counts as locked, just like a
        // stored 0.
        const bool open = prefs.hasKey(key) && prefs.getInt(key) != 0;
        if (btnChapter[i]) btnChapter[i]->interactable = open;
        // lockChapter may be shorter than btnChapter or have empty entries; those chapters simply
        // have no mark.
        if (i < lockChapter.size() && lockChapter[i]) lockChapter[i]->setActive(!open);
    }
}

void ChapterPlaceholder::OpenChapter(int chapter) {
    LevelScreen* ls = target();
    // Without a level screen this screen stays active, so the player is not left with nothing on
    // display.
    if (!ls) {
        log::warn("chapter screen: no level screen");
        return;
    }
    // The levels are built while the level screen is still to be shown, so it appears with the
    // chosen chapter.
    ls->CreateLv(chapter);
    gameObject()->setActive(false);
    ls->gameObject()->setActive(true);
}

void ChapterPlaceholder::references(RefTable& t) {
    t.ref("btnChapter", btnChapter);
    t.ref("lockChapter", lockChapter);
    t.ref("levelScreen", levelScreen);
}

}  // namespace velmora
