#include "mpc/dsp/poly_blep_osc.h"

#include <cmath>

namespace mpc::dsp {

namespace {

// Correction of a unit jump at phase 0; nothing when the step is not positive.
float polyBlep(float p, float dt) {
    if (!(dt > 0.0f)) return 0.0f;
    if (p < dt) {
        const float t = p / dt;
        return 2.0f * t - t * t - 1.0f;
    }
    if (p > 1.0f - dt) {
        const float t = (p - 1.0f) / dt;
        return t * t + 2.0f * t + 1.0f;
    }
    return 0.0f;
}

float frac(float y) { return y - std::floor(y); }

}  // namespace

float PolyBlepOsc::process() {
    const float p = phase;
    float out;
    switch (shape) {
    case Shape::Sine:
        out = std::sin(6.2831855f * p);
        break;
    case Shape::Saw:
        out = 2.0f * p - 1.0f - polyBlep(p, dt);
        break;
    case Shape::Pulse: {
        const float naive = p < width ? 1.0f : -1.0f;
        out = naive + polyBlep(p, dt) - polyBlep(frac(p - width + 1.0f), dt);
        break;
    }
    default: {
        const float square = (p < 0.5f ? 1.0f : -1.0f) + polyBlep(p, dt) - polyBlep(frac(p + 0.5f), dt);
        // The leak lets a start value off the waveform die away.
        triState = (1.0f - 0.5f * dt) * triState + 4.0f * dt * square;
        out = triState;
        break;
    }
    }
    phase += dt;
    if (phase >= 1.0f) phase -= 1.0f;
    return out;
}

}  // namespace mpc::dsp
