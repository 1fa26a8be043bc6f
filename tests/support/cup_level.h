// The cup sample created as a level, with its pieces and the designed place of each marker.
#pragma once

#include <functional>
#include <vector>

#include "support/game_fixture.h"

namespace velmora::test {

struct CupLevel {
    Game g;
    GameObject* root = nullptr;
    std::vector<GameObject*> pieces;  // cupBody, cupHandle, saucer
    std::vector<Vec2> designed;       // marker places, same order

    // `tweak` may change the template before the level is created.
    explicit CupLevel(int chapter = 2, int lv = 5, const std::function<void(GameObject&)>& tweak = {}) {
        if (tweak) tweak(*g.e().resources().loadTemplate("Prefabs/samples/cup"));
        root = g.loadTemplateAs("Prefabs/samples/cup", chapter, lv);
        g.frames(1);
        for (const ObjectHandle& m : g.pm().goSolution) {
            pieces.push_back(root->find(m->name()));
            designed.push_back(m->position().xy());
        }
    }
    void place(int i, Vec2 p, float angle = 0) {
        pieces[i]->setPosition({p, 0});
        pieces[i]->setAngle(angle);
    }
    void placeAll() {
        for (int i = 0; i < 3; ++i) place(i, designed[i]);
    }
    // One check with or without the win allowed; the score it gave.
    float checkWith(bool win) {
        g.pm().CheckDraggedToFrame(pieces[0], win);
        return g.pm().lastProgress;
    }
};

}  // namespace velmora::test
