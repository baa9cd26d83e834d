#pragma once
#include <cmath>

namespace opengine {

// One-pole glide toward a target; lands on the target once within 0.000001.
struct Smoother {
    float value = 0.0f;
    float target = 0.0f;
    float coef = 1.0f;

    void snap(float v) { value = target = v; }

    float step() {
        if (value == target) return value;  // settled: the step would change nothing
        value += (target - value) * coef;
        if (std::fabs(target - value) < 0.000001f) value = target;
        return value;
    }
};

}  // namespace opengine
