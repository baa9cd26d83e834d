#pragma once
// Subtractive voice: two detuned oscillators and a square an octave below,
// through a resonant low-pass that follows the envelope and the keyboard.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "mpc/dsp/adsr_envelope.h"
#include "mpc/dsp/poly_blep_osc.h"
#include "mpc/dsp/svf.h"
#include "mpc/dsp/voice_allocator.h"
#include "mpc/midi_event.h"

namespace opengine {

struct SubParams {
    int32_t wave = 0;  // 0 Saw, 1 Square, 2 Tri
    float detuneCents = 12.0f;
    float oscMix = 0.5f;    // level of the second oscillator
    float subLevel = 0.3f;
    float cutoffHz = 2500.0f;
    float resonance = 0.25f;
    float envAmount = 0.4f;  // 1 = 6 octaves
    float keyTrack = 0.5f;   // 1 = an octave per octave
    float attackMs = 5.0f;
    float decayMs = 300.0f;
    float sustain = 0.6f;
    float releaseMs = 250.0f;
    float velSens = 1.0f;

    bool operator==(const SubParams&) const = default;
};

// Voice steps shared by the engines built like this one (osc1, osc2, subOsc,
// filter, env, note, velocityGain, controlCountdown).

// The oscillators, filter and envelope take the rate.
template <class Voice>
void prepareSubVoice(Voice& v, float sampleRate) {
    v.osc1.setSampleRate(sampleRate);
    v.osc2.setSampleRate(sampleRate);
    v.subOsc.setSampleRate(sampleRate);
    v.filter.setSampleRate(sampleRate);
    v.env.setSampleRate(sampleRate);
}

template <class Voice>
void restartSubOscillators(Voice& v) {
    for (mpc::dsp::PolyBlepOsc* o : {&v.osc1, &v.osc2, &v.subOsc}) {
        o->phase = 0.0f;
        o->triState = -1.0f;  // the triangle's value at phase 0
    }
}

// Silent and free; shapes and pitch are kept.
template <class Voice>
void clearSubVoice(Voice& v) {
    v.note = -1;
    v.velocityGain = 0.0f;
    v.controlCountdown = 0;
    v.env.reset();
    v.filter.reset();
    restartSubOscillators(v);
}

// Note-on after the shared steps: a voice still sounding carries on from
// where it is, without a click.
template <class Voice>
void startSubVoice(Voice& v) {
    if (v.env.stage == mpc::dsp::AdsrEnvelope::Stage::Idle) {
        restartSubOscillators(v);
        v.filter.reset();
        v.env.value = 0.0f;
    }
    v.env.noteOn();
    v.controlCountdown = 0;
}

// The release action.
template <class Voice>
void releaseSubVoice(Voice& v) {
    v.env.noteOff();
}

// Once per render call.
template <class Voice>
void tuneSubVoice(Voice& v, float freq, float detuneDown, float detuneUp) {
    v.osc1.setFrequency(freq * detuneDown);
    v.osc2.setFrequency(freq * detuneUp);
    v.subOsc.setFrequency(freq * 0.5f);
}

// Frequency ratio of an oscillator detuned by half of `cents` (negative: down).
inline float halfDetune(float cents) {
    return std::exp2(cents * 0.5f / 1200.0f);
}

// Cutoff opened by the envelope (6 octaves at amount 1) and by `keyOctaves`.
inline float subCutoff(float cutoffHz, float envAmount, float level, float keyOctaves, float maxCut) {
    const float fc = cutoffHz * std::exp2(envAmount * 6.0f * level + keyOctaves);
    return fc < 20.0f ? 20.0f : std::min(fc, maxCut);
}

class SubEngine {
public:
    static constexpr int kVoices = 8;

    struct Voice {
        mpc::dsp::PolyBlepOsc osc1;    // detuned down
        mpc::dsp::PolyBlepOsc osc2;    // detuned up
        mpc::dsp::PolyBlepOsc subOsc;  // an octave below, a square once prepared
        mpc::dsp::SVF filter;
        mpc::dsp::AdsrEnvelope env;
        int32_t note = -1;
        float currentPitch = -1.0f;
        float velocityGain = 0.0f;
        int32_t controlCountdown = 0;
    };

    int32_t maxVoices = kVoices;
    float glideTime = 0.0f;
    float lastPitch = -1.0f;
    float glideCoef = 1.0f;
    Voice voices[kVoices];
    mpc::dsp::VoiceAllocator<kVoices> allocator;
    float bendAmount = 0.0f;
    float bendRange = 2.0f;
    float bendRatio = 1.0f;
    SubParams params;
    float detuneDown = 1.0f;
    float detuneUp = 1.0f;
    float sampleRate = 44100.0f;

    void prepare(double rate);
    void reset();
    void setParams(const SubParams& p);
    void handleMidi(const mpc::MidiEvent& event);
    void render(float* out, int frames);
    void releaseAll();

    // Hooks of the shared voice handling.
    void noteOn(int note, int velocity);
    void releaseVoice(int i) { releaseSubVoice(voices[i]); }

private:
    void renderVoices(const int* ids, int count, int m, const float (*level)[64], float (*y)[64]);
};

}  // namespace opengine
