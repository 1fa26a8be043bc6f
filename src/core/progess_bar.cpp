// The level progress bar: animated and immediate fills, the riding tip and the quarter marks.
#include "core/progess_bar.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace velmora {

void ProgessBar::Start() {
    if (pointProgressEffect[0]) pointProgressEffect[0]->setActive(true);
    if (effect) {
        Vec3 p = effect->position();
        orgin = p.x;
        originH = p.y;
    }
}

float ProgessBar::fillRatio() const {
    if (!rtProgress || W == 0) return 0;
    return rtProgress->localScale().z / W;
}

void ProgessBar::setFill(float f) {
    if (!rtProgress) return;
    Vec3 s = rtProgress->localScale();
    rtProgress->setLocalScale({s.x, s.y, f * W});
    // The filled length lives in the depth scale, which a 2D picture cannot show: the fill's
    // picture, its child "Visual" (W long at scale 1, pivot at its start), is stretched to it.
    if (GameObject* visual = rtProgress->find("Visual")) {
        Vec3 v = visual->localScale();
        visual->setLocalScale({f, v.y, v.z});
    }
}

void ProgessBar::showMarks(float f) {
    static constexpr float kMarks[] = {0.25f, 0.5f, 0.75f};
    for (int i = 0; i < 3; ++i)
        if (GameObject* m = pointProgressEffect[i + 1].get()) m->setActive(f >= kMarks[i]);
}

void ProgessBar::UpdateProgress(float amount) {
    auto& routines = engine().routines();
    routines.stop(fill_);
    fill_ = routines.start(this, DoFill(amount));
    if (pointProgressEffect[0]) pointProgressEffect[0]->setActive(true);
}

Routine ProgessBar::DoFill(float amount) {
    int n = 0;
    float f = fillRatio();
    while (std::fabs(f - amount) > 0.001f) {
        co_await WaitForSeconds(0.02f);
        ++n;
        f = f + (amount - f) * std::min(1.0f, n * 0.1f);
        setFill(f);
        if (effect) effect->setPosition({orgin + f * W, originH, 0});
        showMarks(f);
    }
    if (effect) effect->setPosition({orgin + f * W, originH, 0});
}

void ProgessBar::UpdateProgressWithoutEffect(float amount) {
    setFill(amount);  // the fill only; the tip stays
    if (pointProgressEffect[0]) pointProgressEffect[0]->setActive(true);
    showMarks(amount);
}

}  // namespace velmora
