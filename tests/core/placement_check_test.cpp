// The placement check: name pass, alignment pass, fit count, angle test, the score and the
// check routines, on the sample levels and on levels built here.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/cup_level.h"

#include "core/progess_bar.h"
#include "platform/physics.h"
#include "platform/sprite_renderer.h"
#include "state/catalogue.h"
#include "state/global_var.h"

namespace velmora::test {
namespace {

// A solution marker for buildLevel. The position is local to the solution group, and the name is
// what a piece's name has to contain in order to fill this marker.
struct MarkerSpec {
    std::string name;
    Vec2 pos;
    float angle = 0;
};

// A piece for buildLevel. The default 0.9 box is smaller than the 1.1 spacing of gridInFrame. Even
// turned by 45 degrees its corner reaches only about 0.64, so a neighbour's marker circle of
// radius 0.25 at 1.1 away stays clear of it.
struct PieceSpec {
    std::string name;
    Vec2 pos;
    float angle = 0;
    Vec2 size{0.9f, 0.9f};
};

// A level built in code the way a template is laid out: root with LevelScript, an inactive
// solution group of markers (small circles), pieces tagged "Moveable" with a box on themselves.
struct CodeLevel {
    // These pointers do not own anything. The scene owns the tree once buildLevel has handed it
    // over, so they are valid only while that level exists. Markers and pieces keep the order of
    // the specs.
    GameObject* root = nullptr;
    std::vector<GameObject*> markers;
    std::vector<GameObject*> pieces;
    // Compares whole names, unlike the name pass, which looks for the marker's name inside the
    // piece's. The first match is returned, or null when there is none.
    GameObject* piece(const std::string& name) const {
        for (GameObject* p : pieces)
            if (p->name() == name) return p;
        return nullptr;
    }
};

// The default chapter 2 level 5 is the slot the tests read back as chapters[1].lv[4]. A test that
// passes other numbers has to look for the win in another slot.
CodeLevel buildLevel(Game& g, const std::vector<MarkerSpec>& markers, const std::vector<PieceSpec>& pieces,
                     int chapter = 2, int lv = 5) {
    auto tree = std::make_unique<GameObject>("codeLevel");
    auto* ls = tree->addComponent<LevelScript>();
    ls->chapter = chapter;
    ls->lv = lv;
    GameObject* group = tree->addChild("Solution");
    group->setActive(false);
    CodeLevel out;
    for (const MarkerSpec& m : markers) {
        GameObject* o = group->addChild(m.name);
        o->setLocalPosition({m.pos, 0});
        o->setLocalAngle(m.angle);
        o->addComponent<SolutionObj>();
        o->addComponent<CircleCollider2D>()->setRadius(0.25f);
        o->addComponent<SpriteRenderer>();
        // The level script lists the markers in spec order, and tests rely on that when they pair
        // a marker index with a piece index.
        ls->goSolution.push_back(o);
        out.markers.push_back(o);
    }
    for (const PieceSpec& p : pieces) {
        GameObject* o = tree->addChild(p.name);
        o->setTag("Moveable");
        o->setLocalPosition({p.pos, 0});
        o->setLocalAngle(p.angle);
        o->addComponent<SpriteRenderer>();
        o->addComponent<MoveableObj>();
        o->addComponent<BoxCollider2D>()->setSize(p.size);
        out.pieces.push_back(o);
    }
    PlayManagerScript& pm = g.pm();
    // The level already loaded goes first, because its pieces would otherwise lie in the same
    // frame and be counted with the new ones.
    if (pm.objCurLevel) g.e().scene().destroy(pm.objCurLevel.get());
    // Moving the unique_ptr hands over ownership but leaves the objects where they are in memory,
    // so the marker and piece pointers collected above still hold. The local tree is empty from
    // here on.
    out.root = g.e().scene().adopt(std::move(tree), pm.gamePlayRoot.get());
    g.frames(1);
    return out;
}

// n grid cells of 1.1 units inside the frame, row by row from its lower left.
std::vector<Vec2> gridInFrame(Game& g, int n) {
    Aabb2 f = g.pm().frameCollider->bounds();
    std::vector<Vec2> cells;
    // Seven cells to a row. For example, i = 8 gives column 1 and row 1, which is 2.1 right of and
    // 2.1 above the frame's lower left corner.
    for (int i = 0; i < n; ++i)
        cells.push_back({f.min.x + 1.0f + 1.1f * static_cast<float>(i % 7),
                         f.min.y + 1.0f + 1.1f * static_cast<float>(i / 7)});
    return cells;
}

// The cup sample as chapter 2 level 5.
struct Cup : CupLevel {
    float check(bool win = false) { return checkWith(win); }
    // The catalogue is indexed from zero, so chapter 2 level 5 is chapters[1].lv[4]. It is global
    // state rather than part of the level, which is why each case below builds its own Cup.
    bool won() const { return GlobalVar::chapters[1].lv[4].state == STATE::PASSED; }
};

TEST(PlacementCheck, AssembledPictureScoresOneAndWinsOnlyWithTheFlag) {
    for (bool flag : {false, true}) {
        Cup cup;
        cup.placeAll();
        EXPECT_FLOAT_EQ(cup.check(flag), 1.0f);
        EXPECT_EQ(cup.won(), flag);
        EXPECT_FALSE(cup.g.pm().isWaitForCheck);
        // The bar fills over time, so the score is available at once but the fill has to be given
        // time to catch up.
        cup.g.seconds(0.5);
        EXPECT_NEAR(cup.g.pm().progessBar->fillRatio(), 1.0f, 1e-3f)
            << "flag " << flag;  // the fill stops within 0.001
    }
}

TEST(PlacementCheck, ScoreTable) {
    struct Case {
        const char* what;
        std::vector<int> placed;  // pieces put on their markers
        float bodyAngle;
        float expected;
    };
    const Case cases[] = {
        {"nothing in the frame", {}, 0, 0.0f},
        {"one correct piece: P = 0, score 0.3 / T", {0}, 0, 0.1f},
        {"two correct pieces", {0, 1}, 0, 2.0f / 3 * 0.4f + (0.2f + 0.2f)},
        {"body 25 degrees off still counts", {0, 1, 2}, 25, 1.0f},
        {"body 335 degrees (25 the other way) counts", {0, 1, 2}, 335, 1.0f},
        // The body finds its marker by name but fails the angle: C = 3, P = 2.
        {"body 35 degrees off does not", {0, 1, 2}, 35, 2.0f / 3 * 0.4f + (0.3f + 0.2f)},
    };
    for (const Case& c : cases) {
        Cup cup;
        // Only piece 0, the body, takes the case's angle. The others stay upright, so they give
        // the alignment a correct reference to work from.
        for (int i : c.placed) cup.place(i, cup.designed[i], i == 0 ? c.bodyAngle : 0);
        EXPECT_NEAR(cup.check(), c.expected, 1e-6f) << c.what;
    }
}

TEST(PlacementCheck, ShiftedAndTurnedPictureScoresOneAndSnapsHome) {
    Cup cup;
    Vec2 pivot = (cup.designed[0] + cup.designed[1] + cup.designed[2]) / 3.0f;
    // All three pieces turn by 40 degrees about their common centre and shift by the same amount,
    // so the picture stays rigid. 40 is beyond the 30 degree tolerance, so a full score needs the
    // markers to be aligned to the pieces first.
    for (int i = 0; i < 3; ++i)
        cup.place(i, pivot + Vec2{0.4f, -0.3f} + rotate(cup.designed[i] - pivot, 40), 40);
    EXPECT_FLOAT_EQ(cup.check(true), 1.0f);
    ASSERT_TRUE(cup.won());
    // The markers were left displaced by the last alignment; the snap uses their designed place.
    cup.g.seconds(0.3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(cup.pieces[i]->position().x, cup.designed[i].x, 1e-4f);
        EXPECT_NEAR(cup.pieces[i]->position().y, cup.designed[i].y, 1e-4f);
        EXPECT_NEAR(deltaAngle(cup.pieces[i]->angle(), 0), 0, 1e-3f);
    }
}

TEST(PlacementCheck, MarkersRecordTheirPlaceOnceAndTheGroupEndsInactiveAndUnturned) {
    Cup cup;
    GameObject* group = cup.g.pm().goSolution[0]->parent();
    cup.place(0, cup.designed[0] + Vec2{0.5f, 0.2f}, 40);
    cup.place(1, cup.designed[1] + Vec2{0.5f, 0.2f}, 40);
    // The second check starts after the first has already moved the markers. If the origin were
    // recorded on every run, it would now hold a displaced place instead of the designed one.
    cup.check();
    cup.check();
    EXPECT_FALSE(group->activeSelf());
    EXPECT_FLOAT_EQ(group->angle(), 0);
    for (int i = 0; i < 3; ++i) {
        auto* sol = cup.g.pm().goSolution[i]->getComponent<SolutionObj>();
        EXPECT_NEAR(sol->originPos.x, cup.designed[i].x, 1e-5f);
        EXPECT_NEAR(sol->originPos.y, cup.designed[i].y, 1e-5f);
        EXPECT_EQ(sol->originZ, 0);
    }
}

// A lone piece earns only the name share, 0.3 * 1/1. P stays 0, as in the one-piece row of
// ScoreTable, so even a perfectly placed picture scores 0.3 and the level stays locked.
TEST(PlacementCheck, SingleMarkerLevelNeverPassesPointThree) {
    Game g;
    Vec2 c = gridInFrame(g, 1)[0];
    buildLevel(g, {{"leaf", c}}, {{"leaf", c}});
    GameObject* leaf = g.object("leaf");
    g.pm().CheckDraggedToFrame(leaf, true);
    EXPECT_NEAR(g.pm().lastProgress, 0.3f, 1e-6f);
    EXPECT_EQ(GlobalVar::chapters[1].lv[4].state, STATE::LOCK);
}

TEST(PlacementCheck, StrayPieceBlocksTheWinUpToThirtyMarkers) {
    struct Case {
        int T;
        bool wins;
    };
    // All T pieces fit and the stray makes I = 1, so the score is 0.7 + 0.3 * (T - 1)/T. That is
    // 0.9 for 3 markers, 0.99 for 30 and about 0.9903 for 31. Only the last one wins, which places
    // the winning limit right at 0.99.
    for (Case c : {Case{3, false}, Case{30, false}, Case{31, true}}) {
        Game g;
        std::vector<Vec2> cells = gridInFrame(g, c.T + 1);
        std::vector<MarkerSpec> markers;
        std::vector<PieceSpec> pieces;
        for (int i = 0; i < c.T; ++i) {
            // The two-digit padding matters because names match by substring. Without it marker
            // "p1" would also be found in "p10" and "p11".
            std::string name = fmt::format("p{:02}", i);
            float angle = static_cast<float>((i * 37) % 360);
            markers.push_back({name, cells[i], angle});
            pieces.push_back({name, cells[i], angle});
        }
        // The stray takes the one spare cell, and its name contains no marker's name.
        pieces.push_back({"stray", cells[c.T]});
        CodeLevel level = buildLevel(g, markers, pieces);
        g.pm().CheckDraggedToFrame(level.pieces[0], true);
        float t = static_cast<float>(c.T);
        EXPECT_FLOAT_EQ(g.pm().lastProgress, 0.4f + (static_cast<float>(c.T - 1) / t * 30 / 100 + 0.3f))
            << c.T;
        EXPECT_EQ(GlobalVar::chapters[1].lv[4].state == STATE::PASSED, c.wins) << c.T;
    }
}

TEST(PlacementCheck, NamesMatchBySubstring) {
    Game g;
    std::vector<Vec2> cells = gridInFrame(g, 4);
    // Marker "pill" is filled by piece "pill1"; "bottle" is not matched by "bottleCap" the other
    // way round (the piece's name must contain the marker's).
    CodeLevel level = buildLevel(g, {{"bottle", cells[0]}, {"pill", cells[1]}, {"cap", cells[2]}},
                                 {{"bottle", cells[0]}, {"pill1", cells[1]}, {"ca", cells[2]}});
    g.pm().CheckDraggedToFrame(level.pieces[0], false);
    // C = 2, I = 1 ("ca"), P = 2.
    EXPECT_NEAR(g.pm().lastProgress, 2.0f / 3 * 0.4f + (1.0f / 3 * 30 / 100 + 2.0f / 3 * 30 / 100), 1e-6f);
}

TEST(PlacementCheck, NamePassPrefersAFreeMarkerWithTheRightAngle) {
    Game g;
    std::vector<Vec2> cells = gridInFrame(g, 3);
    // Two markers "leaf" at 0 and 90 degrees; piece leafA lies on the 0 marker but is turned 90,
    // so it takes the 90 marker; leafB (angle 0, on the 90 marker) then takes the 0 marker.
    CodeLevel level = buildLevel(g, {{"leaf", cells[0], 0}, {"leaf", cells[1], 90}},
                                 {{"leafA", cells[0], 90}, {"leafB", cells[1], 0}});
    PlayManagerScript& pm = g.pm();
    std::array<Collider2D*, PlayManagerScript::OBJS> F{};
    pm.GetOverlapCollider(pm.frameCollider->gameObject(), F);
    // Starting at -1 shows that the pass writes all three results itself, since none of the
    // expected values is -1.
    int C = -1, I = -1, T = -1;
    pm.CountObjAndZCorrectSolution2(pm.goSolution, F, {}, C, I, T);
    EXPECT_EQ(C, 2);
    EXPECT_EQ(I, 0);
    EXPECT_EQ(T, 2);
    // A third leaf finds no free marker.
    level.pieces[1]->setPosition({cells[2], 0});
    auto* extra = g.e().scene().instantiate(*level.pieces[1], level.root);
    extra->setName("leafC");
    pm.GetOverlapCollider(pm.frameCollider->gameObject(), F);
    pm.CountObjAndZCorrectSolution2(pm.goSolution, F, {}, C, I, T);
    EXPECT_EQ(C, 2);
    EXPECT_EQ(I, 1);
}

TEST(PlacementCheck, FitCountNeedsTheFrameAndFsPieces) {
    Game g;
    std::vector<Vec2> cells = gridInFrame(g, 2);
    CodeLevel level = buildLevel(g, {{"a", cells[0]}, {"b", cells[1]}}, {{"a", cells[0]}, {"b", cells[1]}});
    PlayManagerScript& pm = g.pm();
    GameObject* group = level.markers[0]->parent();
    // buildLevel leaves the group inactive and this test calls the fit count directly, so it
    // switches the markers on itself and off again at the end.
    group->setActive(true);
    std::array<Collider2D*, PlayManagerScript::OBJS> F{};
    pm.GetOverlapCollider(pm.frameCollider->gameObject(), F);
    EXPECT_EQ(pm.CountCorrectlyObj(pm.goSolution, F, {0, 0}), 2);
    // The offset moves the markers; moving them back finds the pieces again.
    EXPECT_EQ(pm.CountCorrectlyObj(pm.goSolution, F, {3, 0}), 0);
    // The offset is relative to where the last call left the markers, not to their designed place.
    // +3 followed by -3 brings them home, while a repeated +3 would take them further away.
    EXPECT_EQ(pm.CountCorrectlyObj(pm.goSolution, F, {-3, 0}), 2);
    // A piece that is not in F does not count, even when its marker overlaps it.
    std::array<Collider2D*, PlayManagerScript::OBJS> onlyA{};
    // Piece b still lies on its marker, but leaving it out of F drops the count from 2 to 1.
    onlyA[0] = level.pieces[0]->getComponent<Collider2D>();
    EXPECT_EQ(pm.CountCorrectlyObj(pm.goSolution, onlyA, {0, 0}), 1);
    group->setActive(false);
}

TEST(PlacementCheck, MovingPieceCountsOnlyWithTheFingerInTheFrame) {
    struct Case {
        Vec2 finger;
        float expected;
    };
    // Outside: the body is not eligible (C = 2) but the other anchors still find it (P = 3).
    for (Case c : {Case{{6, 0}, 0.4f + (2.0f / 3 * 30 / 100 + 0.3f)}, Case{{-3, 0}, 1.0f}}) {
        Cup cup;
        cup.placeAll();
        PlayManagerScript& pm = cup.g.pm();
        pm.objMove = cup.pieces[0];
        // The finger's place is targetPos plus disTouch2Center, so taking the 0.5 off here puts it
        // back at exactly c.finger. Outside the frame the score is 0.4 + 0.2 + 0.3 = 0.9, too low
        // to win.
        pm.targetPos = c.finger - Vec2{0.5f, 0};
        pm.disTouch2Center = {0.5f, 0};
        EXPECT_NEAR(cup.check(true), c.expected, 1e-6f) << c.finger.x;
        EXPECT_EQ(cup.won(), c.expected > 0.99f);
    }
}

// Deltas are given in 0 to 360, so 335 means 25 degrees the other way. With the 180 flag, 170 and
// 190 are both 10 degrees from a half turn and pass, while 215 is 35 away and fails.
TEST(AngleTest, ToleranceAndSymmetries) {
    struct Case {
        const char* flags;  // "", "s", "180", "90", "60", "120"
        float delta;
        bool ok;
    };
    const Case cases[] = {
        {"", 0, true},       {"", 25, true},     {"", 30, true},     {"", 35, false},    {"", 335, true},
        {"", 325, false},    {"", 180, false},   {"s", 100, true},   {"180", 170, true}, {"180", 190, true},
        {"180", 215, false}, {"90", 285, true},  {"90", 255, false}, {"90", 80, true},   {"90", 125, false},
        {"90", 200, true},   {"60", 50, true},   {"60", 100, false}, {"60", 130, true},  {"120", 100, true},
        {"120", 160, false}, {"120", 250, true},
    };
    Game g;
    GameObject* piece = g.e().scene().create("piece");
    auto* m = piece->addComponent<MoveableObj>();
    for (const Case& c : cases) {
        std::string f = c.flags;
        // One component serves every case, so all five flags are written each time. Otherwise a
        // flag from an earlier row would still be set and loosen the next one.
        m->isSymmetry = f == "s";
        m->is180Symmetry = f == "180";
        m->is90Symmetry = f == "90";
        m->is60Symmetry = f == "60";
        m->is120Symmetry = f == "120";
        EXPECT_EQ(g.pm().CheckZCorrect(c.delta, piece), c.ok) << "[" << c.flags << "] " << c.delta;
    }
    // No piece component: only the plain tolerance.
    EXPECT_FALSE(g.pm().CheckZCorrect(100, nullptr));
    EXPECT_TRUE(g.pm().CheckZCorrect(20, nullptr));
}

TEST(CheckRoutines, ThrottleRunsOneCheckPerTenthOfASecond) {
    Cup cup;
    cup.placeAll();
    PlayManagerScript& pm = cup.g.pm();
    cup.g.seconds(0.2);  // past the first 0.1 s after start (timeLastCheck starts at 0)
    // A repeated check of an unchanged picture gives the same score, so lastProgress cannot tell
    // whether it ran. The physics query counter can, because a check has to query overlaps.
    auto queries = [&] { return cup.g.e().physics().stats().queries; };
    auto before = queries();
    pm.CheckCorrectPicture(cup.pieces[0], {}, false, false);
    auto afterFirst = queries();
    EXPECT_GT(afterFirst, before);  // ran inside the call
    EXPECT_FLOAT_EQ(pm.lastProgress, 1.0f);
    pm.CheckCorrectPicture(cup.pieces[0], {}, false, false);
    EXPECT_EQ(queries(), afterFirst);  // throttled
    // Just over the 0.1 s interval, so the next call is let through again.
    cup.g.seconds(0.11);
    pm.CheckCorrectPicture(cup.pieces[0], {}, false, false);
    EXPECT_GT(queries(), afterFirst);
    pm.CheckCorrectPicture(nullptr, {}, false, true);
    // Gesture checks never win.
    EXPECT_FALSE(cup.won());
}

// The release routine has two waits: first until objMove no longer holds the piece, then until
// isWaitForCheck is clear. The test lifts them one at a time, and the win may come only after
// both.
TEST(CheckRoutines, ReleaseCheckWaitsForTheLandingAndARunningCheck) {
    Cup cup;
    cup.placeAll();
    PlayManagerScript& pm = cup.g.pm();
    pm.objMove = cup.pieces[2];
    pm.targetPos = cup.designed[2];
    cup.g.e().routines().start(&pm, pm.WaitForCheck(cup.pieces[2]));
    cup.g.frames(2);
    EXPECT_FALSE(cup.won());
    pm.objMove = nullptr;
    // Set before any frame runs after objMove is cleared. With a frame in between, the routine
    // would find nothing to wait for and win too early.
    pm.isWaitForCheck = true;  // as if a check were running
    cup.g.frames(2);
    EXPECT_FALSE(cup.won());
    pm.isWaitForCheck = false;
    cup.g.frames(1);
    EXPECT_TRUE(cup.won());
}

TEST(CheckRoutines, DraggingTheLastPieceInWinsThroughInput) {
    Cup cup;
    cup.place(0, cup.designed[0]);
    cup.place(1, cup.designed[1]);
    cup.g.frames(1);
    cup.g.dragTouch(0, cup.g.screenOf(cup.pieces[2]), cup.g.screenOf(cup.designed[2]), 12);
    // Leaves time for the dropped piece to land and for the release check, which waits for that
    // landing.
    cup.g.frames(10);
    EXPECT_TRUE(cup.won());
    EXPECT_FLOAT_EQ(cup.g.pm().lastProgress, 1.0f);
}

// Unlike the release check, a gesture check does not wait for the flag to clear. It puts itself
// off by one frame, then runs anyway and leaves the flag false when it is done.
TEST(CheckRoutines, AGestureCheckDuringARunningCheckWaitsOneFrameOnly) {
    Cup cup;
    cup.placeAll();
    PlayManagerScript& pm = cup.g.pm();
    cup.g.seconds(0.2);
    auto queries = [&] { return cup.g.e().physics().stats().queries; };
    pm.isWaitForCheck = true;  // as if a check were running
    const auto before = queries();
    pm.CheckCorrectPicture(cup.pieces[0], {}, false, false);
    EXPECT_EQ(queries(), before) << "not inside the call";
    cup.g.frames(1);
    EXPECT_GT(queries(), before) << "the next frame, whether or not that check is over";
    EXPECT_FLOAT_EQ(pm.lastProgress, 1.0f);
    EXPECT_FALSE(pm.isWaitForCheck);
}

TEST(ProgressBar, SecondUpdateRestartsFromTheCurrentValue) {
    Cup cup;
    ProgessBar& bar = *cup.g.pm().progessBar;
    // Lets the fill to 0 that the level starts by itself run out, so that it cannot mix with the
    // one under test.
    cup.g.seconds(0.3);
    bar.UpdateProgress(1.0f);
    cup.g.seconds(0.05);
    float now = bar.fillRatio();
    // The bar has to be caught midway. At 0 or 1 the checks below could not tell a restart from
    // the current value from a jump.
    ASSERT_GT(now, 0.0f);
    ASSERT_LT(now, 1.0f);
    bar.UpdateProgress(0.5f);
    EXPECT_FLOAT_EQ(bar.fillRatio(), now);  // no jump back to 0
    cup.g.seconds(0.03);
    // A tenth of the remaining distance is covered in this time. If the bar stood at 0.4, it would
    // now be at 0.4 + 0.1 * 0.1 = 0.41.
    EXPECT_NEAR(bar.fillRatio(), now + (0.5f - now) * 0.1f, 1e-5f);
    cup.g.seconds(0.4);
    EXPECT_NEAR(bar.fillRatio(), 0.5f, 1e-3f);  // the fill stops within 0.001
}

// The bar as the player sees it: the fill's picture, the tip and the four marks.
struct BarView {
    // Holds a reference, so a view must not outlive the level whose bar it reads.
    ProgessBar& bar;
    // The drawn width is the x scale of the "Visual" child. It is read apart from fillRatio so
    // that tests can compare the stored value with what is on screen.
    float picture() const { return bar.rtProgress->find("Visual")->localScale().x; }
    Vec3 tip() const { return bar.effect->position(); }
    // Index 0 is the start mark, and 1 to 3 stand at a quarter, a half and three quarters.
    bool mark(int i) const { return bar.pointProgressEffect[static_cast<std::size_t>(i)]->activeSelf(); }
    // Whatever hid the marks (the start mark included), as a fresh bar would be.
    void hideMarks() {
        for (auto& m : bar.pointProgressEffect) m->setActive(false);
    }
};

TEST(ProgressBar, AsTheFillRisesAndFallsTheTipRidesItsEndAndTheMarksFollow) {
    Cup cup;
    BarView v{*cup.g.pm().progessBar};
    cup.g.seconds(0.5);  // the level's own fill to 0 is over
    // The left end of the bar, where the tip rests while the fill is 0. Later tip positions are
    // measured from here as start.x plus the fill times W.
    const Vec3 start = v.bar.rtProgress->position();
    EXPECT_NEAR(v.tip().x, start.x, 1e-4f);
    EXPECT_NEAR(v.tip().y, start.y, 1e-4f);
    v.hideMarks();
    for (float target : {1.0f, 0.0f}) {
        v.bar.UpdateProgress(target);
        bool lit[4] = {};
        for (int frame = 0; frame < 40; ++frame) {
            cup.g.frames(1);
            const float f = v.bar.fillRatio();
            SCOPED_TRACE(testing::Message() << "to " << target << ", fill " << f);
            EXPECT_FLOAT_EQ(v.picture(), f);
            EXPECT_NEAR(v.tip().x, start.x + f * v.bar.W, 1e-4f);
            EXPECT_NEAR(v.tip().y, start.y, 1e-4f);
            EXPECT_TRUE(v.mark(0));
            for (int i = 1; i <= 3; ++i) {
                // Holds in both directions: a fill of 0.6 shows marks 1 and 2, and mark 2 goes out
                // again once the fill drops below 0.5.
                EXPECT_EQ(v.mark(i), f >= 0.25f * static_cast<float>(i)) << "mark " << i;
                lit[i] |= v.mark(i);
            }
        }
        EXPECT_NEAR(v.bar.fillRatio(), target, 1e-3f);
        // Checked on the way up only. The way down starts from an almost full bar with the marks
        // already lit, so it would prove nothing.
        if (target == 1.0f) {
            EXPECT_TRUE(lit[1] && lit[2] && lit[3]) << "each mark lit on the way up";
        }
    }
}

TEST(ProgressBar, AnImmediateFillShowsTheMarksItReachesAndLeavesTheTip) {
    Cup cup;
    BarView v{*cup.g.pm().progessBar};
    cup.g.seconds(0.5);
    const Vec3 tip = v.tip();
    struct Case {
        float amount;
        int marks;  // quarter marks lit besides the start mark
    };
    for (Case c : {Case{0.3f, 1}, Case{0, 0}, Case{0.24f, 0}, Case{0.25f, 1}, Case{0.5f, 2}, Case{0.74f, 2},
                   Case{0.75f, 3}, Case{1, 3}}) {
        // Clears what the previous case lit, so the marks seen afterwards come from this call
        // alone.
        v.hideMarks();
        v.bar.UpdateProgressWithoutEffect(c.amount);
        EXPECT_FLOAT_EQ(v.bar.fillRatio(), c.amount);
        EXPECT_FLOAT_EQ(v.picture(), c.amount);
        EXPECT_TRUE(v.mark(0)) << c.amount;
        // The count is the number of whole quarters reached: 0.74 gives 2, 0.75 gives 3, and a
        // value exactly on a quarter lights its mark.
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(v.mark(i), i <= c.marks) << c.amount << " mark " << i;
        EXPECT_EQ(v.tip(), tip) << c.amount;
    }
}

}  // namespace
}  // namespace velmora::test
