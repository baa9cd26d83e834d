#pragma once
#include <cmath>
#include <cstdint>

#include "mpc/dsp/dsp_helpers.h"
#include "opengine/delay_line.h"
#include "opengine/smoother.h"

// Tape echo settings as the owner hands them over.
struct TapeSettings {
    float timeMs = 300.0f;   // 20..1500
    float feedback = 0.4f;   // 0..1
    float tone = 0.5f;       // 0 dark .. 1 bright
    float drive = 0.3f;      // 0..1
    float wow = 0.2f;        // slow pitch wander, 0..1
    float flutter = 0.2f;    // fast pitch wander, 0..1
    float mix = 0.3f;        // 0 dry .. 1 echo only
    float outputGain = 1.0f;
};

namespace opengine {

// Stereo tape echo: the read position wanders with wow and flutter; repeats
// pass a 60 Hz low cut, a tone low-pass and a saturator before they are heard
// and fed back. Every setting glides, so changes are click-free.
class TapeEngine {
public:
    // Parabolic sine LFO.
    struct Lfo {
        float sampleRate = 44100.0f;
        float rate = 0.0f;
        float inc = 0.0f;
        float startPhase = 0.0f;
        float phase = 0.0f;

        void setRate(float hz, float sr);
        float next();
    };

    // Smoothstep between random points, one new point per cycle.
    struct Drift {
        uint32_t state = 1;
        float inc = 0.0f;
        float from = 0.0f;
        float to = 0.0f;
        float pos = 0.0f;

        float next();
    };

    struct Channel {
        DelayLine line;
        int32_t maxDelay = 1;
        uint32_t write = 0;
        float lowCutCoef = 0.0f, lowCut = 0.0f;
        float toneCoef = 0.0f, tone = 0.0f;
        Lfo wow, flutter;
        Drift slow, fast;
    };

    TapeEngine();

    void prepare(double sampleRate);
    void reset();
    void setSettings(const TapeSettings& s);
    // In place allowed. A null right input reads the left input; a null right
    // output writes the left output.
    void process(const float* inL, const float* inR, float* outL, float* outR, int frames);

    const TapeSettings& settings() const { return settings_; }

    float sampleRate = 44100.0f;
    Channel left, right;
    Smoother length;  // samples
    Smoother mix, feedback, drive, outputGain, wow, flutter;
    float antiDenormal = 1e-18f;  // sign flips every sample

private:
    static constexpr int kPiece = 64;  // frames a block works on at once

    // Every setting's value in each frame of a piece, as its smoother steps.
    struct PieceControls {
        float length[kPiece], mix[kPiece], feedback[kPiece], outputGain[kPiece];
        float g[kPiece], invG[kPiece];                // saturator drive and output scale
        float wowSwing[kPiece], flutterSwing[kPiece];  // samples
        float antiDenormal[kPiece];
    };

    float clampedLength(float timeMs) const;
    void processPiece(const float* inL, const float* inR, float* outL, float* outR, int n);
    void controls(PieceControls& k, int n);
    // Each channel's read delay in each frame (wow and flutter advance).
    void modulate(const PieceControls& k, float* delayL, float* delayR, int n);
    void channelPiece(Channel& c, const PieceControls& k, const float* delay, const float* in, float* out, int n);

    TapeSettings settings_;
};

// Per frame, so in the header: the piece loops inline them (modulate takes
// the same steps four lanes at a time where it can).
inline float TapeEngine::Lfo::next() {
    // The phase is kept in [0, 1), so it is its own fraction.
    const float s = 1.0f - 2.0f * phase;
    const float v = 4.0f * s * (1.0f - std::fabs(s));
    phase += inc;
    if (phase >= 1.0f) phase -= 1.0f;
    return v;
}

inline float TapeEngine::Drift::next() {
    const float q = pos;
    const float v = from + (to - from) * q * q * (3.0f - 2.0f * q);
    pos += inc;
    if (pos >= 1.0f) {
        pos -= 1.0f;
        from = to;
        to = mpc::dsp::xorshift32::bipolar(state);
    }
    return v;
}

}  // namespace opengine
