#pragma once
#include <algorithm>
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

    // Whether step() leaves the value as it is, now and on every later step
    // until the target changes: settled, or stuck short of its target where
    // the step rounds away to nothing.
    bool holds() const {
        if (value == target) return true;
        const float next = value + (target - value) * coef;
        return next == value && !(std::fabs(target - next) < 0.000001f);
    }

    // n steps' values into out.
    void run(float* out, int n) {
        if (holds()) {
            std::fill_n(out, n, value);
        } else {
            for (int i = 0; i < n; ++i) out[i] = step();
        }
    }
};

}  // namespace opengine
