#include "opengine/dust_engine.h"

#include <algorithm>
#include <cmath>

#include "mpc/dsp/dsp_helpers.h"
#include "opengine/engine_common.h"

namespace opengine {

using mpc::dsp::AdsrEnvelope;
using mpc::dsp::PolyBlepOsc;
using mpc::dsp::SVF;
using mpc::dsp::flushTiny;
namespace noise = mpc::dsp::xorshift32;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kDecayMs = 300.0f;
constexpr float kSustain = 0.8f;
constexpr float kSlowWobbleHz = 0.4f;
constexpr float kFastWobbleHz = 5.3f;
constexpr float kSlowWobbleCents = 25.0f;
constexpr float kFastWobbleCents = 6.0f;
// The two oscillators sit about 3.6 cents below and above the note.
constexpr float kDetuneDown = 0.99793f;
constexpr float kDetuneUp = 1.00203f;
constexpr float kResonance = 0.1f;
constexpr float kClicksPerSecond = 30.0f;

// Distinct, repeatable noise per voice.
uint32_t noiseSeed(int i) { return static_cast<uint32_t>(i + 1) * 0x9E3779B9u; }

}  // namespace

DustEngine::DustEngine() { reset(); }

void DustEngine::prepare(double rate) {
    sampleRate = static_cast<float>(rate);
    for (Voice& v : voices) {
        v.osc1.setSampleRate(sampleRate);
        v.osc2.setSampleRate(sampleRate);
        v.filter.setSampleRate(sampleRate);
        v.env.setSampleRate(sampleRate);
    }
    reset();
}

void DustEngine::reset() {
    for (int i = 0; i < 8; ++i) {
        Voice& v = voices[i];
        v.note = -1;
        v.env.reset();
        v.velocityGain = 0.0f;
        v.holdPhase = 0.0f;
        v.heldValue = 0.0f;
        v.click = 0.0f;
        for (PolyBlepOsc* o : {&v.osc1, &v.osc2}) {
            o->phase = 0.0f;
            o->triState = -1.0f;
        }
        v.filter.reset();
        v.controlCountdown = 0;
        v.noiseState = noiseSeed(i);
    }
    allocator = {};
}

void DustEngine::setParams(const DustParams& p) {
    params = p;
    const PolyBlepOsc::Shape shape = p.wave == 1   ? PolyBlepOsc::Shape::Pulse
                                     : p.wave == 2 ? PolyBlepOsc::Shape::Triangle
                                                   : PolyBlepOsc::Shape::Saw;
    for (Voice& v : voices) {
        v.osc1.shape = shape;
        v.osc2.shape = shape;
        v.env.set(p.attackMs, kDecayMs, kSustain, p.releaseMs);
    }
    levels = p.bits < 3.0f ? 4.0f : std::exp2(std::min(p.bits, 16.0f) - 1.0f);
    holdIncrement = std::min(std::clamp(p.rateHz, 500.0f, 48000.0f) / sampleRate, 1.0f);
    crackleRate = p.crackle * kClicksPerSecond / sampleRate;
}

void DustEngine::handleMidi(const mpc::MidiEvent& event) { dispatchMidi(*this, event); }

void DustEngine::releaseAll() { releaseAllVoices(*this); }

void DustEngine::releaseVoice(int i) { voices[i].env.noteOff(); }

void DustEngine::noteOn(int note, int velocity) {
    Voice& v = voices[startNote(*this, note, velocity, params.velSens)];
    if (v.env.stage == AdsrEnvelope::Stage::Idle) {
        for (PolyBlepOsc* o : {&v.osc1, &v.osc2}) {
            o->phase = 0.0f;
            o->triState = -1.0f;
        }
        v.filter.reset();
        v.env.value = 0.0f;
        v.holdPhase = 0.0f;
        v.heldValue = 0.0f;
        v.click = 0.0f;
        v.wobblePhase[0] = noise::uniform(v.noiseState);
        v.wobblePhase[1] = noise::uniform(v.noiseState);
    }
    v.env.noteOn();
    v.controlCountdown = 0;
}

void DustEngine::render(float* out, int frames) {
    if (frames < 1) return;
    updateGlide(*this, frames);
    const float cutoff = params.toneHz < 200.0f ? 200.0f : std::min(params.toneHz, 0.45f * sampleRate);
    const float slowStep = mpc::dsp::kControlInterval * kSlowWobbleHz / sampleRate;
    const float fastStep = mpc::dsp::kControlInterval * kFastWobbleHz / sampleRate;
    const float slowDepth = kSlowWobbleCents * params.wobble;
    const float fastDepth = kFastWobbleCents * params.wobble;
    const float hissGain = 0.02f * params.crackle;

    for (int vi = 0; vi < 8; ++vi) {
        Voice& v = voices[vi];
        if (v.env.stage == AdsrEnvelope::Stage::Idle) continue;
        const float f0 = glideFrequency(*this, v);
        for (int i = 0; i < frames; ++i) {
            const float e = v.env.process();
            if (v.env.stage == AdsrEnvelope::Stage::Idle) {
                v.filter.reset();
                v.click = 0.0f;
                endVoice(*this, vi);
                break;
            }
            if (controlDue(v.controlCountdown)) {
                float& slow = v.wobblePhase[0];
                float& fast = v.wobblePhase[1];
                slow += slowStep;
                if (slow >= 1.0f) slow -= 1.0f;
                fast += fastStep;
                if (fast >= 1.0f) fast -= 1.0f;
                const float cents = slowDepth * std::sin(kTwoPi * slow) + fastDepth * std::sin(kTwoPi * fast);
                const float f = f0 * std::exp2(cents / 1200.0f);
                v.osc1.setFrequency(kDetuneDown * f);
                v.osc2.setFrequency(kDetuneUp * f);
                v.filter.setup(cutoff, kResonance);
            }

            // Both oscillators run every sample; only the held ones are heard.
            const float a = v.osc1.process();
            const float b = v.osc2.process();
            v.holdPhase += holdIncrement;
            if (v.holdPhase >= 1.0f) {
                v.holdPhase -= 1.0f;
                v.heldValue = std::floor((a + b) * 0.5f * levels + 0.5f) / levels;
            }
            float y = flushTiny(v.filter.process(v.heldValue + 1e-18f, SVF::Mode::LowPass));

            // Crackle and hiss come after the filter, so they stay bright.
            if (crackleRate > 0.0f) {
                float clickValue = v.click;
                if (noise::uniform(v.noiseState) < crackleRate) {
                    const float sign = noise::uniform(v.noiseState);
                    const float amp = 0.25f + 0.6f * noise::uniform(v.noiseState);
                    clickValue = sign < 0.5f ? -amp : amp;
                }
                const float hiss = 2.0f * noise::uniform(v.noiseState) - 1.0f;
                y += 0.5f * clickValue + hiss * hissGain;
                v.click = flushTiny(clickValue * 0.985f);
            }
            out[i] += flushTiny(e * y * v.velocityGain * 0.4f);
        }
    }
}

}  // namespace opengine
