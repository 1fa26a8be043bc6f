// The chapter strip's paging (six pages, a snap table on release, the snap sound and motion, the
// page dots) and the inert drag component.
#include <cmath>

#include <nlohmann/json.hpp>

#include "home/chapter_screen.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/refs.h"
#include "platform/scroll_view.h"
#include "platform/ui.h"
#include "state/global_var.h"

namespace velmora {

namespace {
constexpr int kPages = 6;
constexpr float kPageStep = 0.2f;
}  // namespace

// Returns -1 at or beyond either end, where the strip needs no snap. In between, the first upper
// bound above p picks the band. Counting from 0, even indices are the gaps between pages and odd
// ones surround a page. For p = 0.3 the band is 2 and below is 1, so a growing drag goes to page 2
// and any other to page 1. For p = 0.42 the band is 3 and the page is 2 either way.
int ChapterScrollView::SnapPage(float p, bool grew) {
    if (p <= 0 || p >= 1.0f) return -1;
    if (p < 0.05f) return 0;
    // Odd bands lie between two pages: the drag's direction decides; even bands hold one page.
    static constexpr float kUpper[] = {0.15f, 0.25f, 0.35f, 0.45f, 0.55f, 0.65f, 0.75f, 0.85f, 0.95f, 1.0f};
    for (int band = 0; band < 10; ++band) {
        if (p >= kUpper[band]) continue;
        const int below = (band + 1) / 2;  // the page on the left of (or in) this band
        if (band % 2 == 0) return grew ? below + 1 : below;
        return below;
    }
    return -1;
}

// Quiet ranges are the start of the strip and the bands around pages 1 to 5, bounds included. A
// release at 0.2 is silent, one at 0.3 is not.
bool ChapterScrollView::IsQuiet(float p) {
    if (p >= 0 && p <= 0.005f) return true;
    static constexpr float kQuiet[][2] = {
        {0.15f, 0.25f}, {0.35f, 0.45f}, {0.55f, 0.65f}, {0.75f, 0.85f}, {0.95f, 1.0f}};
    for (const auto& r : kQuiet)
        if (p >= r[0] && p <= r[1]) return true;
    return false;
}

float ChapterScrollView::position() const {
    return scr ? scr->horizontalNormalizedPosition() : 0;
}

void ChapterScrollView::Awake() {
    if (!scr) scr = gameObject()->getComponent<ScrollView>();
    if (scr && !listening_) {
        // The level screen turns the strip to its chapter's page: the dots follow.
        scr->onValueChanged.push_back([self = Ref<ChapterScrollView>(this)](float v) {
            // Changes made by a snap or a drag are ignored, so the dots do not follow pages merely
            // passed on the way. The comparison needs a tolerance because multiples of 0.2f are
            // not exact.
            if (!self || self->snapping_ || (self->scr && self->scr->isDragging())) return;
            for (int k = 0; k < kPages; ++k)
                if (std::abs(v - kPageStep * static_cast<float>(k)) < 1e-4f) self->UpdateScrollBar(k);
        });
        // Keeps a repeated Awake from adding a second listener.
        listening_ = true;
    }
}

void ChapterScrollView::Start() {
    if (scr) scr->setHorizontalNormalizedPosition(0);
    StartCoroutine(this, StartPosition());
}

// Waits a second, then glides to the page of the chapter being played. Chapter 0 is set directly,
// and a number outside 0 to 5 leaves strip and dots alone.
Routine ChapterScrollView::StartPosition() {
    co_await WaitForSeconds(1.0f);
    const int k = GlobalVar::curChapterPlaying;
    if (k == 0) {
        if (scr) scr->setHorizontalNormalizedPosition(0);
        UpdateScrollBar(0);
    } else if (k >= 1 && k <= 5) {
        snapTo(kPageStep * static_cast<float>(k), 0.3f);
        UpdateScrollBar(k);
    }
}

void ChapterScrollView::Update() {
    Input& in = engine().input();
    bool down = in.getMouseButtonDown(0);
    bool up = in.getMouseButtonUp(0);
    for (int i = 0; i < in.touchCount(); ++i) {
        const TouchPhase ph = in.getTouch(i).phase;
        down = down || ph == TouchPhase::Began;
        up = up || ph == TouchPhase::Ended || ph == TouchPhase::Canceled;
    }
    // The position at the press is what a release is compared with to tell the drag's direction.
    // Press is handled before release, so both in one frame count as no growth.
    if (down) lastHorizontal = position();
    if (up) {
        RecaculateValue();
        lastHorizontal = position();
    }
}

void ChapterScrollView::RecaculateValue() {
    const float p = position();
    const int page = SnapPage(p, lastHorizontal < p);
    if (page < 0) return;
    // Sound is decided from the release position, before the snap moves the strip.
    if (!IsQuiet(p) && soundSource && !clip.empty()) soundSource->playOneShot(engine().audio().clip(clip));
    snapTo(kPageStep * static_cast<float>(page), time);
    UpdateScrollBar(page);
}

void ChapterScrollView::snapTo(float value, float duration) {
    // Two snaps running together would pull the strip both ways, so the old one is stopped first.
    StopCoroutine(this, snap_);
    snap_ = StartCoroutine(this, ScrollToValue(value, duration));
}

Routine ChapterScrollView::ScrollToValue(float value, float duration) {
    // One step per 0.01 seconds: the default 0.1 gives 10 steps, and the last lands on value.
    // Under 0.01 there are no steps, so nothing moves and the division by n is not reached.
    const int n = static_cast<int>(duration / 0.01f);
    const float s = position();
    snapping_ = true;
    for (int k = 1; k <= n; ++k) {
        co_await WaitForSeconds(0.01f);
        if (scr)
            scr->setHorizontalNormalizedPosition(s +
                                                 (value - s) * static_cast<float>(k) / static_cast<float>(n));
    }
    // A stopped routine does not get here; the flag then stays set until the snap that replaced it
    // finishes.
    snapping_ = false;
}

// An index with no matching dot turns all dots off. Empty entries are skipped.
void ChapterScrollView::UpdateScrollBar(int curProgress) {
    for (int i = 0; i < static_cast<int>(progress.size()); ++i) {
        GameObject* dot = progress[static_cast<std::size_t>(i)].get();
        if (!dot) continue;
        if (i == curProgress)
            dot->setActive(true);
        else if (dot->activeSelf())
            dot->setActive(false);
    }
}

void ChapterScrollView::references(RefTable& t) {
    t.ref("scr", scr);
    t.ref("progress", progress);
    t.ref("soundSource", soundSource);
    t.ref("VeilAntiClick", VeilAntiClick);
}

// ---------------------------------------------------------------- CustomScrollView

void CustomScrollView::Update() {
    if (!isMove || !content) return;
    Vec2& pos = content->anchoredPosition;
    const Vec2 to = targetPos - pos;
    const float dist = std::sqrt(to.x * to.x + to.y * to.y);
    const float step = speed * engine().time().deltaTime;
    // Snapping to the target within one step prevents overshoot, and the zero test keeps the
    // division below from dividing by zero. At speed 20 and a frame of 0.02 seconds, a step is 0.4
    // units.
    if (dist <= step || dist == 0)
        pos = targetPos;
    else
        pos = pos + to * (step / dist);
}

void CustomScrollView::references(RefTable& t) {
    t.ref("content", content);
}

}  // namespace velmora
