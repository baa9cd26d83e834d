#include "opengine/orbit_engine.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <smmintrin.h>

#include "mpc/dsp/dsp_helpers.h"
#include "opengine/engine_common.h"

namespace opengine {

using mpc::dsp::AdsrEnvelope;
using mpc::dsp::flushTiny;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kDecayMs = 600.0f;
constexpr float kSustain = 0.85f;

// A sine-like polynomial of four phases; its peak is 0.44375 at a quarter cycle.
inline __m128 partialShape(__m128 phase) {
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    // w = phase > 0.5 ? phase - 1 : phase
    const __m128 w = _mm_blendv_ps(phase, _mm_sub_ps(phase, _mm_set1_ps(1.0f)), _mm_cmpgt_ps(phase, half));
    // t = 8 w (0.5 - |w|), then 0.775 t + 0.225 t |t|
    const __m128 t = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(8.0f), w), _mm_sub_ps(half, _mm_and_ps(w, magnitude)));
    return _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.775f), t),
                      _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.225f), t), _mm_and_ps(t, magnitude)));
}

void clearPartials(OrbitEngine::Voice& v) {
    std::fill(std::begin(v.partialPhase), std::end(v.partialPhase), 0.0f);
    std::fill(std::begin(v.partialGain), std::end(v.partialGain), 0.0f);
}

}  // namespace

OrbitEngine::OrbitEngine() { reset(); }

void OrbitEngine::prepare(double rate) {
    sampleRate = static_cast<float>(rate);
    for (Voice& v : voices) v.env.setSampleRate(sampleRate);
    reset();
}

void OrbitEngine::reset() {
    for (int i = 0; i < 8; ++i) {
        Voice& v = voices[i];
        v.note = -1;
        v.env.reset();
        v.velocityGain = 0.0f;
        v.lfoPhase = static_cast<float>(i) / 8.0f;  // LFOs an eighth of a cycle apart
        v.controlCountdown = 0;
        clearPartials(v);
    }
    allocator = {};
}

void OrbitEngine::setParams(const OrbitParams& p) {
    params = p;
    for (Voice& v : voices) v.env.set(p.attackMs, kDecayMs, kSustain, p.releaseMs);
    partialCount = static_cast<int32_t>(std::clamp(p.partials + 0.5f, 1.0f, 8.0f));
    // Brightness 0: levels fall as 1/k^2; brightness 1: as 1/k^0.4.
    const float exponent = p.brightness < 0.0f ? -2.0f : -(2.0f - 1.6f * std::min(p.brightness, 1.0f));
    float sum = 0.0f;
    for (int k = 1; k <= partialCount; ++k) {
        const float kf = static_cast<float>(k);
        partialAmp[k - 1] = std::pow(kf, exponent);
        partialRatio[k - 1] = kf * std::sqrt(1.0f + p.stretch * 0.012f * (kf * kf));
        sum += partialAmp[k - 1];
    }
    for (int k = 0; k < partialCount; ++k) partialAmp[k] /= sum;
    lfoInc = std::clamp(p.rateHz, 0.02f, 10.0f) * mpc::dsp::kControlInterval / sampleRate;
}

void OrbitEngine::handleMidi(const mpc::MidiEvent& event) { dispatchMidi(*this, event); }

void OrbitEngine::releaseAll() { releaseAllVoices(*this); }

void OrbitEngine::releaseVoice(int i) { voices[i].env.noteOff(); }

void OrbitEngine::noteOn(int note, int velocity) {
    Voice& v = voices[startNote(*this, note, velocity, params.velSens)];
    if (v.env.stage == AdsrEnvelope::Stage::Idle) {
        v.env.value = 0.0f;
        clearPartials(v);
    }
    v.env.noteOn();
    v.controlCountdown = 0;
}

void OrbitEngine::render(float* out, int frames) {
    if (frames < 1) return;
    updateGlide(*this, frames);
    const float d = std::clamp(params.depth, 0.0f, 1.0f);
    const int n = partialCount;
    const float nyquistGuard = 0.45f * sampleRate;

    for (int vi = 0; vi < 8; ++vi) {
        Voice& v = voices[vi];
        if (v.env.stage == AdsrEnvelope::Stage::Idle) continue;
        const float f0 = glideFrequency(*this, v);
        // Partials from n on get no step, so their phases stay where they are.
        float step[kMaxPartials] = {};
        bool audible[kMaxPartials];
        for (int k = 0; k < n; ++k) {
            const float fk = partialRatio[k] * f0;
            audible[k] = fk < nyquistGuard;
            step[k] = fk / sampleRate;
            // Silent from the first sample of the call, not only from the next control update.
            if (!audible[k]) v.partialGain[k] = 0.0f;
        }

        for (int i = 0; i < frames; ++i) {
            const float e = v.env.process();
            if (v.env.stage == AdsrEnvelope::Stage::Idle) {
                endVoice(*this, vi);
                break;
            }
            if (controlDue(v.controlCountdown)) {
                v.lfoPhase += lfoInc;
                if (v.lfoPhase >= 1.0f) v.lfoPhase -= 1.0f;
                for (int k = 0; k < n; ++k) {
                    const float offset = static_cast<float>(k) * params.spread / static_cast<float>(n);
                    const float swell = 1.0f + d * std::sin(kTwoPi * (v.lfoPhase + offset));
                    v.partialGain[k] = audible[k] ? std::max(0.0f, swell) * partialAmp[k] : 0.0f;
                }
            }
            // All eight partials four at a time (SSE4.1), then the sum in partial order.
            static_assert(kMaxPartials % 4 == 0);
            float term[kMaxPartials];
            for (int k = 0; k < kMaxPartials; k += 4) {
                // A step of a whole cycle or more (silenced partials) must still wrap.
                __m128 phase = _mm_add_ps(_mm_loadu_ps(v.partialPhase + k), _mm_loadu_ps(step + k));
                phase = _mm_sub_ps(phase, _mm_floor_ps(phase));
                _mm_storeu_ps(v.partialPhase + k, phase);
                _mm_storeu_ps(term + k, _mm_mul_ps(partialShape(phase), _mm_loadu_ps(v.partialGain + k)));
            }
            float sum = 0.0f;
            for (int k = 0; k < n; ++k) sum += term[k];
            out[i] += flushTiny(e * sum * v.velocityGain * 0.5f);
        }
    }
}

}  // namespace opengine
