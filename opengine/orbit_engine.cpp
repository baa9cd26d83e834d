/*
 * Mixes up to eight additive voices into the caller's buffer, with each voice's partials held in
 * two vectors of four. MIDI events go to the shared dispatcher, whose hooks noteOn and
 * releaseVoice change the voice state that render reads. setParams works out partial levels,
 * frequency ratios and the LFO step in advance, so render mostly multiplies and adds. The LFO step
 * depends on sampleRate but is derived only in setParams, so setParams has to follow prepare.
 */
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
    // The phase must lie in 0..1, since only one cycle is folded. At 0.75, w is -0.25 and t is 8 x
    // -0.25 x 0.25 = -0.5, which gives -0.44375, the mirror image of the peak.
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
    // Adding 0.5 and truncating rounds to the nearest count: 6.4 becomes 6.9 and then 6, while 7.6
    // becomes 8.1 and is clamped to 8, the array size.
    partialCount = static_cast<int32_t>(std::clamp(p.partials + 0.5f, 1.0f, 8.0f));
    // Brightness 0: levels fall as 1/k^2; brightness 1: as 1/k^0.4.
    const float exponent = p.brightness < 0.0f ? -2.0f : -(2.0f - 1.6f * std::min(p.brightness, 1.0f));
    float sum = 0.0f;
    for (int k = 1; k <= partialCount; ++k) {
        const float kf = static_cast<float>(k);
        partialAmp[k - 1] = std::pow(kf, exponent);
        // At stretch 1, partial 8 moves to 8 x sqrt(1 + 0.012 x 64), about 10.64 times the pitch.
        // Partial 1 rises too, by about 0.6 percent.
        partialRatio[k - 1] = kf * std::sqrt(1.0f + p.stretch * 0.012f * (kf * kf));
        sum += partialAmp[k - 1];
    }
    // Partial 1 has level 1, so the sum cannot be zero. Two partials at brightness 0 start as 1
    // and 0.25 and end as 0.8 and 0.2.
    for (int k = 0; k < partialCount; ++k) partialAmp[k] /= sum;
    lfoInc = std::clamp(p.rateHz, 0.02f, 10.0f) * mpc::dsp::kControlInterval / sampleRate;
}

void OrbitEngine::handleMidi(const mpc::MidiEvent& event) { dispatchMidi(*this, event); }

void OrbitEngine::releaseAll() { releaseAllVoices(*this); }

void OrbitEngine::releaseVoice(int i) { voices[i].env.noteOff(); }

void OrbitEngine::noteOn(int note, int velocity) {
    Voice& v = voices[startNote(*this, note, velocity, params.velSens)];
    // A voice taken while still sounding keeps its envelope value, phases and gains, so its
    // waveform runs on into the new note. Only an idle voice starts from zero.
    if (v.env.stage == AdsrEnvelope::Stage::Idle) {
        v.env.value = 0.0f;
        clearPartials(v);
    }
    v.env.noteOn();
    v.controlCountdown = 0;
}

void OrbitEngine::render(float* out, int frames) {
    if (frames < 1) return;
    // Glide advances once per call and each voice's pitch is then fixed for the call, so longer
    // calls give coarser pitch steps.
    updateGlide(*this, frames);
    const float d = std::clamp(params.depth, 0.0f, 1.0f);
    const int n = partialCount;
    const float nyquistGuard = 0.45f * sampleRate;

    // Where each partial's LFO sits in the cycle.
    float offset[kMaxPartials];
    // Spread 0.6 with six partials gives offsets 0, 0.1 and so on up to 0.5. Adding lfoPhase may
    // pass 1, which needs no wrap because the sine repeats.
    for (int k = 0; k < n; ++k) offset[k] = static_cast<float>(k) * params.spread / static_cast<float>(n);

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

        static_assert(kMaxPartials == 8, "two vectors of partials");
        const __m128 stepA = _mm_loadu_ps(step), stepB = _mm_loadu_ps(step + 4);
        const float gain = v.velocityGain;
        for (int start = 0; start < frames; start += kRenderChunk) {
            const int count = std::min(kRenderChunk, frames - start);
            float level[kRenderChunk];
            const int live = envelopeLevels(v.env, level, count);
            // Each sample's eight terms, partial by partial.
            alignas(16) float term[kRenderChunk][kMaxPartials];
            __m128 phaseA = _mm_loadu_ps(v.partialPhase), phaseB = _mm_loadu_ps(v.partialPhase + 4);
            for (int i = 0; i < live;) {
                bool due;
                // Gains change only at a control update, so each run between updates can keep them
                // in registers. The countdown lives in the voice and so carries over chunks and
                // calls.
                const int len = controlRun(v.controlCountdown, live - i, due);
                if (due) {
                    v.lfoPhase += lfoInc;
                    if (v.lfoPhase >= 1.0f) v.lfoPhase -= 1.0f;
                    for (int k = 0; k < n; ++k) {
                        // At full depth the swell runs from 0 to 2, so a partial can reach twice
                        // its partialAmp.
                        const float swell = 1.0f + d * std::sin(kTwoPi * (v.lfoPhase + offset[k]));
                        v.partialGain[k] = audible[k] ? std::max(0.0f, swell) * partialAmp[k] : 0.0f;
                    }
                }
                const __m128 gainA = _mm_loadu_ps(v.partialGain), gainB = _mm_loadu_ps(v.partialGain + 4);
                for (const int end = i + len; i < end; ++i) {
                    // A step of a whole cycle or more (silenced partials) must still wrap.
                    phaseA = _mm_add_ps(phaseA, stepA);
                    phaseA = _mm_sub_ps(phaseA, _mm_floor_ps(phaseA));
                    phaseB = _mm_add_ps(phaseB, stepB);
                    phaseB = _mm_sub_ps(phaseB, _mm_floor_ps(phaseB));
                    _mm_store_ps(term[i], _mm_mul_ps(partialShape(phaseA), gainA));
                    _mm_store_ps(term[i] + 4, _mm_mul_ps(partialShape(phaseB), gainB));
                }
            }
            _mm_storeu_ps(v.partialPhase, phaseA);
            _mm_storeu_ps(v.partialPhase + 4, phaseB);

            // The sum in partial order, four samples at a time.
            float* o = out + start;
            const __m128 g = _mm_set1_ps(gain), half = _mm_set1_ps(0.5f), tiny = _mm_set1_ps(1e-15f);
            const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
            int i = 0;
            for (; i + 4 <= live; i += 4) {
                __m128 col[kMaxPartials];
                col[0] = _mm_load_ps(term[i]), col[1] = _mm_load_ps(term[i + 1]);
                col[2] = _mm_load_ps(term[i + 2]), col[3] = _mm_load_ps(term[i + 3]);
                // Each row holds four partials of one sample. After the transpose, col[k] holds
                // partial k of four consecutive samples, and adding the columns by rising k
                // follows the same order as the scalar loop below.
                _MM_TRANSPOSE4_PS(col[0], col[1], col[2], col[3]);
                col[4] = _mm_load_ps(term[i] + 4), col[5] = _mm_load_ps(term[i + 1] + 4);
                col[6] = _mm_load_ps(term[i + 2] + 4), col[7] = _mm_load_ps(term[i + 3] + 4);
                _MM_TRANSPOSE4_PS(col[4], col[5], col[6], col[7]);
                __m128 sum = _mm_setzero_ps();
                for (int k = 0; k < n; ++k) sum = _mm_add_ps(sum, col[k]);
                // flushTiny(e x sum x velocityGain x 0.5)
                const __m128 y = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(level + i), sum), g), half);
                const __m128 kept = _mm_andnot_ps(_mm_cmplt_ps(_mm_and_ps(y, magnitude), tiny), y);
                _mm_storeu_ps(o + i, _mm_add_ps(_mm_loadu_ps(o + i), kept));
            }
            // Takes the last one to three samples: 50 live samples make twelve groups of four and
            // leave two.
            for (; i < live; ++i) {
                float sum = 0.0f;
                for (int k = 0; k < n; ++k) sum += term[i][k];
                o[i] += flushTiny(level[i] * sum * gain * 0.5f);
            }
            // Fewer live samples than requested means the envelope ended inside this chunk. The
            // voice adds nothing to the rest of the buffer.
            if (live < count) {
                endVoice(*this, vi);
                break;
            }
        }
    }
}

}  // namespace opengine
