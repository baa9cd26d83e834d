#include "opengine/fm_engine.h"

#include <algorithm>
#include <cmath>

#include "mpc/dsp/dsp_helpers.h"
#include "opengine/engine_common.h"

namespace opengine {

namespace {
constexpr float kTwoPi = 6.2831855f;
constexpr float kEndLevel = 0.0001f;
}  // namespace

FmEngine::FmEngine() {
    mpc::dsp::WavetableSine::table();
}

void FmEngine::prepare(double rate) {
    sampleRate = static_cast<float>(rate);
    for (Voice& v : voices) {
        v.carrier.setSampleRate(sampleRate);
        v.modulator.setSampleRate(sampleRate);
    }
    // The envelope coefficients follow at the next setParams.
    reset();
}

void FmEngine::reset() {
    for (Voice& v : voices) {
        v.note = -1;
        v.carrier.phase = v.modulator.phase = 0.0f;
        v.velocityGain = v.env = v.modOut = 0.0f;
        v.stage = Idle;
    }
    allocator = {};
}

void FmEngine::setParams(const FmParams& p) {
    // Modulator frequency over carrier frequency.
    static constexpr float ratios[8] = {0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 5.0f, 7.0f};
    ratio = ratios[std::clamp(p.ratioIndex, 0, 7)];
    // Full depth swings the carrier's phase by 6 rad, full feedback by 0.9 rad.
    modIndex = p.depth * 6.0f / kTwoPi;
    feedbackAmount = p.feedback * 0.9f / kTwoPi;
    decayCoef = 1.0f - std::exp(-1.0f / (p.decayMs * 0.001f * sampleRate));
    releaseCoef = 1.0f - std::exp(-1.0f / (p.releaseMs * 0.001f * sampleRate));
    attackInc = 1.0f / (0.002f * sampleRate);
    velSens = p.velSens;
}

void FmEngine::handleMidi(const mpc::MidiEvent& event) {
    dispatchMidi(*this, event);
}

void FmEngine::releaseAll() {
    releaseAllVoices(*this);
}

void FmEngine::noteOn(int note, int velocity) {
    Voice& v = voices[startNote(*this, note, velocity, velSens)];
    if (v.stage == Idle) {
        v.carrier.phase = v.modulator.phase = 0.0f;
        v.env = v.modOut = 0.0f;
    }
    v.stage = Attack;
}

void FmEngine::releaseVoice(int i) {
    if (voices[i].stage != Idle) voices[i].stage = Release;
}

void FmEngine::render(float* out, int frames) {
    if (frames < 1) return;
    updateGlide(*this, frames);
    int live[kVoices];
    int count = 0;
    for (int i = 0; i < kVoices; ++i) {
        Voice& v = voices[i];
        if (v.stage == Idle) continue;
        const float f = glideFrequency(*this, v);
        v.carrier.setFrequency(f);
        v.modulator.setFrequency(f * ratio);
        live[count++] = i;
    }

    // Sample by sample across the sounding voices, each sample's voices in
    // index order as before: the voices' feedback chains then overlap.
    for (int s = 0; s < frames && count > 0; ++s) {
        for (int k = 0; k < count;) {
            const int i = live[k];
            Voice& v = voices[i];
            if (v.stage == Attack) {
                v.env += attackInc;
                if (v.env >= 1.0f) {
                    v.env = 1.0f;
                    v.stage = Decay;
                }
            } else {
                v.env -= (v.stage == Decay ? decayCoef : releaseCoef) * v.env;
                if (v.env < kEndLevel) {
                    v.stage = Idle;
                    v.env = 0.0f;
                    endVoice(*this, i);
                    std::copy(live + k + 1, live + count, live + k);
                    --count;
                    continue;
                }
            }
            const float mod = v.modulator.process(feedbackAmount * v.modOut);
            v.modOut = mod;
            const float car = v.carrier.process(modIndex * v.env * mod);
            out[s] += mpc::dsp::flushTiny(car * v.env * v.velocityGain * 0.25f);
            ++k;
        }
    }
}

}  // namespace opengine
