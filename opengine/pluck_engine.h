#pragma once
// Plucked strings: a delay line one period long with a one-pole low-pass in
// the loop, excited by one period of shaped noise.
#include <cstdint>
#include <vector>

#include "mpc/dsp/voice_allocator.h"
#include "mpc/midi_event.h"

namespace opengine {

struct PluckParams {
    float brightness = 0.6f;  // loop cutoff 1.5 f at 0 to 45 f at 1
    float decayMs = 2500.0f;  // -60 dB while held
    float position = 0.25f;   // pick position along the string
    float pick = 0.5f;        // brightness of the excitation burst
    float releaseMs = 150.0f; // -60 dB after release
    float velSens = 1.0f;

    bool operator==(const PluckParams&) const = default;
};

class PluckVoice {
public:
    std::vector<float> buffer;  // delay line, power-of-two size; empty until prepared
    int32_t mask = 0;
    int32_t readLimit = 0;  // largest read delay
    int32_t writeIndex = 0;
    uint32_t seed = 2654435769u;  // excitation noise
    float sampleRate = 44100.0f;
    int32_t maxDelay = 0;
    float delay = 100.0f;  // loop delay in samples, fractional
    float loopCoef = 1.0f;
    float decayGain = 0.99f;
    float releaseGain = 0.9f;
    float loopState = 0.0f;
    float peak = 0.0f;  // follower of the loop output; the string dies below 0.00001
    float lastOut = 0.0f;
    float carry = 0.0f;  // de-click offset after a retrigger
    bool active = false;
    bool releasing = false;

    // Allocates the delay line for the lowest tuned pitch, 20 Hz.
    void prepare(float rate, uint32_t noiseSeed);
    // Silences the string; the noise sequence continues.
    void clear();
    // Tunes the loop and derives its filter and gains.
    void setPitch(float freq, const PluckParams& params);
    // Fills the loop with one period of noise. `scratch` holds 2 x maxDelay
    // floats. A string without a delay line stays silent and inactive.
    void noteOn(float freq, float velocityGain, const PluckParams& params, float* scratch);
    // Adds `frames` samples; false once the string has died.
    bool render(float* out, int frames);
};

class PluckEngine {
public:
    static constexpr int kVoices = 8;

    int32_t maxVoices = kVoices;
    PluckVoice strings[kVoices];  // string i belongs to slot i
    mpc::dsp::VoiceAllocator<kVoices> allocator;
    float bendAmount = 0.0f;
    float bendRange = 2.0f;
    float bendRatio = 1.0f;
    std::vector<float> scratch;  // note-on work area, shared by all strings
    PluckParams params;

    void prepare(double sampleRate);
    void reset();
    void setParams(const PluckParams& p) { params = p; }
    void handleMidi(const mpc::MidiEvent& event);
    void render(float* out, int frames);
    void releaseAll();

    // Hooks of the shared voice handling.
    void noteOn(int note, int velocity);
    void releaseVoice(int i) {
        if (strings[i].active) strings[i].releasing = true;
    }
};

}  // namespace opengine
