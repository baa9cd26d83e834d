#pragma once
// Pad engine: four saws (a detuned pair, the note and an octave of shimmer)
// plus air noise, through a gentle low-pass swept by a slow per-voice LFO.
#include <cstdint>

#include "mpc/dsp/adsr_envelope.h"
#include "mpc/dsp/poly_blep_osc.h"
#include "mpc/dsp/svf.h"
#include "mpc/dsp/voice_allocator.h"
#include "mpc/midi_event.h"

namespace opengine {

struct VoidParams {
    float spreadCents = 18.0f;  // between the two outer oscillators
    float air = 0.2f;           // noise level, 0..1
    float shimmer = 0.3f;       // octave-up level, 0..1
    float toneHz = 2200.0f;     // cutoff at the LFO's centre
    float movement = 0.4f;      // LFO depth, 1 = +-1.5 octaves
    float rateHz = 0.3f;        // LFO rate, 0.02..8
    float attackMs = 1200.0f;
    float releaseMs = 2500.0f;
    float velSens = 1.0f;

    bool operator==(const VoidParams&) const = default;
};

class VoidEngine {
public:
    struct Voice {
        // Saws at note x detuneDown, note x detuneUp, the note, an octave up.
        mpc::dsp::PolyBlepOsc osc1, osc2, osc3, osc4;
        mpc::dsp::SVF filter;
        mpc::dsp::AdsrEnvelope env;  // its stage is the voice's stage
        int32_t note = -1;
        float currentPitch = -1.0f;
        float velocityGain = 0.0f;
        float lfoPhase = 0.0f;
        int32_t controlCountdown = 0;
        uint32_t noiseState = 0;
    };

    VoidEngine();

    void prepare(double sampleRate);
    void reset();
    void setParams(const VoidParams& p);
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
    VoidParams params;
    float detuneDown = 1.0f;
    float detuneUp = 1.0f;
    float lfoInc = 0.0f;  // LFO phase step per control update
    float sampleRate = 44100.0f;

private:
    void renderVoices(const int* ids, int count, int m, const float (*level)[64], float (*y)[64]);
};

}  // namespace opengine
