// Scoring the picture: the pieces in the frame are matched by name and angle against the
// solution markers (the name pass), and the markers, taken as one rigid template, are laid over
// the pieces in every way that puts one marker on a piece of its name (the alignment pass).
// The score fills the progress bar; a release check above 0.99 wins the level.
#include <algorithm>
#include <cmath>
#include <functional>

#include "core/level_script.h"
#include "core/play_manager.h"
#include "core/progess_bar.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/routine.h"
#include "platform/util.h"

namespace velmora {

namespace {

bool isMoveable(const GameObject* o) {
    return o->tag().find("Moveable") != std::string::npos;
}

// The angle test's difference: fmod keeps the sign of its first operand.
float angleDelta(float a, float b) {
    return std::fabs(std::fmod(a - b, 360.0f));
}

}  // namespace

// ---------------------------------------------------------------- routines

void PlayManagerScript::CheckCorrectPicture(GameObject* obj, Vec3 /*mousePos*/, bool /*isRorate*/,
                                            bool isUnCheckWin) {
    if (!obj) return;
    const float now = static_cast<float>(engine().time().time);
    if (now - timeLastCheck >= TIME_RESET_CHECK) {
        StartCoroutine(LevelOwner(), CheckDraggedToFrameSync(obj, isUnCheckWin));
        timeLastCheck = now;
    }
}

Routine PlayManagerScript::CheckDraggedToFrameSync(ObjectHandle obj, bool isUnCheckWin) {
    // Waits at most one frame: a gesture check does not queue up behind a running one. A piece
    // destroyed meanwhile (its level left) reads null and is not checked.
    if (isWaitForCheck) co_await NextFrame();
    CheckDraggedToFrame(obj.get(), isUnCheckWin);
    co_await NextFrame();
}

Routine PlayManagerScript::WaitForCheck(ObjectHandle obj) {
    // The released piece glides on; score it where it lands.
    co_await WaitUntil([this] { return objMove == nullptr; });
    StartCoroutine(LevelOwner(), CheckDraggedToFrameSync2(obj, true));
}

Routine PlayManagerScript::CheckDraggedToFrameSync2(ObjectHandle obj, bool isUnCheckWin) {
    co_await WaitUntil([this] { return !isWaitForCheck; });
    CheckDraggedToFrame(obj.get(), isUnCheckWin);
}

// ---------------------------------------------------------------- the check

void PlayManagerScript::CheckDraggedToFrame(GameObject* obj, bool isUnCheckWin) {
    // 1.
    if (!obj) return;
    ++checkCount;
    // 2.
    isWaitForCheck = true;
    // 3.
    std::array<Collider2D*, OBJS> F{};
    if (frameCollider) GetOverlapCollider(frameCollider->gameObject(), F);
    // 4.
    const Vec2 m = targetPos + disTouch2Center;
    // 5.
    int C = 0, I = 0, T = 0;
    CountObjAndZCorrectSolution2(goSolution, F, m, C, I, T);
    // 6.
    const int P = CountPosCorrectObj(goSolution, F, m);
    // 7. 32-bit floats, left to right. A level without markers scores 0 rather than NaN.
    float progress = 0;
    if (T > 0) {
        const float t = static_cast<float>(T);
        const float A = C > I ? static_cast<float>(C - I) / t * 30.0f / 100.0f : 0.0f;
        const float B = static_cast<float>(P) / t * 30.0f / 100.0f;
        progress = static_cast<float>(P) / t * 0.4f + (A + B);
    }
    lastProgress = progress;
    // 8.
    if (progessBar) progessBar->UpdateProgress(progress < 0 ? 0.0f : progress);
    // 9.
    if (progress > 0.99f && isUnCheckWin) DoWin(obj, F);
    // 10.
    isWaitForCheck = false;
}

int PlayManagerScript::GetOverlapCollider(GameObject* obj, std::array<Collider2D*, OBJS>& result) {
    auto* shape = obj ? obj->getComponent<Collider2D>() : nullptr;
    if (!shape) {
        result.fill(nullptr);
        return 0;
    }
    return shape->overlapCollider(result.data(), OBJS);
}

bool PlayManagerScript::IsEligiblePiece(const Collider2D* entry, Vec2 m) const {
    if (!entry) return false;
    const GameObject* o = entry->gameObject();
    if (!o || !isMoveable(o)) return false;
    // The piece under a moving finger counts only while the finger is inside the frame.
    if (objMove && o == objMove) return frameCollider && frameCollider->OverlapPoint(m);
    return true;
}

// ---------------------------------------------------------------- name pass

void PlayManagerScript::CountObjAndZCorrectSolution2(const std::vector<ObjectHandle>& solution,
                                                     const std::array<Collider2D*, OBJS>& F, Vec2 m, int& C,
                                                     int& I, int& T) {
    T = static_cast<int>(solution.size());
    C = 0;
    I = 0;
    checkMarkerUsed_.assign(solution.size(), 0);
    for (Collider2D* entry : F) {
        if (!IsEligiblePiece(entry, m)) continue;
        GameObject* q = entry->gameObject();
        const std::string& name = q->name();
        const float angle = q->angle();
        int taken = -1, remembered = -1;
        for (std::size_t j = 0; j < solution.size(); ++j) {
            GameObject* marker = solution[j].get();
            if (!marker || checkMarkerUsed_[j] || !contains(name, marker->name())) continue;
            if (CheckZCorrect(angleDelta(angle, marker->angle()), q)) {
                taken = static_cast<int>(j);
                break;
            }
            remembered = static_cast<int>(j);
        }
        if (taken < 0) taken = remembered;
        if (taken >= 0) {
            checkMarkerUsed_[static_cast<std::size_t>(taken)] = 1;
            ++C;
        } else {
            ++I;
        }
    }
}

// ---------------------------------------------------------------- alignment pass

void PlayManagerScript::PrepareCheck(const std::vector<ObjectHandle>& solution,
                                     const std::array<Collider2D*, OBJS>& F) {
    checkMarkers_.clear();
    for (const ObjectHandle& h : solution) {
        GameObject* marker = h.get();
        CheckMarker cm;
        cm.obj = marker;
        if (marker) {
            cm.shape = marker->getComponent<Collider2D>();
            cm.sol = marker->getComponent<SolutionObj>();
        }
        checkMarkers_.push_back(cm);
    }
    // The fit count asks "is this one of F's objects, does it lie in the frame, at which angle"
    // for candidates of every query. Pieces do not move during a check, so the answers are taken
    // once into a small flat list sorted by address (no allocation once it has grown); a record
    // whose object moved after all (its transform stamp changed) is refreshed on use.
    checkFrameObjects_.clear();
    for (Collider2D* entry : F)
        if (entry && entry->gameObject())
            checkFrameObjects_.push_back({entry->gameObject(), 0, false, false, 0});
    auto byObject = [](const FrameObject& a, const FrameObject& b) {
        return std::less<const GameObject*>()(a.obj, b.obj);
    };
    std::sort(checkFrameObjects_.begin(), checkFrameObjects_.end(), byObject);
    checkFrameObjects_.erase(
        std::unique(checkFrameObjects_.begin(), checkFrameObjects_.end(),
                    [](const FrameObject& a, const FrameObject& b) { return a.obj == b.obj; }),
        checkFrameObjects_.end());
}

PlayManagerScript::FrameObject* PlayManagerScript::FindFrameObject(const GameObject* o) {
    auto it = std::lower_bound(
        checkFrameObjects_.begin(), checkFrameObjects_.end(), o,
        [](const FrameObject& f, const GameObject* x) { return std::less<const GameObject*>()(f.obj, x); });
    if (it == checkFrameObjects_.end() || it->obj != o) return nullptr;
    if (!it->measured || it->stamp != o->transformStamp()) {
        it->measured = true;
        it->stamp = o->transformStamp();
        it->insideFrame = frameCollider && frameCollider->OverlapPoint(o->position().xy());
        it->angle = o->angle();
    }
    return &*it;
}

int PlayManagerScript::CountPosCorrectObj(const std::vector<ObjectHandle>& solution,
                                          const std::array<Collider2D*, OBJS>& F, Vec2 m) {
    if (solution.empty() || !solution.front()) return 0;
    GameObject* G = solution.front()->parent();
    if (!G) return 0;
    // 1. Markers record their designed place when the group first becomes active.
    G->setActive(true);
    PrepareCheck(solution, F);
    int best = 0;
    // 2.
    for (Collider2D* entry : F) {
        if (!IsEligiblePiece(entry, m)) continue;
        GameObject* piece = entry->gameObject();
        const std::string& name = piece->name();
        int bestForThis = 0;
        for (const CheckMarker& mj : checkMarkers_) {
            if (!mj.obj || !contains(name, mj.obj->name())) continue;
            G->setAngle(0);
            for (const CheckMarker& mk : checkMarkers_)
                if (mk.obj && mk.sol) mk.obj->setPosition(mk.sol->originPos);
            const float zj = mj.sol ? mj.sol->originZ : mj.obj->angle();
            G->setAngle(piece->angle() - zj);
            const Vec2 d = piece->position().xy() - mj.obj->position().xy();
            const int fits = CountFits(d);
            G->setAngle(0);
            if (fits > bestForThis) bestForThis = fits;  // a tie keeps the earlier marker
        }
        // An alignment that covers fewer than two markers says nothing about the picture.
        if (bestForThis >= 2 && bestForThis >= best) best = bestForThis;
    }
    // 3.
    G->setActive(false);
    return best;
}

// ---------------------------------------------------------------- fit count

int PlayManagerScript::CountCorrectlyObj(const std::vector<ObjectHandle>& solution,
                                         const std::array<Collider2D*, OBJS>& F, Vec2 d) {
    PrepareCheck(solution, F);
    return CountFits(d);
}

int PlayManagerScript::CountFits(Vec2 d) {
    if (!frameCollider) {
        // Nothing lies in a missing frame; the markers still move.
        for (const CheckMarker& mk : checkMarkers_)
            if (mk.obj) mk.obj->setPosition(mk.obj->position() + Vec3(d.x, d.y, 0));
        return 0;
    }
    const Collider2D& frame = *frameCollider;
    std::array<Collider2D*, OBJS> R;
    int fits = 0;
    for (const CheckMarker& mk : checkMarkers_) {
        if (!mk.obj) continue;
        GameObject* marker = mk.obj;
        // 1.
        marker->setPosition(marker->position() + Vec3(d.x, d.y, 0));
        // 2.
        if (!frame.OverlapPoint(marker->position().xy())) continue;
        if (!mk.shape) continue;
        // 3. The physics layer syncs the moved markers before the query.
        const int n = mk.shape->overlapCollider(R.data(), OBJS);
        // 4.
        const std::string& markerName = marker->name();
        bool haveAngle = false;
        float markerAngle = 0;  // its present angle, G's rotation included
        for (int r = 0; r < n; ++r) {
            const Collider2D* entry = R[static_cast<std::size_t>(r)];
            if (!entry) continue;
            GameObject* q = entry->gameObject();
            if (!q || !isMoveable(q) || !contains(q->name(), markerName)) continue;
            const FrameObject* f = FindFrameObject(q);
            if (!f || !f->insideFrame) continue;
            if (!haveAngle) {
                markerAngle = marker->angle();
                haveAngle = true;
            }
            if (CheckZCorrect(angleDelta(f->angle, markerAngle), q)) {
                ++fits;
                break;
            }
        }
    }
    return fits;
}

// ---------------------------------------------------------------- angle test

bool PlayManagerScript::CheckZCorrect(float delta, GameObject* obj) const {
    const float z = Z_DIFFERRENCE;
    // 1.
    if (delta <= z || std::fabs(360.0f - delta) <= z) return true;
    const MoveableObj* m = obj ? obj->getComponent<MoveableObj>() : nullptr;
    if (!m) return false;
    // 2.-5. The second comparison measures the distance to the first multiple of the period only.
    auto near = [&](float period) {
        return std::fabs(std::fmod(delta, period)) <= z || std::fabs(period - delta) <= z;
    };
    if (m->is180Symmetry && near(180.0f)) return true;
    if (m->is90Symmetry && near(90.0f)) return true;
    if (m->is60Symmetry && near(60.0f)) return true;
    if (m->is120Symmetry && near(120.0f)) return true;
    return m->isSymmetry;
}

}  // namespace velmora
