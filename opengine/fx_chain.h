#pragma once
#include <cstdint>

#include "mpc/dsp/svf.h"
#include "opengine/comb_allpass.h"
#include "opengine/delay_line.h"
#include "opengine/smoother.h"

// The rack's settings, written by the owner once per block; values are already
// in the units shown. A new block holds the parameter defaults.
struct FxSettings {
    bool filterOn = false;
    int32_t filterType = 0;  // 0 low-pass, 1 high-pass, 2 band-pass
    float filterCutoffHz = 1200.0f;
    float filterResonance = 0.2f;
    float filterLfoDepth = 0.0f;
    float filterLfoRateHz = 0.5f;

    bool gateOn = false;
    float gateThresholdDb = -40.0f;
    float gateAttackMs = 1.0f;
    float gateHoldMs = 50.0f;
    float gateReleaseMs = 150.0f;
    float gateRangeDb = -80.0f;

    bool compOn = false;
    float compThresholdDb = -18.0f;
    float compRatio = 4.0f;
    float compAttackMs = 10.0f;
    float compReleaseMs = 120.0f;
    float compMakeupDb = 0.0f;
    float compMix = 1.0f;

    bool chorusOn = false;
    float chorusRateHz = 0.6f;
    float chorusDepth = 0.5f;
    float chorusDelayMs = 12.0f;
    float chorusFeedback = 0.0f;
    float chorusMix = 0.5f;

    bool delayOn = false;
    float delayTimeMs = 375.0f;
    float delayFeedback = 0.4f;
    float delayTone = 0.6f;
    float delaySpread = 0.5f;
    float delayMix = 0.3f;

    bool reverbOn = false;
    float reverbSize = 0.5f;
    float reverbDamp = 0.4f;
    float reverbPreDelayMs = 10.0f;
    float reverbMix = 0.3f;

    float sampleRate = 44100.0f;  // written by prepare
};

namespace opengine {

// Stereo effects rack. Every processor works in place on two buffers of the
// same length. The owner calls filter, gate and comp only while switched on
// and clears their running flag on every block they are off; chorus, delay
// and reverb run on every block and fade themselves in and out.
class FxChain {
public:
    FxSettings settings;

    void prepare(double sampleRate);
    void reset();
    void clearReverb();

    void filter(float* left, float* right, int frames);
    void gate(float* left, float* right, int frames);
    void comp(float* left, float* right, int frames);
    void chorus(float* left, float* right, int frames);
    void delay(float* left, float* right, int frames);
    void reverb(float* left, float* right, int frames);

    // Filter
    mpc::dsp::SVF filterL, filterR;
    bool filterRunning = false;
    float filterLfoPhase = 0.0f;
    int32_t filterCountdown = 0;

    // Gate
    bool gateRunning = false;
    float gateEnvelope = 0.0f;  // linear peak
    float gateGain = 1.0f;
    int32_t gateHoldCounter = 0;

    // Compressor
    bool compRunning = false;
    float compEnvelope = 0.0f;
    float compGain = 1.0f;
    float compTargetGain = 1.0f;
    int32_t compCountdown = 0;

    // Chorus
    DelayLine chorusLineL, chorusLineR;
    uint32_t chorusWrite = 0;
    float chorusLfoPhase = 0.0f;
    Smoother chorusFade;
    bool chorusCleared = true;

    // Delay
    DelayLine delayLineL, delayLineR;
    uint32_t delayWrite = 0;
    float delayLength = 0.0f;  // smoothed, samples
    float delayToneL = 0.0f, delayToneR = 0.0f;
    Smoother delayFade;
    bool delayCleared = true;  // also: the next active call snaps the length

    // Reverb
    CombAllpass reverbNetwork;
    DelayLine preDelayLine;
    uint32_t preDelayWrite = 0;
    Smoother reverbFade;
    bool reverbCleared = true;

private:
    // The compressor's last gain computation: its inputs, bit for bit, and its result.
    struct CompMemo {
        bool valid = false;
        uint32_t envelope = 0, threshold = 0, makeup = 0, slope = 0;
        float gain = 1.0f;
    };
    CompMemo compMemo_;

    bool prepared() const { return !chorusLineL.empty(); }
    void clearChorus();
    void clearDelay();
};

}  // namespace opengine
