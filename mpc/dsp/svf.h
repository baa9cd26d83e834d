#pragma once
// Trapezoidal state-variable filter with an optional tanh input drive.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "mpc/dsp/dsp_helpers.h"

namespace mpc::dsp {

class SVF {
public:
    // Any other code gives the low-pass output.
    enum class Mode : int32_t { LowPass = 0, BandPass = 1, HighPass = 2, Notch = 3, Peak = 4 };

    float sampleRate = 44100.0f;
    float maxCutoff = 0.49f * 44100.0f;
    float g = 0.1f;  // tan(pi * cutoff / sampleRate)
    float k = 1.0f;  // damping: 2 is flattest, small values resonate
    float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;
    float ic1eq = 0.0f, ic2eq = 0.0f;
    float drive = 1.0f;  // 1 or less: no shaping

    // One sample through the filter; the memories advance whatever the mode.
    inline float process(float x, Mode mode);

    void setSampleRate(float sr) {
        sampleRate = sr;
        maxCutoff = 0.49f * sr;
    }
    // resonance 0..1; below 0 is the flattest response.
    void setup(float cutoffHz, float resonance) {
        const float f = cutoffHz < 5.0f ? 5.0f : std::min(cutoffHz, maxCutoff);
        g = std::tan(f * 3.1415927f / sampleRate);
        k = resonance < 0.0f ? 2.0f : 2.0f - 1.98f * std::min(resonance, 1.0f);
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    void reset() { ic1eq = ic2eq = 0.0f; }
};

inline float SVF::process(float x, Mode mode) {
    if (drive > 1.0f) {
        // Dividing by fastTanh(drive) keeps +-1 at +-1; it is 1 past the clip point.
        x = fastTanh(x * drive) / fastTanh(drive);
    }
    const float diff = x - ic2eq;
    const float band = a1 * ic1eq + a2 * diff;
    const float low = ic2eq + a2 * ic1eq + a3 * diff;
    ic1eq = 2.0f * band - ic1eq;
    ic2eq = 2.0f * low - ic2eq;
    const float high = x - k * band - low;
    switch (mode) {
    case Mode::BandPass: return band;
    case Mode::HighPass: return high;
    case Mode::Notch: return low + high;
    case Mode::Peak: return low - high;
    default: return low;
    }
}

}  // namespace mpc::dsp
