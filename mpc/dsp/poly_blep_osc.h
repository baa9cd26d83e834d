#pragma once
// Band-limited oscillator: polyBLEP edges on saw, pulse and the square behind the triangle.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace mpc::dsp {

class PolyBlepOsc {
public:
    // Any other code plays the triangle.
    enum class Shape : int32_t { Sine = 0, Triangle = 1, Saw = 2, Pulse = 3 };

    Shape shape = Shape::Saw;
    float sampleRate = 44100.0f;
    float freq = 440.0f;
    float dt = 440.0f / 44100.0f;  // cycles per sample, kept in 0..0.49
    float phase = 0.0f;            // 0 <= phase < 1
    float width = 0.5f;            // pulse: fraction of the cycle at +1
    float triState = 0.0f;         // triangle: integrator output; -1 at phase 0

    // Sample at the current phase, then advance.
    inline float process();

    void setSampleRate(float sr) {
        sampleRate = sr;
        dt = clampStep(freq / sr);
    }
    // The frequency is stored as given; only the step is limited.
    void setFrequency(float hz) {
        freq = hz;
        dt = clampStep(hz / sampleRate);
    }

private:
    // NaN becomes 0, so a bad frequency stops the phase instead of poisoning it.
    static float clampStep(float x) { return std::min(std::max(0.0f, x), 0.49f); }
};

namespace detail {

// Correction of a unit jump at phase 0; nothing when the step is not positive.
inline float polyBlep(float p, float dt) {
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

inline float frac(float y) { return y - std::floor(y); }

}  // namespace detail

inline float PolyBlepOsc::process() {
    const float p = phase;
    float out;
    switch (shape) {
    case Shape::Sine:
        out = std::sin(6.2831855f * p);
        break;
    case Shape::Saw:
        out = 2.0f * p - 1.0f - detail::polyBlep(p, dt);
        break;
    case Shape::Pulse: {
        const float naive = p < width ? 1.0f : -1.0f;
        out = naive + detail::polyBlep(p, dt) - detail::polyBlep(detail::frac(p - width + 1.0f), dt);
        break;
    }
    default: {
        const float square = (p < 0.5f ? 1.0f : -1.0f) + detail::polyBlep(p, dt) - detail::polyBlep(detail::frac(p + 0.5f), dt);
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
