/*
 * Renders voices of two width-modulated pulses and a sub oscillator through a low-pass filter,
 * working on all sounding voices together. render updates glide and tuning once per call, then
 * renderChunks drives renderVoices in short blocks. There the oscillator phases of all voices are
 * computed first, shaped and mixed voice by voice, filtered together and finally scaled by
 * envelope and velocity. setParams must follow prepare, because the LFO step depends on the sample
 * rate.
 */
#include "opengine/pulse_engine.h"

#include <algorithm>
#include <cmath>

#include "mpc/dsp/dsp_helpers.h"
#include "opengine/engine_common.h"
#include "opengine/sub_engine.h"

namespace opengine {

using mpc::dsp::AdsrEnvelope;
using mpc::dsp::PolyBlepOsc;
using mpc::dsp::flushTiny;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kStartWidth = 0.3f;
constexpr float kWidthSwing = 0.4f;  // at full depth
constexpr float kKeyTrack = 0.5f;    // octaves per octave, fixed
constexpr float kGain = 0.35f;

}  // namespace

void PulseEngine::prepare(double rate) {
    sampleRate = static_cast<float>(rate);
    for (Voice& v : voices) {
        prepareSubVoice(v, sampleRate);
        for (PolyBlepOsc* o : {&v.osc1, &v.osc2, &v.subOsc}) o->shape = PolyBlepOsc::Shape::Pulse;
    }
    reset();
}

void PulseEngine::reset() {
    for (int i = 0; i < 8; ++i) {
        Voice& v = voices[i];
        clearSubVoice(v);
        v.lfoPhase = static_cast<float>(i) * 0.125f;  // LFOs an eighth of a cycle apart
        v.width1 = v.width2 = kStartWidth;
    }
    allocator = {};
}

void PulseEngine::setParams(const PulseParams& p) {
    params = p;
    for (Voice& v : voices) v.env.set(p.attackMs, p.decayMs, p.sustain, p.releaseMs);
    // Opposite signs put the two pulses on either side of the played pitch, so a wider detune
    // leaves the centre in tune.
    detuneDown = halfDetune(-p.detuneCents);
    detuneUp = halfDetune(p.detuneCents);
    lfoInc = std::clamp(p.pwmRateHz, 0.02f, 12.0f) / sampleRate * mpc::dsp::kControlInterval;
}

void PulseEngine::handleMidi(const mpc::MidiEvent& event) { dispatchMidi(*this, event); }

void PulseEngine::releaseAll() { releaseAllVoices(*this); }

void PulseEngine::releaseVoice(int i) { releaseSubVoice(voices[i]); }

// The LFO and the widths run on across notes.
void PulseEngine::noteOn(int note, int velocity) {
    startSubVoice(voices[startNote(*this, note, velocity, params.velSens)]);
}

static_assert(kRenderChunk == 64, "the voice buffers in the header");

// The voices ids[0..count) for m samples: their levels in level[voice], their
// output into y[voice]. Oscillator phases and filters run side by side.
void PulseEngine::renderVoices(const int* ids, int count, int m, const float (*level)[kRenderChunk],
                               float (*y)[kRenderChunk]) {
    if (count < 1 || m < 1) return;
    const float maxCut = 0.45f * sampleRate;
    // The centre stays at or below one half, while the swept widths may go up to 0.95.
    const float w0 = std::clamp(params.width, 0.05f, 0.5f);
    float b[8][kRenderChunk], c[8][kRenderChunk];
    PolyBlepOsc* oscs[3 * 8];
    float* bufs[3 * 8];
    // The first pulse works directly in y, the second in b and the sub in c. Mind the indices: y
    // and level go by voice number, b and c by position j in ids.
    gatherOscillators<&Voice::osc1, &Voice::osc2, &Voice::subOsc>(voices, ids, count, y, oscs, bufs, b, c);
    PolyBlepOsc::phases(oscs, bufs, 3 * count, m);

    const float subLevel = params.subLevel;
    mpc::dsp::SVFLanes lanes;
    for (int j = 0; j < count; ++j) {
        const int vi = ids[j];
        Voice& v = voices[vi];
        float* x = y[vi];
        // The sub is shaped for the whole block in one go because its width does not change. The
        // two pulses are shaped run by run, since each control update may alter theirs.
        v.subOsc.shapePhases(c[j], m);
        // Tracks the played note, not the glided pitch.
        const float keyOctaves = static_cast<float>(v.note - 60) * kKeyTrack / 12.0f;
        const int lane = lanes.add(v.filter, x, x);
        for (int s = 0; s < m;) {
            bool due;
            const int len = controlRun(v.controlCountdown, m - s, due);
            if (due) {
                v.lfoPhase += lfoInc;
                if (v.lfoPhase >= 1.0f) v.lfoPhase -= 1.0f;
                const float mod = std::sin(kTwoPi * v.lfoPhase) * params.pwmDepth * kWidthSwing;
                // With centre 0.3, depth 1 and the sine at its top, mod is 0.4: the first width
                // becomes 0.7 and the second would be -0.1, so it is held at 0.05. Without the
                // limits a pulse could shrink to a constant level.
                v.width1 = std::clamp(w0 + mod, 0.05f, 0.95f);
                v.width2 = std::clamp(w0 - mod, 0.05f, 0.95f);
                v.osc1.width = v.width1;
                v.osc2.width = v.width2;
                v.filter.setup(subCutoff(params.cutoffHz, params.envAmount, level[vi][s], keyOctaves, maxCut),
                               params.resonance * 0.95f);
                // Filtering waits until lanes.run, so the lane has to be told at which sample the
                // new filter setup begins.
                lanes.change(lane, s);
            }
            v.osc1.shapePhases(x + s, len);
            v.osc2.shapePhases(b[j] + s, len);
            // Each pulse loses its mean (2 x width - 1), so the sweep moves no DC.
            const float mean1 = 2.0f * v.width1 - 1.0f;
            const float mean2 = 2.0f * v.width2 - 1.0f;
            for (int i = s; i < s + len; ++i) {
                const float pulses = (x[i] - mean1) + (b[j][i] - mean2);
                // The tiny constant keeps the filter input off exact zero, so that its state does
                // not decay into slow denormal numbers.
                x[i] = pulses * kGain + c[j][i] * subLevel * kGain + 1e-18f;
            }
            s += len;
        }
    }
    lanes.run(m);
    for (int j = 0; j < count; ++j) {
        const int vi = ids[j];
        const float gain = voices[vi].velocityGain;
        // kGain applies a second time here, after the mix, so the pulses pass at 0.35 x 0.35 =
        // 0.1225 in total and a change to kGain acts squared.
        for (int s = 0; s < m; ++s) y[vi][s] = flushTiny(level[vi][s] * flushTiny(y[vi][s]) * gain * kGain);
    }
}

void PulseEngine::render(float* out, int frames) {
    if (frames < 1) return;
    updateGlide(*this, frames);
    for (Voice& v : voices)
        if (v.env.stage != AdsrEnvelope::Stage::Idle) tuneSubVoice(v, glideFrequency(*this, v), detuneDown, detuneUp);

    // The callback clears the filter of the voice it is given, so no old filter state remains in
    // it.
    renderChunks(*this, out, frames, &PulseEngine::renderVoices, [this](int i) { voices[i].filter.reset(); });
}

}  // namespace opengine
