#pragma once
// Two-operator phase modulation: a sine carrier at the note, modulated by a
// sine at a fixed ratio with self-feedback, under one attack-decay envelope.
#include <cstdint>

#include "mpc/dsp/voice_allocator.h"
#include "mpc/dsp/wavetable_sine.h"
#include "mpc/midi_event.h"

namespace opengine {

struct FmParams {
    int32_t ratioIndex = 3;  // into the ratio table, clamped to 0..7
    float depth = 0.4f;      // 0..1
    float feedback = 0.0f;   // 0..1
    float decayMs = 700.0f;
    float releaseMs = 250.0f;
    float velSens = 1.0f;

    bool operator==(const FmParams&) const = default;
};

class FmEngine {
public:
    static constexpr int kVoices = 8;

    enum Stage : int32_t { Idle = 0, Attack = 1, Decay = 2, Release = 3 };

    struct Voice {
        mpc::dsp::WavetableSine carrier;
        mpc::dsp::WavetableSine modulator;
        int32_t note = -1;
        float currentPitch = -1.0f;
        float velocityGain = 0.0f;
        float env = 0.0f;
        float modOut = 0.0f;  // feedback memory
        Stage stage = Idle;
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

    // Derived by setParams.
    float ratio = 2.0f;
    float modIndex = 0.0f;        // cycles at full envelope
    float feedbackAmount = 0.0f;  // cycles
    float decayCoef = 0.0f;
    float releaseCoef = 0.0f;
    float attackInc = 0.0f;
    float velSens = 1.0f;
    float sampleRate = 44100.0f;

    FmEngine();

    void prepare(double rate);
    void reset();
    void setParams(const FmParams& p);
    void handleMidi(const mpc::MidiEvent& event);
    void render(float* out, int frames);
    void releaseAll();

    // Hooks of the shared voice handling.
    void noteOn(int note, int velocity);
    void releaseVoice(int i);
};

}  // namespace opengine
