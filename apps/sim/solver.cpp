/*
 * Solves the loaded level by turning its marker layout into a list of jobs and working through
 * them with simulated touches. The run copies each marker's designed place and angle, pairs
 * markers with pieces by name and measures the starting score, in that order because the score
 * check can move markers. It then passes over the list, finding a screen point that picks a piece,
 * turning the piece if needed and dragging it home. The game advances only when the bot steps a
 * frame, so each gesture and each wait drives the engine itself. The loop ends on a win, on a
 * finished list or at the deadline, and a failed run reports what was left over.
 */
#include "solver.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/level_script.h"
#include "core/play_manager.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace velmora::sim {

namespace {

constexpr int kFinger = 1;
constexpr int kSecondFinger = 2;

// Kept across the frames of a run: handles, null once the level's objects are gone.
struct Job {
    // Stays null when no unused piece matched the marker's name; such a job is skipped and counts
    // as finished.
    ObjectHandle piece;
    ObjectHandle marker;
    // Copies of the marker's designed position and angle, since checks move the marker itself.
    Vec2 place{};
    float angle = 0;
    // Set once the piece has been dragged, whether or not the game accepted the drop, so a piece
    // is dragged at most once.
    bool placed = false;
};

bool has(const std::string& s, std::string_view part) {
    return s.find(part) != std::string::npos;
}

class Bot {
public:
    // The deadline is an absolute game time fixed here. The controller instance is dereferenced at
    // once, so it must exist before a Bot is built; SolveLevel checks that.
    Bot(Engine& e, double maxSeconds)
        : e_(e), pm_(*PlayManagerScript::instance), deadline_(e.time().time + maxSeconds) {}

    SolveResult run() {
        SolveResult r;
        LevelScript* level = pm_.levelScriptCur.get();
        if (!level || !pm_.objCurLevel) {
            r.failure = "no level loaded";
            return r;
        }
        const double t0 = e_.time().time;
        const std::uint64_t f0 = e_.time().frameCount;
        // The designed picture, read before any check has moved a marker.
        std::vector<Job> jobs;
        for (const ObjectHandle& m : pm_.goSolution)
            if (m) jobs.push_back({nullptr, m, m->position().xy(), m->angle(), false});
        assignPieces(jobs);
        // Only pieces already tagged as playable are listed; the grab point itself is not needed,
        // just whether one exists.
        pm_.objCurLevel->forEachDescendant([&](GameObject& o) {
            Vec2 unused;
            if (o.getComponent<MoveableObj>() && has(o.tag(), "Moveable") && !grabPoint(&o, unused))
                r.unpickable.push_back(o.name());
        });
        r.startProgress = probeProgress();
        // Chapter 1, level 1 is played without turning, so its pieces are dragged at whatever
        // angle they have.
        const bool canTurn = !(level->chapter == 1 && level->lv == 1);

        while (!won() && e_.time().time < deadline_) {
            bool moved = false;
            for (Job& j : jobs) {
                // The win is tested again for each job, so a win in mid-pass leaves the remaining
                // pieces untouched.
                if (j.placed || !j.piece || won()) continue;
                if (!has(j.piece->tag(), "Moveable")) continue;  // not yet playable (tutorial)
                Vec2 grab;
                if (!grabPoint(j.piece.get(), grab)) continue;
                float off = std::fabs(deltaAngle(j.piece->angle(), j.angle));
                auto* mo = j.piece->getComponent<MoveableObj>();
                // An error of up to one degree is left alone, and a symmetric piece is dragged at
                // any angle.
                if (canTurn && off > 1.0f && !(mo && mo->isSymmetry)) {
                    // The twist is made on empty ground and names no piece, so this tap is what
                    // tells the game which one to turn.
                    tap(grab);
                    twist(deltaAngle(j.piece->angle(), j.angle));
                    ++r.turns;
                    // Turning moves the outline under the old grab point, so a new one is needed.
                    // If none is found the job stays open for the next pass.
                    if (!grabPoint(j.piece.get(), grab)) continue;
                }
                drag(j.piece.get(), grab, j.place);
                ++r.moves;
                j.placed = true;
                moved = true;
            }
            // Jobs without a piece count as done; otherwise one unmatched marker would keep the
            // loop running until the deadline.
            if (std::all_of(jobs.begin(), jobs.end(), [](const Job& j) { return j.placed || !j.piece; }))
                break;
            // These frames also advance the clock: a pass that moves nothing may step no frame,
            // and the deadline would then never arrive.
            if (!moved) frames(10);  // something may become playable after the last drop
        }
        // The last release normally wins; give the win sequence its time.
        waitFor([&] { return won(); }, 3.0);
        if (!won()) {
            // A release with no piece held re-checks the last piece, as a player's tap would.
            Vec2 empty;
            if (emptyPoint(empty, 0)) tap(empty);
            waitFor([&] { return won(); }, 3.0);
        }
        r.won = won();
        r.seconds = e_.time().time - t0;
        r.frames = e_.time().frameCount - f0;
        if (!r.won && r.failure.empty()) {
            int unplaced = 0, unmatched = 0;
            // A job without a piece is counted in both totals: with one unmatched marker and one
            // piece never grabbed, the message says 2 unplaced and 1 unmatched.
            for (auto& j : jobs) {
                unplaced += !j.placed;
                unmatched += !j.piece;
            }
            r.failure = "not won: " + std::to_string(unplaced) + " markers without a placed piece, " +
                        std::to_string(unmatched) + " without any piece of their name, progress " +
                        std::to_string(pm_.lastProgress);
        }
        return r;
    }

private:
    // Either sign is enough: the level script's win flag or the visible win panel. The script may
    // be null by then, so it is tested first.
    bool won() const {
        LevelScript* l = pm_.levelScriptCur.get();
        return (l && l->isPlayedWinEffect) || (pm_.panelWin && pm_.panelWin->activeSelf());
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) e_.frame();
    }

    // Tests the condition before stepping, so nothing runs if it already holds. The limit is in
    // game time, and the caller must test the condition again to tell success from timeout.
    template <class Pred>
    void waitFor(Pred p, double seconds) {
        double end = e_.time().time + seconds;
        while (!p() && e_.time().time < end) e_.frame();
    }

    // Waits until no piece is held, no check is due and the input queue is empty, so that the next
    // gesture starts from rest. The five-second cap keeps a stuck state from hanging the run.
    void settle() {
        waitFor([&] { return !pm_.objMove && !pm_.isWaitForCheck && e_.input().pendingEvents() == 0; }, 5.0);
        frames(2);
    }

    Vec2 screen(Vec2 world) const { return e_.camera().worldToScreen(world); }

    // Each marker gets a piece of its name: an exact name first, else the first that contains it.
    void assignPieces(std::vector<Job>& jobs) {
        std::vector<GameObject*> pieces;
        pm_.objCurLevel->forEachDescendant([&](GameObject& o) {
            if (o.getComponent<MoveableObj>()) pieces.push_back(&o);
        });
        // A piece serves one marker only. With two markers "leaf" and pieces "leaf (1)" and
        // "leaf", the first marker takes "leaf" by exact name and the second gets "leaf (1)".
        std::vector<bool> used(pieces.size(), false);
        for (Job& j : jobs) {
            int best = -1;
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                if (used[i] || !has(pieces[i]->name(), j.marker->name())) continue;
                if (pieces[i]->name() == j.marker->name()) {
                    best = static_cast<int>(i);
                    break;
                }
                if (best < 0) best = static_cast<int>(i);
            }
            if (best >= 0) {
                used[best] = true;
                j.piece = pieces[best];
            }
        }
    }

    // The untouched level's score, measured by the game's own check without the win.
    float probeProgress() {
        GameObject* any = nullptr;
        pm_.objCurLevel->forEachDescendant([&](GameObject& o) {
            if (!any && o.getComponent<MoveableObj>()) any = &o;
        });
        if (!any) return 0;
        pm_.CheckDraggedToFrame(any, false);
        return pm_.lastProgress;
    }

    // A screen point where a touch picks exactly this piece (it may lie under others).
    bool grabPoint(GameObject* piece, Vec2& out) {
        std::vector<Collider2D*> shapes;
        for (auto& ch : piece->children()) {
            if (has(ch->name(), "roratec") || !ch->activeInHierarchy()) continue;
            ch->getComponentsInChildren(shapes, false);
        }
        Vec2 centre = piece->position().xy();
        float bestDist = 1e30f;
        bool found = false;
        for (Collider2D* c : shapes) {
            Aabb2 b = c->bounds();
            constexpr int kGrid = 7;
            for (int iy = 0; iy < kGrid; ++iy)
                for (int ix = 0; ix < kGrid; ++ix) {
                    Vec2 w{b.min.x + (b.max.x - b.min.x) * (ix + 0.5f) / kGrid,
                           b.min.y + (b.max.y - b.min.y) * (iy + 0.5f) / kGrid};
                    Vec2 s = screen(w);
                    if (s.x < 2 || s.y < 2 || s.x > e_.camera().screenWidth() - 2 ||
                        s.y > e_.camera().screenHeight() - 2)
                        continue;
                    if (!c->OverlapPoint(w) || pm_.PickPiece(s) != piece || overUi(s)) continue;
                    float d = (w - centre).length();
                    if (d < bestDist) {
                        bestDist = d;
                        out = s;
                        found = true;
                    }
                }
        }
        return found;
    }

    // Judges by the first UI hit alone. The keyword object and the play-area background do not
    // count as cover, so touches there still reach the pieces.
    bool overUi(Vec2 s) const {
        auto hits = e_.ui().raycastAll(s);
        if (hits.empty()) return false;
        const std::string& top = hits.front()->name();
        if (pm_.keyWord && has(top, pm_.keyWord->gameObject()->name())) return false;
        return !has(top, "BGGamePlay");
    }

    // A point on the play area with no shape and no UI under it (and room for two fingers
    // `spread` pixels to either side).
    bool emptyPoint(Vec2& out, float spread) {
        const float w = static_cast<float>(e_.camera().screenWidth());
        const float h = static_cast<float>(e_.camera().screenHeight());
        std::vector<Collider2D*> hits;
        auto clear = [&](Vec2 s) {
            if (s.x < 4 || s.y < 4 || s.x > w - 4 || s.y > h - 4 || overUi(s)) return false;
            hits.clear();
            e_.physics().castAtPoint(e_.camera().screenToWorld(s), hits);
            return hits.empty();
        };
        // Candidates skip the screen edges. At 1920 by 1080 the first is (96, 90); with a spread
        // of 90 its left finger lands at x = 6, just inside the 4-pixel margin.
        for (int iy = 1; iy < 12; ++iy)
            for (int ix = 1; ix < 20; ++ix) {
                Vec2 s{w * ix / 20.0f, h * iy / 12.0f};
                if (clear(s) && clear(s + Vec2{spread, 0}) && clear(s - Vec2{spread, 0})) {
                    out = s;
                    return true;
                }
            }
        return false;
    }

    // Press and release fall in separate frames, so the game sees the finger down before it lifts.
    void tap(Vec2 s) {
        Input& in = e_.input();
        in.touchDown(kFinger, s);
        frames(1);
        in.touchUp(kFinger, s);
        frames(1);
        settle();
    }

    // Two fingers twisted by half the wanted turn (the piece turns twice as far).
    void twist(float turnDegrees) {
        constexpr float kSpread = 90;
        Vec2 c;
        if (!emptyPoint(c, kSpread)) return;
        Input& in = e_.input();
        in.touchDown(kFinger, c - Vec2{kSpread, 0});
        in.touchDown(kSecondFinger, c + Vec2{kSpread, 0});
        frames(1);
        float total = turnDegrees / 2;
        // Limits each step to 6 degrees of finger rotation. A 90-degree turn needs 45 degrees of
        // twist, hence 8 steps of 5.625; the minimum of one avoids dividing by zero.
        int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(total) / 6.0f)));
        for (int k = 1; k <= steps; ++k) {
            float a = total * k / steps * kDegToRad;
            // Screen y grows downwards: a counter-clockwise twist lifts the right finger.
            in.touchMove(kFinger, c + Vec2{-kSpread * std::cos(a), kSpread * std::sin(a)});
            in.touchMove(kSecondFinger, c + Vec2{kSpread * std::cos(a), -kSpread * std::sin(a)});
            frames(1);
        }
        in.touchUp(kFinger);
        in.touchUp(kSecondFinger);
        frames(1);
        settle();
    }

    void drag(GameObject* piece, Vec2 grabScreen, Vec2 place) {
        Input& in = e_.input();
        // Keeps the offset between finger and piece. A piece at (2, 1) grabbed at (2.3, 1) and
        // bound for (0, 0) needs the finger to end at (0.3, 0).
        Vec2 grip = e_.camera().screenToWorld(grabScreen) - piece->position().xy();
        Vec2 to = screen(place + grip);
        in.touchDown(kFinger, grabScreen);
        frames(1);
        constexpr int kSteps = 16;
        for (int k = 1; k <= kSteps; ++k) {
            in.touchMove(kFinger, grabScreen + (to - grabScreen) * (static_cast<float>(k) / kSteps));
            frames(1);
        }
        // Holds the finger still at the target for a few frames before letting go.
        frames(3);
        in.touchUp(kFinger, to);
        frames(1);
        settle();
    }

    Engine& e_;
    PlayManagerScript& pm_;
    double deadline_;
};

}  // namespace

SolveResult SolveLevel(Engine& e, double maxSeconds) {
    if (!PlayManagerScript::instance) {
        SolveResult r;
        r.failure = "no game-play controller";
        return r;
    }
    return Bot(e, maxSeconds).run();
}

}  // namespace velmora::sim
