/*
 * Renders the subtractive voices in chunks and mixes them into the caller's buffer. Once per
 * render call the glide is updated and each sounding voice is retuned; renderVoices then runs the
 * oscillators of the given voices together, mixes them per voice, filters them side by side and
 * applies the envelope last. The envelope levels arrive ready made and also drive the cutoff.
 */
#include "opengine/sub_engine.h"

#include <algorithm>

#include "mpc/dsp/dsp_helpers.h"
#include "opengine/engine_common.h"

namespace opengine {

using mpc::dsp::AdsrEnvelope;
using mpc::dsp::PolyBlepOsc;

void SubEngine::prepare(double rate) {
    sampleRate = static_cast<float>(rate);
    for (Voice& v : voices) {
        prepareSubVoice(v, sampleRate);
        // The sub oscillator's shape is set here alone; setParams changes just the other two.
        v.subOsc.shape = PolyBlepOsc::Shape::Pulse;
    }
    reset();
}

void SubEngine::reset() {
    for (Voice& v : voices) clearSubVoice(v);
    allocator = {};
}

void SubEngine::setParams(const SubParams& p) {
    params = p;
    const PolyBlepOsc::Shape shape = p.wave == 1   ? PolyBlepOsc::Shape::Pulse
                                     : p.wave == 2 ? PolyBlepOsc::Shape::Triangle
                                                   : PolyBlepOsc::Shape::Saw;
    for (Voice& v : voices) {
        v.osc1.shape = v.osc2.shape = shape;
        v.env.set(p.attackMs, p.decayMs, p.sustain, p.releaseMs);
    }
    // Each oscillator moves by half the setting: 12 cents puts one 6 cents down and the other 6
    // up, 12 apart.
    detuneDown = halfDetune(-p.detuneCents);
    detuneUp = halfDetune(p.detuneCents);
}

void SubEngine::handleMidi(const mpc::MidiEvent& event) {
    dispatchMidi(*this, event);
}

void SubEngine::releaseAll() {
    releaseAllVoices(*this);
}

void SubEngine::noteOn(int note, int velocity) {
    startSubVoice(voices[startNote(*this, note, velocity, params.velSens)]);
}

static_assert(kRenderChunk == 64, "the voice buffers in the header");

// The voices ids[0..count) for m samples: their levels in level[voice], their
// output into y[voice]. Oscillator phases and filters run side by side.
void SubEngine::renderVoices(const int* ids, int count, int m, const float (*level)[kRenderChunk],
                             float (*y)[kRenderChunk]) {
    if (count < 1 || m < 1) return;
    const float maxCut = 0.45f * sampleRate;
    float b[kVoices][kRenderChunk], c[kVoices][kRenderChunk];
    PolyBlepOsc* oscs[3 * kVoices];
    float* bufs[3 * kVoices];
    // y receives the first oscillator, b the second and c the sub, so y can serve as the mix
    // buffer below. b and c are indexed by place in ids, y by voice number.
    gatherOscillators<&Voice::osc1, &Voice::osc2, &Voice::subOsc>(voices, ids, count, y, oscs, bufs, b, c);
    PolyBlepOsc::render(oscs, bufs, 3 * count, m);

    const float oscMix = params.oscMix;
    const float subLevel = params.subLevel;
    mpc::dsp::SVFLanes lanes;
    for (int j = 0; j < count; ++j) {
        const int vi = ids[j];
        Voice& v = voices[vi];
        float* x = y[vi];
        for (int s = 0; s < m; ++s) x[s] = (x[s] + b[j][s] * oscMix + c[j][s] * subLevel) * 0.5f;
        // Tracks the played note, not the glided pitch.
        const float keyOctaves = static_cast<float>(v.note - 60) * params.keyTrack / 12.0f;
        const int lane = lanes.add(v.filter, x, x);
        // Splits the chunk where the countdown falls due, so the cutoff is recomputed at control
        // points, not per sample. Each new setup is recorded with its sample offset before
        // lanes.run filters the audio.
        for (int s = 0; s < m;) {
            bool due;
            const int len = controlRun(v.controlCountdown, m - s, due);
            if (due) {
                v.filter.setup(subCutoff(params.cutoffHz, params.envAmount, level[vi][s], keyOctaves, maxCut),
                               params.resonance * 0.95f);
                lanes.change(lane, s);
            }
            s += len;
        }
    }
    lanes.run(m);
    for (int j = 0; j < count; ++j) {
        const int vi = ids[j];
        const float gain = voices[vi].velocityGain;
        for (int s = 0; s < m; ++s) y[vi][s] = mpc::dsp::flushTiny(level[vi][s] * y[vi][s] * gain * 0.5f);
    }
}

void SubEngine::render(float* out, int frames) {
    if (frames < 1) return;
    updateGlide(*this, frames);
    for (Voice& v : voices)
        if (v.env.stage != AdsrEnvelope::Stage::Idle) tuneSubVoice(v, glideFrequency(*this, v), detuneDown, detuneUp);

    renderChunks(*this, out, frames, &SubEngine::renderVoices, [this](int i) { voices[i].filter.reset(); });
}

}  // namespace opengine
