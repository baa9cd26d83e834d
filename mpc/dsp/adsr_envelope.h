#pragma once
// Per-voice ADSR: each segment is a one-pole glide aimed past its target.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace mpc::dsp {

class AdsrEnvelope {
public:
    enum class Stage : int32_t { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

    float sampleRate = 44100.0f;
    float attackMs = 5.0f;
    float decayMs = 100.0f;
    float sustain = 0.8f;
    float releaseMs = 100.0f;
    // One step is value = value * coef + base.
    float attackCoef = 0.0f, attackBase = 1.3f;
    float decayCoef = 0.0f, decayBase = 0.8f;
    float releaseCoef = 0.0f, releaseBase = 0.0f;
    Stage stage = Stage::Idle;
    float value = 0.0f;

    void set(float attack, float decay, float sustainLevel, float release) {
        attackMs = attack;
        decayMs = decay;
        sustain = std::clamp(sustainLevel, 0.0f, 1.0f);
        releaseMs = release;
        computeCoefs();
    }
    void setSampleRate(float sr) {
        sampleRate = sr;
        computeCoefs();
    }
    // Keeps the level, so a retriggered voice rises from where it is.
    void noteOn() { stage = Stage::Attack; }
    void noteOff() {
        if (stage != Stage::Idle) stage = Stage::Release;
    }
    float process() {
        switch (stage) {
        case Stage::Attack:
            value = value * attackCoef + attackBase;
            if (value >= 1.0f) {
                value = 1.0f;
                stage = Stage::Decay;
            }
            break;
        case Stage::Decay:
            value = value * decayCoef + decayBase;
            if (value <= sustain) {
                value = sustain;
                stage = Stage::Sustain;
            }
            break;
        case Stage::Sustain:
            value = sustain;  // a new level applies at once
            break;
        case Stage::Release:
            value = value * releaseCoef + releaseBase;
            if (value <= 0.0005f) {
                stage = Stage::Idle;
                value = 0.0f;
            }
            break;
        default:
            break;
        }
        return value;
    }
    void reset() {
        stage = Stage::Idle;
        value = 0.0f;
    }

private:
    // Attack aims at 1.3 and crosses 1 after exactly its time, from 0.
    static constexpr float kAttackAim = 1.3f;
    static constexpr float kAttackLog = 1.466337f;  // ln(1.3 / 0.3)
    // Decay and release aim 0.0001 below their target and reach it after exactly their time.
    static constexpr float kUndershoot = 0.0001f;
    static constexpr float kDecayLog = 9.210441f;  // ln(10001)

    // Below one sample the segment jumps to its aim in one step.
    float segmentCoef(float ms, float logRatio) const {
        const float n = ms * 0.001f * sampleRate;
        return n < 1.0f ? 0.0f : std::exp(-logRatio / n);
    }
    void computeCoefs() {
        attackCoef = segmentCoef(attackMs, kAttackLog);
        attackBase = (1.0f - attackCoef) * kAttackAim;
        decayCoef = segmentCoef(decayMs, kDecayLog);
        decayBase = (1.0f - decayCoef) * (sustain - kUndershoot);
        releaseCoef = segmentCoef(releaseMs, kDecayLog);
        releaseBase = (1.0f - releaseCoef) * -kUndershoot;
    }
};

}  // namespace mpc::dsp
