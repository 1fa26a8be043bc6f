// The guided first levels of chapter 1: the drop hook that advances the step hints and makes
// the tutorial piece playable, and the clean-up at the win.
#include "core/level_script.h"
#include "core/play_manager.h"
#include "platform/engine.h"
#include "platform/sprite_renderer.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/util.h"

namespace velmora {

namespace {
bool has(const GameObject* o, std::string_view part) { return o && o->name().find(part) != std::string::npos; }
bool isActive(const GameObject* o) { return o && o->activeSelf(); }
// A null object or one without a sprite renderer is ignored, so callers may pass the result of
// tutorialPiece unchecked.
void setLayer(GameObject* o, int layer) {
    if (auto* sr = o ? o->getComponent<SpriteRenderer>() : nullptr) sr->setSortingOrder(layer);
}

// Shows the second step once the first one is done.
void stepAdvance(LevelScript& l) {
    // Step 1 has to be tested before it is hidden below, as its visibility is the record that the
    // player was still on it. After the win effect no new hint appears, but the old ones are still
    // hidden.
    if (!l.isPlayedWinEffect && isActive(l.step1.get())) {
        setActive(l.step2.get(), true);
        setActive(l.step2_2.get(), true);
    }
    setActive(l.step1.get(), false);
    setActive(l.step1_2.get(), false);
}

// The playable piece is the second entry; a shorter list gives null.
GameObject* tutorialPiece(LevelScript& l) {
    return l.TutorialObj.size() > 1 ? l.TutorialObj[1].get() : nullptr;
}
}  // namespace

// No step counter is kept: the hints that are visible tell how far the player has come. Hiding or
// showing them elsewhere therefore changes which drops count.
void PlayManagerScript::EndTouchTutorial(GameObject* obj) {
    LevelScript* l = levelScriptCur.get();
    if (!l || !obj || l->chapter != 1) return;
    if (l->lv == 1) {
        // Once step 2 is visible, dropping this piece again changes nothing.
        if (has(obj, "cupBody") && !isActive(l->step2.get())) {
            setLayer(tutorialPiece(*l), 12);
            stepAdvance(*l);
        }
    } else if (l->lv == 2) {
        // Testing both later steps keeps a repeated drop of this piece from bringing step 2 back
        // after step 3 has opened.
        if (has(obj, "pill2") && !isActive(l->step2.get()) && !isActive(l->step3.get())) {
            if (GameObject* t = tutorialPiece(*l)) {
                setLayer(t, 11);
                t->setTag("Moveable");  // from now on it can be picked and dragged
            }
            stepAdvance(*l);
        } else if (has(obj, "pill1") && !isActive(l->step3.get()) && isActive(l->step2.get())) {
            // This counts only while step 2 is visible, so a drop before the other pill's does
            // nothing here. The piece then glides to the first solution marker wherever it was
            // dropped; without a marker the hints still advance.
            if (!l->goSolution.empty() && l->goSolution[0])
                engine().tweens().move(obj, l->goSolution[0]->position(), TIME_RESTORE_ORIGIN_POS);
            setActive(l->step2.get(), false);
            setActive(l->step2_2.get(), false);
            if (!l->isPlayedWinEffect) {
                setActive(l->step3.get(), true);
                setActive(l->step3_2.get(), true);
            }
        }
    }
}

// DoWin calls this for every win, so levels outside the first two of chapter 1 must pass through
// untouched.
void PlayManagerScript::TurnOffTutorial() {
    LevelScript* l = levelScriptCur.get();
    if (!l || l->chapter != 1) return;
    if (l->lv == 1) {
        setActive(veil.get(), false);
        // Only the first level switches its second canvas back on; the second level instead has
        // the extra step 3 pair to hide.
        if (l->canvas2) l->canvas2->gameObject()->setActive(true);
        for (const ObjectHandle& o : {l->step2, l->step2_2, l->step1, l->step1_2, l->Frame})
            setActive(o.get(), false);
    } else if (l->lv == 2) {
        setActive(veil.get(), false);
        for (const ObjectHandle& o :
             {l->step2, l->step2_2, l->step1, l->step1_2, l->step3, l->step3_2, l->Frame})
            setActive(o.get(), false);
    }
}

}  // namespace velmora
