#include "opengine/sub_engine.h"

#include "mpc/dsp/dsp_helpers.h"
#include "opengine/engine_common.h"

namespace opengine {

using mpc::dsp::AdsrEnvelope;
using mpc::dsp::PolyBlepOsc;

void SubEngine::prepare(double rate) {
    sampleRate = static_cast<float>(rate);
    for (Voice& v : voices) {
        prepareSubVoice(v, sampleRate);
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

void SubEngine::render(float* out, int frames) {
    if (frames < 1) return;
    updateGlide(*this, frames);
    const float maxCut = 0.45f * sampleRate;
    for (int i = 0; i < kVoices; ++i) {
        Voice& v = voices[i];
        if (v.env.stage == AdsrEnvelope::Stage::Idle) continue;
        tuneSubVoice(v, glideFrequency(*this, v), detuneDown, detuneUp);
        // Tracks the played note, not the glided pitch.
        const float keyOctaves = static_cast<float>(v.note - 60) * params.keyTrack / 12.0f;

        for (int s = 0; s < frames; ++s) {
            const float level = v.env.process();
            if (v.env.stage == AdsrEnvelope::Stage::Idle) {
                v.filter.reset();
                endVoice(*this, i);
                break;
            }
            if (controlDue(v.controlCountdown))
                v.filter.setup(subCutoff(params.cutoffHz, params.envAmount, level, keyOctaves, maxCut),
                               params.resonance * 0.95f);
            const float osc = v.osc1.process() + v.osc2.process() * params.oscMix +
                              v.subOsc.process() * params.subLevel;
            const float y = v.filter.process(osc * 0.5f, mpc::dsp::SVF::Mode::LowPass);
            out[s] += mpc::dsp::flushTiny(level * y * v.velocityGain * 0.5f);
        }
    }
}

}  // namespace opengine
