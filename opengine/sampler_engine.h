#pragma once
// Plays one slot of the current sample bank per note, transposed by the key,
// within a region, forwards or backwards, gated, one-shot or looped, with
// 4-point interpolation, an envelope and an optional resonant low-pass.
#include <atomic>
#include <cstdint>

#include "mpc/dsp/adsr_envelope.h"
#include "mpc/dsp/svf.h"
#include "mpc/dsp/voice_allocator.h"
#include "mpc/midi_event.h"
#include "opengine/sample_bank.h"

namespace opengine {

struct SamplerParams {
    int32_t sampleIndex = 0;  // bank slot 0..7
    float start = 0.0f;       // region bounds as fractions of the sample, either order
    float end = 1.0f;
    int32_t mode = 0;  // 0 Gate, 1 One-Shot, 2 Loop
    bool reverse = false;
    bool fixedPitch = false;  // every key plays at the sample's own pitch
    int32_t rootKey = 60;
    float tuneSemitones = 0.0f;
    float attackMs = 1.0f;
    float releaseMs = 150.0f;
    float cutoffHz = 18000.0f;  // 17000 or more: no filter
    float resonance = 0.0f;
    float velSens = 1.0f;

    bool operator==(const SamplerParams&) const = default;
};

class SamplerEngine {
public:
    static constexpr int kVoices = 8;
    static constexpr int32_t kGate = 0, kOneShot = 1, kLoop = 2;

    struct Voice {
        const SampleBank::Slot* slot = nullptr;  // null: nothing to play
        mpc::dsp::SVF filter;
        mpc::dsp::AdsrEnvelope env;  // its stage is the voice's stage
        int32_t note = -1;
        int32_t rootKey = 60;
        int32_t mode = kGate;
        int32_t regionStart = 0, regionEnd = 0;  // [start, end) in frames
        int32_t direction = 1;
        int32_t fadeDirection = 1;
        bool fixedPitch = false;
        float velocityGain = 0.0f;
        float fadeAmount = 0.0f;  // weight of the old read after a retrigger
        double position = 0.0;
        double rate = 1.0;
        double fadePosition = 0.0;
        double fadeRate = 1.0;
        // The bank `slot` belongs to, null once the voice has ended. The main
        // thread reads it (usesBank) to free only banks no voice plays.
        std::atomic<const SampleBank*> playingBank{nullptr};
    };

    int32_t maxVoices = kVoices;
    // Published by the main thread with a release store of a complete bank;
    // read with an acquire load at each note-on.
    std::atomic<const SampleBank*> bank{nullptr};
    Voice voices[kVoices];
    mpc::dsp::VoiceAllocator<kVoices> allocator;
    float bendAmount = 0.0f;
    float bendRange = 2.0f;
    float bendRatio = 1.0f;
    SamplerParams params;
    float sampleRate = 44100.0f;

    void prepare(double sampleRate);
    void reset();
    void setParams(const SamplerParams& p);
    void handleMidi(const mpc::MidiEvent& event);
    void noteOn(int note, int velocity);
    void render(float* out, int frames);
    void releaseAll();

    // Release actions: all notes off and stealing release every voice; key
    // and pedal release leave One-Shot voices playing.
    void releaseVoice(int i);
    void releaseOnKeyUp(int i);

    // Main thread: whether any voice still plays from `b`. A bank that is no
    // longer current may be freed once this is false; a voice takes a new
    // bank only at a note-on, right after loading `bank`.
    bool usesBank(const SampleBank* b) const;

    // 4-point Hermite read at `position` with every tap brought into
    // [loopStart, loopEnd); taps outside the data read 0. Needs loopEnd > loopStart.
    static float hermiteLoop(const int16_t* data, int length, double position, int loopStart, int loopEnd);

private:
    static void silence(Voice& v);  // idle, no slot, nothing held
    void endVoice(int i);           // silence and free its allocator slot
};

}  // namespace opengine
