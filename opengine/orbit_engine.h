#pragma once
// Additive engine: up to eight partials, optionally stretched toward a bell,
// whose levels a slow per-voice LFO sweeps one after another.
#include <cstdint>

#include "mpc/dsp/adsr_envelope.h"
#include "mpc/dsp/voice_allocator.h"
#include "mpc/midi_event.h"

namespace opengine {

struct OrbitParams {
    float partials = 6.0f;     // rounded, 1..8
    float brightness = 0.5f;   // spectral tilt, 0 dark .. 1 bright
    float stretch = 0.0f;      // inharmonicity, 0..1
    float spread = 0.6f;       // LFO offset across the partials, in cycles
    float depth = 0.7f;        // LFO depth on the levels, 0..1
    float rateHz = 0.5f;       // LFO rate, 0.02..10
    float attackMs = 20.0f;
    float releaseMs = 600.0f;
    float velSens = 1.0f;

    bool operator==(const OrbitParams&) const = default;
};

class OrbitEngine {
public:
    static constexpr int kMaxPartials = 8;

    struct Voice {
        mpc::dsp::AdsrEnvelope env;  // its stage is the voice's stage
        int32_t note = -1;
        float currentPitch = -1.0f;
        float velocityGain = 0.0f;
        float lfoPhase = 0.0f;
        int32_t controlCountdown = 0;
        float partialPhase[kMaxPartials] = {};
        float partialGain[kMaxPartials] = {};  // refreshed at control rate
    };

    OrbitEngine();

    void prepare(double sampleRate);
    void reset();
    void setParams(const OrbitParams& p);
    void handleMidi(const mpc::MidiEvent& event);
    void render(float* out, int frames);
    void releaseAll();

    // Hooks of the shared voice handling.
    void noteOn(int note, int velocity);
    void releaseVoice(int i);

    int32_t maxVoices = 8;
    float glideTime = 0.0f;
    float lastPitch = -1.0f;
    float glideCoef = 1.0f;
    Voice voices[8];
    mpc::dsp::VoiceAllocator<8> allocator;
    float bendAmount = 0.0f;
    float bendRange = 2.0f;
    float bendRatio = 1.0f;
    OrbitParams params;
    float partialAmp[kMaxPartials] = {1, 0, 0, 0, 0, 0, 0, 0};  // levels summing to 1
    float partialRatio[kMaxPartials] = {1, 2, 3, 4, 5, 6, 7, 8};
    int32_t partialCount = 6;
    float lfoInc = 0.0f;  // LFO phase step per control update
    float sampleRate = 44100.0f;
};

}  // namespace opengine
