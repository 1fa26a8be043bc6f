// The level progress bar: a fill whose z scale is the filled length, a glowing tip and marks.
#pragma once

#include <array>

#include "platform/object.h"
#include "platform/routine.h"

namespace velmora {

class ProgessBar : public ComponentOf<ProgessBar> {
public:
    static constexpr const char* kTypeName = "ProgessBar";

    ObjectHandle rtProgress;
    std::array<ObjectHandle, 4> pointProgressEffect;
    ObjectHandle effect;
    float W = 3.57f;
    float orgin = 2.058f;
    float originH = 3.178f;

    void Start() override;

    // Animated fill to amount; restarts a fill under way from the present value.
    void UpdateProgress(float amount);
    // Immediate fill; the tip stays where it is.
    void UpdateProgressWithoutEffect(float amount);
    Routine DoFill(float amount);

    // The current fill ratio f (the fill's z scale divided by W).
    float fillRatio() const;

    void references(RefTable& t) override;

private:
    void setFill(float f);
    void showMarks(float f);
    RoutineHandle fill_;
};

}  // namespace velmora
