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

void PulseEngine::render(float* out, int frames) {
    if (frames < 1) return;
    updateGlide(*this, frames);
    const float maxCut = 0.45f * sampleRate;
    const float w0 = std::clamp(params.width, 0.05f, 0.5f);

    for (int vi = 0; vi < 8; ++vi) {
        Voice& v = voices[vi];
        if (v.env.stage == AdsrEnvelope::Stage::Idle) continue;
        tuneSubVoice(v, glideFrequency(*this, v), detuneDown, detuneUp);
        // Tracks the played note, not the glided pitch.
        const float keyOctaves = static_cast<float>(v.note - 60) * kKeyTrack / 12.0f;

        for (int i = 0; i < frames; ++i) {
            const float level = v.env.process();
            if (v.env.stage == AdsrEnvelope::Stage::Idle) {
                v.filter.reset();
                endVoice(*this, vi);
                break;
            }
            if (controlDue(v.controlCountdown)) {
                v.lfoPhase += lfoInc;
                if (v.lfoPhase >= 1.0f) v.lfoPhase -= 1.0f;
                const float m = std::sin(kTwoPi * v.lfoPhase) * params.pwmDepth * kWidthSwing;
                v.width1 = std::clamp(w0 + m, 0.05f, 0.95f);
                v.width2 = std::clamp(w0 - m, 0.05f, 0.95f);
                v.osc1.width = v.width1;
                v.osc2.width = v.width2;
                v.filter.setup(subCutoff(params.cutoffHz, params.envAmount, level, keyOctaves, maxCut),
                               params.resonance * 0.95f);
            }
            // Each pulse loses its mean (2 x width - 1), so the sweep moves no DC.
            const float pulses = (v.osc1.process() - (2.0f * v.width1 - 1.0f)) +
                                 (v.osc2.process() - (2.0f * v.width2 - 1.0f));
            const float s = pulses * kGain + v.subOsc.process() * params.subLevel * kGain + 1e-18f;
            const float y = flushTiny(v.filter.process(s, mpc::dsp::SVF::Mode::LowPass));
            out[i] += flushTiny(level * y * v.velocityGain * kGain);
        }
    }
}

}  // namespace opengine
