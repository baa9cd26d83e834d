#pragma once
// Lo-fi engine: two detuned oscillators with a worn-tape pitch wobble, reduced
// to a coarse sample rate and bit depth, softened by a low-pass and dusted with
// crackle and hiss.
#include <cstdint>

#include "mpc/dsp/adsr_envelope.h"
#include "mpc/dsp/poly_blep_osc.h"
#include "mpc/dsp/svf.h"
#include "mpc/dsp/voice_allocator.h"
#include "mpc/midi_event.h"

namespace opengine {

struct DustParams {
    int32_t wave = 0;          // 0 Saw, 1 Square, 2 Tri; any other plays Saw
    float bits = 8.0f;         // 3..16, fractional allowed
    float rateHz = 11025.0f;   // sample-and-hold rate, 500..48000
    float crackle = 0.3f;      // crackle and hiss, 0..1
    float wobble = 0.3f;       // pitch wobble depth, 0..1
    float toneHz = 3500.0f;    // low-pass cutoff, 200..0.45 x rate
    float attackMs = 5.0f;
    float releaseMs = 300.0f;
    float velSens = 1.0f;

    bool operator==(const DustParams&) const = default;
};

class DustEngine {
public:
    struct Voice {
        mpc::dsp::PolyBlepOsc osc1, osc2;
        mpc::dsp::SVF filter;
        mpc::dsp::AdsrEnvelope env;  // its stage is the voice's stage
        int32_t note = -1;
        float currentPitch = -1.0f;
        float velocityGain = 0.0f;
        float holdPhase = 0.0f;
        float heldValue = 0.0f;  // the quantised value being held
        float click = 0.0f;      // decaying crackle impulse
        float wobblePhase[2] = {0.0f, 0.0f};  // slow, fast
        int32_t controlCountdown = 0;
        uint32_t noiseState = 0;
    };

    DustEngine();

    void prepare(double sampleRate);
    void reset();
    void setParams(const DustParams& p);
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
    DustParams params;
    float levels = 128.0f;         // quantiser steps per unit
    float holdIncrement = 0.25f;   // sample-and-hold phase step per sample
    float crackleRate = 0.0f;      // chance per sample that a click starts
    float sampleRate = 44100.0f;

private:
    void renderVoices(const int* ids, int count, int m, const float (*level)[64], float (*y)[64]);
    void addCrackle(const int* ids, int count, int m, float (*y)[64]);
    float f0[8] = {};  // this render call's frequency of each sounding voice
};

}  // namespace opengine
