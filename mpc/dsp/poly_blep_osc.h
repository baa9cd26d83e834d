#pragma once
// Band-limited oscillator: polyBLEP edges on saw, pulse and the square behind the triangle.
#include <algorithm>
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
    float process();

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

}  // namespace mpc::dsp
