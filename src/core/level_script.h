// The records of one level: the level root (LevelScript), a paper piece (MoveableObj), a
// solution marker (SolutionObj), and the drag-count display (SwipeManager).
#pragma once

#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"

namespace velmora {

class PlayManagerScript;
class Canvas;
class Routine;

// Root component of a level template. Its set-up runs when the level object is created.
class LevelScript : public ComponentOf<LevelScript> {
public:
    static constexpr const char* kTypeName = "LevelScript";

    std::string keyWord = "null";
    Ref<PlayManagerScript> playManager;  // found by tag when the level is set up
    std::vector<ObjectHandle> goSolution;
    int lv = 0;       // level number, 1-based
    int chapter = 0;  // chapter number, 1-based
    int dragAmount = 0;
    bool isPlayedWinEffect = false;
    std::vector<ObjectHandle> TutorialObj;
    ObjectHandle step1;
    ObjectHandle step1_2;
    ObjectHandle step2;
    ObjectHandle step2_2;
    ObjectHandle step3;
    ObjectHandle step3_2;
    ObjectHandle Frame;
    Ref<Canvas> canvas;
    Ref<Canvas> canvas2;
    float playingBeginTime = 0;
    bool isDailyLV = false;
    bool isShowWin = false;
    bool isTrial = false;

    void Awake() override;  // the level set-up
    void Start() override;  // isPlayedWinEffect = false

    // Hearts: spends a heart on entry or opens the out-of-hearts panel. Defined by the heart
    // economy (economy/hearts.cpp); the level flow calls it when a level starts.
    void CheckHeartEnough();
    // Hints: the countdown after which the hint button is pointed out.
    Routine CountDownSuggestHint();

    void references(RefTable& t) override;
};

// One paper piece.
class MoveableObj : public ComponentOf<MoveableObj> {
public:
    static constexpr const char* kTypeName = "MoveableObj";

    bool isSymmetry = false;
    bool is180Symmetry = false;
    bool is90Symmetry = false;
    bool is60Symmetry = false;
    bool is120Symmetry = false;
    Vec3 originPostion{};
    Vec3 originAngel{};
    int originLayer = 0;

    void Start() override;  // records the origin values
};

// One solution marker; records its designed place when it first becomes active.
class SolutionObj : public ComponentOf<SolutionObj> {
public:
    static constexpr const char* kTypeName = "SolutionObj";

    Vec3 originPos{};
    float originZ = 0;

    void Awake() override;
};

// The drag icons of the play screen.
class SwipeManager : public ComponentOf<SwipeManager> {
public:
    static constexpr const char* kTypeName = "SwipeManager";

    std::vector<ObjectHandle> swipes;

    void UpdateSwipeAmount(int amount);
    void references(RefTable& t) override;
};

}  // namespace velmora
