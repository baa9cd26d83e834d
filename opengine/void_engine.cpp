/*
 * Plays the pad voices: MIDI events go through the shared dispatch to noteOn and releaseVoice,
 * which only touch a voice's envelope and start state, and render later turns the sounding voices
 * into audio. It sets glide and pitch once per call, then renderChunks feeds renderVoices pieces
 * of at most 64 samples. In a piece the oscillators, noise and filters each run across the voices
 * together, so data is laid out per voice first and filtered last. setParams has to follow
 * prepare, because it derives the LFO step from the sample rate.
 */
#include "opengine/void_engine.h"

#include <algorithm>
#include <cmath>

#include "mpc/dsp/dsp_helpers.h"
#include "opengine/engine_common.h"

namespace opengine {

using mpc::dsp::AdsrEnvelope;
using mpc::dsp::PolyBlepOsc;
using mpc::dsp::SVF;
using mpc::dsp::flushTiny;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kDecayMs = 400.0f;
constexpr float kSustain = 1.0f;  // full level from the end of the attack
constexpr float kResonance = 0.2f;
constexpr float kMovementOctaves = 1.5f;
// At note 72 this gives 12 * 0.5 / 12 = 0.5 octaves, so the cutoff rises by a factor of about
// 1.41.
constexpr float kKeyTrack = 0.5f;  // octaves per octave

// The + 1 keeps voice 0 off a zero seed, a state a xorshift generator never leaves. The odd
// multiplier gives each voice a different nonzero seed, so their noise does not line up.
uint32_t noiseSeed(int i) { return static_cast<uint32_t>(i + 1) * 0x85EBCA6Bu; }

}  // namespace

VoidEngine::VoidEngine() { reset(); }

void VoidEngine::prepare(double rate) {
    sampleRate = static_cast<float>(rate);
    for (Voice& v : voices) {
        for (PolyBlepOsc* o : {&v.osc1, &v.osc2, &v.osc3, &v.osc4}) {
            o->setSampleRate(sampleRate);
            o->shape = PolyBlepOsc::Shape::Saw;
        }
        v.filter.setSampleRate(sampleRate);
        v.env.setSampleRate(sampleRate);
    }
    reset();
}

// Silences everything and frees all voices, but keeps the parameters and the glide state. The
// noise seeds and LFO phases return to fixed values, so a render after a reset is repeatable in
// those parts.
void VoidEngine::reset() {
    for (int i = 0; i < 8; ++i) {
        Voice& v = voices[i];
        v.note = -1;
        v.env.reset();
        v.velocityGain = 0.0f;
        v.lfoPhase = static_cast<float>(i) / 8.0f;  // LFOs an eighth of a cycle apart
        v.controlCountdown = 0;
        v.noiseState = noiseSeed(i);
        v.filter.reset();
        for (PolyBlepOsc* o : {&v.osc1, &v.osc2, &v.osc3, &v.osc4}) o->phase = 0.0f;
    }
    allocator = {};
}

void VoidEngine::setParams(const VoidParams& p) {
    params = p;
    for (Voice& v : voices) v.env.set(p.attackMs, kDecayMs, kSustain, p.releaseMs);
    // Each outer saw takes half the spread: 18 cents become -9 and +9, ratios of about 0.9948 and
    // 1.0052.
    detuneDown = std::exp2(-p.spreadCents / 2.0f / 1200.0f);
    detuneUp = std::exp2(p.spreadCents / 2.0f / 1200.0f);
    // The phase moves once per control update, not per sample, so one step covers kControlInterval
    // samples.
    lfoInc = std::clamp(p.rateHz, 0.02f, 8.0f) * mpc::dsp::kControlInterval / sampleRate;
}

void VoidEngine::handleMidi(const mpc::MidiEvent& event) { dispatchMidi(*this, event); }

void VoidEngine::releaseAll() { releaseAllVoices(*this); }

// Only the envelope is told; the voice keeps sounding and being rendered until its stage reaches
// Idle.
void VoidEngine::releaseVoice(int i) { voices[i].env.noteOff(); }

void VoidEngine::noteOn(int note, int velocity) {
    Voice& v = voices[startNote(*this, note, velocity, params.velSens)];
    // Only a silent voice starts from scratch. One that still sounds keeps its phases, filter
    // memory and envelope value, since jumping any of them would click.
    if (v.env.stage == AdsrEnvelope::Stage::Idle) {
        // Spread start phases, so the stack does not start with one big edge.
        v.osc1.phase = 0.0f;
        v.osc2.phase = 0.25f;
        v.osc3.phase = 0.5f;
        v.osc4.phase = 0.0f;
        v.filter.reset();
        v.env.value = 0.0f;
    }
    v.env.noteOn();
    v.controlCountdown = 0;
}

// The header writes the array width as a plain 64, so with another chunk size the definition below
// would no longer match its declaration.
static_assert(kRenderChunk == 64, "the voice buffers in the header");

// The voices ids[0..count) for m samples: their levels in level[voice], their
// output into y[voice]. Oscillator phases and filters run side by side.
void VoidEngine::renderVoices(const int* ids, int count, int m, const float (*level)[kRenderChunk],
                              float (*y)[kRenderChunk]) {
    if (count < 1 || m < 1) return;
    const float maxCutoff = 0.45f * sampleRate;
    // These hold the second, third and fourth saw by position in ids, while y holds the first saw
    // by voice number. Mixing up the two indices would blend different voices.
    float b[8][kRenderChunk], c[8][kRenderChunk], d[8][kRenderChunk];
    PolyBlepOsc* oscs[4 * 8];
    float* bufs[4 * 8];
    gatherOscillators<&Voice::osc1, &Voice::osc2, &Voice::osc3, &Voice::osc4>(
        voices, ids, count, y, oscs, bufs, b, c, d);
    PolyBlepOsc::render(oscs, bufs, 4 * count, m);

    const float shimmer = 0.35f * params.shimmer;
    const float air = 0.5f * params.air;
    // The noise runs whatever the air level, so its sequence stays put.
    float noise[8][kRenderChunk];
    uint32_t* states[8] = {};
    float* noiseBufs[8] = {};
    for (int j = 0; j < count; ++j) {
        states[j] = &voices[ids[j]].noiseState;
        noiseBufs[j] = noise[j];
    }
    mpc::dsp::xorshift32::bipolarLanes(states, noiseBufs, count, m);

    mpc::dsp::SVFLanes lanes;
    for (int j = 0; j < count; ++j) {
        const int vi = ids[j];
        Voice& v = voices[vi];
        // The first saw's buffer is reused: the mix overwrites it, the filter works on it in
        // place, and the final gain leaves the result there.
        float* x = y[vi];
        for (int s = 0; s < m; ++s)
            x[s] = 0.3f * (x[s] + b[j][s]) + 0.25f * c[j][s] + shimmer * d[j][s] + air * noise[j][s] + 1e-18f;
        // Tracks the played note, not the glided pitch.
        const float keyOctaves = static_cast<float>(v.note - 60) * kKeyTrack / 12.0f;
        const int lane = lanes.add(v.filter, x, x);
        // Nothing is filtered in this loop. It walks the piece in control runs and records at
        // which sample each new cutoff takes effect; lanes.run then filters all voices in one pass
        // with those changes.
        for (int s = 0; s < m;) {
            bool due;
            const int len = controlRun(v.controlCountdown, m - s, due);
            if (due) {
                v.lfoPhase += lfoInc;
                if (v.lfoPhase >= 1.0f) v.lfoPhase -= 1.0f;
                // With toneHz 2200, movement 0.4 and note 60 the sweep is +-0.6 octaves, from
                // about 1451 to 3335 Hz.
                const float cutoff = params.toneHz *
                    std::exp2(std::sin(kTwoPi * v.lfoPhase) * params.movement * kMovementOctaves + keyOctaves);
                // Keeps the cutoff between 60 Hz and 0.45 of the sample rate, just under Nyquist
                // (19845 Hz at 44100), however far the sweep and key tracking push it.
                v.filter.setup(cutoff < 60.0f ? 60.0f : std::min(cutoff, maxCutoff), kResonance);
                lanes.change(lane, s);
            }
            s += len;
        }
    }
    lanes.run(m);
    for (int j = 0; j < count; ++j) {
        const int vi = ids[j];
        const float gain = voices[vi].velocityGain;
        // The envelope level is applied after the filter, so the filter sees a steady signal. The
        // outer flush is needed as well, because a fading level can make the product tiny again.
        for (int s = 0; s < m; ++s) y[vi][s] = flushTiny(level[vi][s] * flushTiny(y[vi][s]) * gain * 0.42f);
    }
}

void VoidEngine::render(float* out, int frames) {
    if (frames < 1) return;
    // The glide has to advance before glideFrequency reads it. Pitch is then fixed for the whole
    // call, so glide and bend move in steps of one render call.
    updateGlide(*this, frames);
    for (Voice& v : voices) {
        if (v.env.stage == AdsrEnvelope::Stage::Idle) continue;
        const float f = glideFrequency(*this, v);
        v.osc1.setFrequency(f * detuneDown);
        v.osc2.setFrequency(f * detuneUp);
        v.osc3.setFrequency(f);
        v.osc4.setFrequency(2.0f * f);
    }

    renderChunks(*this, out, frames, &VoidEngine::renderVoices, [this](int i) { voices[i].filter.reset(); });
}

}  // namespace opengine
