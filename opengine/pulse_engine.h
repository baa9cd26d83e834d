#pragma once
// Pulse-width engine: two detuned pulses whose widths a per-voice LFO sweeps in
// opposite directions, a square an octave below, a low-pass with envelope and
// half key tracking. Built like the Sub engine and shares its voice steps.
#include <cstdint>

#include "mpc/dsp/adsr_envelope.h"
#include "mpc/dsp/poly_blep_osc.h"
#include "mpc/dsp/svf.h"
#include "mpc/dsp/voice_allocator.h"
#include "mpc/midi_event.h"

namespace opengine {

struct PulseParams {
    float width = 0.3f;        // centre width, 0.05..0.5
    float pwmDepth = 0.5f;     // 1 = +-0.4
    float pwmRateHz = 0.8f;    // 0.02..12
    float detuneCents = 10.0f; // spread between the two pulses
    float subLevel = 0.3f;
    float cutoffHz = 2800.0f;
    float resonance = 0.2f;
    float envAmount = 0.35f;   // 1 = 6 octaves
    float attackMs = 4.0f;
    float decayMs = 350.0f;
    float sustain = 0.65f;
    float releaseMs = 250.0f;
    float velSens = 1.0f;

    bool operator==(const PulseParams&) const = default;
};

class PulseEngine {
public:
    struct Voice {
        mpc::dsp::PolyBlepOsc osc1;    // detuned down
        mpc::dsp::PolyBlepOsc osc2;    // detuned up
        mpc::dsp::PolyBlepOsc subOsc;  // an octave below, width 0.5
        mpc::dsp::SVF filter;
        mpc::dsp::AdsrEnvelope env;
        int32_t note = -1;
        float currentPitch = -1.0f;
        float velocityGain = 0.0f;
        float lfoPhase = 0.0f;
        float width1 = 0.3f;
        float width2 = 0.3f;
        int32_t controlCountdown = 0;
    };

    void prepare(double sampleRate);
    void reset();
    void setParams(const PulseParams& p);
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
    PulseParams params;
    float detuneDown = 1.0f;
    float detuneUp = 1.0f;
    float lfoInc = 0.0f;  // LFO phase step per control refresh
    float sampleRate = 44100.0f;

private:
    void renderVoices(const int* ids, int count, int m, const float (*level)[64], float (*y)[64]);
};

}  // namespace opengine
