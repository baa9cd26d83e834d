#pragma once
// Sine from one shared 1024-point table with linear interpolation, and its phase accumulator.
#include <cmath>

namespace mpc::dsp {

class WavetableSine {
public:
    static constexpr int kTableSize = 1024;

    float sampleRate = 44100.0f;
    float freq = 440.0f;
    float inc = 440.0f / 44100.0f;  // cycles per sample, not clamped
    float phase = 0.0f;

    // kTableSize + 2 entries: kTableSize + 1 points of the cycle (the last is the
    // guard point for interpolation), then a copy of it, so that a read at
    // exactly the end interpolates to it without a branch.
    // Filled by the first call, safely from any thread.
    static const float* table();

    void setSampleRate(float sr) {
        sampleRate = sr;
        inc = freq / sr;
    }
    void setFrequency(float hz) {
        freq = hz;
        inc = hz / sampleRate;
    }

    // Reads the table at phase + phaseOffset (in cycles), then advances.
    float process(float phaseOffset) {
        float x = phase + (std::isfinite(phaseOffset) ? phaseOffset : 0.0f);
        x -= std::floor(x);
        if (!(x >= 0.0f)) x = 0.0f;  // a non-finite phase must not become an index
        const float y = x * static_cast<float>(kTableSize);
        const int i = static_cast<int>(y);
        // x rounds to exactly 1 for sums a hair below a whole number: then
        // i is kTableSize, y - i is 0 and the read gives the guard point.
        const float out = tab[i] + (tab[i + 1] - tab[i]) * (y - static_cast<float>(i));
        phase += inc;
        phase -= std::trunc(phase);
        if (phase < 0.0f) phase += 1.0f;
        return out;
    }

private:
    // Taken at construction, so the table is filled before any audio runs.
    const float* tab = table();
};

}  // namespace mpc::dsp
