#include "opengine/fm_engine.h"

#include <algorithm>
#include <cmath>

#include "mpc/dsp/dsp_helpers.h"
#include "mpc/dsp/sine_lanes.h"
#include "opengine/engine_common.h"

namespace opengine {

namespace {
constexpr float kTwoPi = 6.2831855f;
constexpr float kEndLevel = 0.0001f;
}  // namespace

FmEngine::FmEngine() {
    mpc::dsp::WavetableSine::table();
    mpc::dsp::sinePairTable();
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

namespace {

// Sample by sample across the sounding voices, each sample's voices in index
// order: the reference for the lanes below, and the path for state or
// settings the lanes do not take. `live` lists the sounding voices in index
// order; voices that end are taken out of it.
void renderBySample(FmEngine& e, float* out, int frames, int* live, int& count) {
    using Voice = FmEngine::Voice;
    for (int s = 0; s < frames && count > 0; ++s) {
        for (int k = 0; k < count;) {
            const int i = live[k];
            Voice& v = e.voices[i];
            if (v.stage == FmEngine::Attack) {
                v.env += e.attackInc;
                if (v.env >= 1.0f) {
                    v.env = 1.0f;
                    v.stage = FmEngine::Decay;
                }
            } else {
                v.env -= (v.stage == FmEngine::Decay ? e.decayCoef : e.releaseCoef) * v.env;
                if (v.env < kEndLevel) {
                    v.stage = FmEngine::Idle;
                    v.env = 0.0f;
                    endVoice(e, i);
                    std::copy(live + k + 1, live + count, live + k);
                    --count;
                    continue;
                }
            }
            const float mod = v.modulator.process(e.feedbackAmount * v.modOut);
            v.modOut = mod;
            const float car = v.carrier.process(e.modIndex * v.env * mod);
            out[s] += mpc::dsp::flushTiny(car * v.env * v.velocityGain * 0.25f);
            ++k;
        }
    }
}

#if defined(__SSE4_1__)

// The same arithmetic with the sounding voices side by side in SSE lanes (lane
// k is live[k]), four or eight at a time, a chunk of samples per call with the
// voices' state in registers. Each voice's contribution goes to a scratch
// buffer and is added to out[s] afterwards in lane order, which is index
// order: every sum is the one the sample-by-sample loop makes. Voices that end
// inside a chunk add nothing from their last sample on.
//
// The lanes read the sine without WavetableSine::process's guards, which only
// act on a non-finite offset or read position. renderLanes checks first that
// every phase and increment is finite, every feedback memory below 2 in size,
// every envelope level in [0, 1], the decay and release coefficients in
// [0, 1], and the depth, feedback and attack step at most 1e30 in size. Then:
//   - the envelope stays in [0, 1]: env - c * env with c in [0, 1] lies in
//     [0, env]; the attack adds a step >= 0 and clamps at 1;
//   - a sine output is a blend of two neighbouring table values in [-1, 1],
//     below 2 in size, so feedback * modOut and (depth * env) * mod are finite;
//   - a phase stays in [0, 1] under a finite increment (add, minus its
//     integer part, plus 1 if negative), so phase + offset is finite.
constexpr int kChunk = 64;

struct Lanes {
    int count = 0;  // sounding voices, lanes 0..count-1
    alignas(16) float modPhase[8], carPhase[8], modInc[8], carInc[8];
    alignas(16) float env[8], modOut[8], coef[8], gain[8];
    alignas(16) int32_t attack[8];  // all ones in attack
    int endAt[8];                   // the sample the voice ended at, or kChunk
    // At the end: the phases and feedback memory the voice stopped with.
    float endModPhase[8], endCarPhase[8], endModOut[8];
};

struct LaneSettings {
    float feedback, depth, attackInc;
    const float* pairs;
};

inline __m128 load(const float* p) { return _mm_load_ps(p); }
inline __m128 loadMask(const int32_t* p) { return _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(p))); }

// Runs n <= kChunk samples of G groups of four lanes, writing sample s's lane
// contributions to buf[s * 4 * G ...].
template <int G, bool kFeedback, bool kAttack>
void runLanes(Lanes& L, const LaneSettings& set, int n, float* buf) {
    using namespace mpc::dsp;
    __m128 pm[G], pc[G], im[G], ic[G], env[G], mo[G], coef[G], gain[G], atk[G];
    for (int g = 0; g < G; ++g) {
        pm[g] = load(L.modPhase + 4 * g);
        pc[g] = load(L.carPhase + 4 * g);
        im[g] = load(L.modInc + 4 * g);
        ic[g] = load(L.carInc + 4 * g);
        env[g] = load(L.env + 4 * g);
        mo[g] = load(L.modOut + 4 * g);
        coef[g] = load(L.coef + 4 * g);
        gain[g] = load(L.gain + 4 * g);
        atk[g] = loadMask(L.attack + 4 * g);
    }
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    const __m128 endLevel = _mm_set1_ps(kEndLevel), tiny = _mm_set1_ps(1e-15f);
    const __m128 quarter = _mm_set1_ps(0.25f);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 feedback = _mm_set1_ps(set.feedback), depth = _mm_set1_ps(set.depth);
    const __m128 attackInc = _mm_set1_ps(set.attackInc);
    const float* pairs = set.pairs;

    for (int s = 0; s < n; ++s) {
        __m128 ended[G];
        for (int g = 0; g < G; ++g) {
            const __m128 decayed = _mm_sub_ps(env[g], _mm_mul_ps(coef[g], env[g]));
            if constexpr (kAttack) {
                __m128 risen = _mm_add_ps(env[g], attackInc);
                const __m128 top = _mm_cmpge_ps(risen, one);
                risen = _mm_blendv_ps(risen, one, top);
                ended[g] = _mm_andnot_ps(atk[g], _mm_cmplt_ps(decayed, endLevel));
                env[g] = _mm_blendv_ps(decayed, risen, atk[g]);
                atk[g] = _mm_andnot_ps(top, atk[g]);
            } else {
                ended[g] = _mm_cmplt_ps(decayed, endLevel);
                env[g] = decayed;
            }
        }
        int endedBits = _mm_movemask_ps(ended[0]);
        if constexpr (G == 2) endedBits |= _mm_movemask_ps(ended[1]) << 4;
        if (__builtin_expect(endedBits != 0, 0)) {
            // The voice stops before this sample's reads; its lane carries on
            // unheard, at a level that cannot end again.
            alignas(16) float m[4 * G], c[4 * G], o[4 * G];
            for (int g = 0; g < G; ++g) {
                _mm_store_ps(m + 4 * g, pm[g]);
                _mm_store_ps(c + 4 * g, pc[g]);
                _mm_store_ps(o + 4 * g, mo[g]);
                env[g] = _mm_blendv_ps(env[g], one, ended[g]);
                coef[g] = _mm_blendv_ps(coef[g], zero, ended[g]);
            }
            for (int k = 0; k < 4 * G; ++k) {
                if (!(endedBits >> k & 1)) continue;
                L.endAt[k] = s;
                L.endModPhase[k] = m[k];
                L.endCarPhase[k] = c[k];
                L.endModOut[k] = o[k];
            }
        }
        for (int g = 0; g < G; ++g) {
            const __m128 at = kFeedback ? _mm_add_ps(pm[g], _mm_mul_ps(feedback, mo[g])) : pm[g];
            const __m128 mod = sinelanes::read(at, pairs);
            pm[g] = sinelanes::advance(pm[g], im[g]);
            mo[g] = mod;
            const __m128 offset = _mm_mul_ps(_mm_mul_ps(depth, env[g]), mod);
            const __m128 car = sinelanes::read(_mm_add_ps(pc[g], offset), pairs);
            pc[g] = sinelanes::advance(pc[g], ic[g]);
            const __m128 x = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(car, env[g]), gain[g]), quarter);
            // flushTiny: |x| < 1e-15 gives +0.
            _mm_store_ps(buf + s * 4 * G + 4 * g,
                         _mm_and_ps(x, _mm_cmpnlt_ps(_mm_and_ps(x, absMask), tiny)));
        }
    }
    for (int g = 0; g < G; ++g) {
        _mm_store_ps(L.modPhase + 4 * g, pm[g]);
        _mm_store_ps(L.carPhase + 4 * g, pc[g]);
        _mm_store_ps(L.env + 4 * g, env[g]);
        _mm_store_ps(L.modOut + 4 * g, mo[g]);
        _mm_store_si128(reinterpret_cast<__m128i*>(L.attack + 4 * g), _mm_castps_si128(atk[g]));
    }
}

using RunLanes = void (*)(Lanes&, const LaneSettings&, int, float*);
template <int G>
RunLanes pickRun(bool feedback, bool attack) {
    if (feedback) return attack ? runLanes<G, true, true> : runLanes<G, true, false>;
    return attack ? runLanes<G, false, true> : runLanes<G, false, false>;
}

// Adds the lanes' contributions to out, each sample's in lane order.
void addLanes(float* out, const float* buf, int n, const Lanes& L, int width, bool anyEnded) {
    const int count = L.count;
    int s = 0;
    if (!anyEnded) {
        for (; s + 4 <= n; s += 4) {
            __m128 acc = _mm_loadu_ps(out + s);
            for (int g = 0; 4 * g < count; ++g) {
                const float* b = buf + s * width + 4 * g;
                __m128 r0 = load(b), r1 = load(b + width), r2 = load(b + 2 * width),
                       r3 = load(b + 3 * width);
                _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                const int left = count - 4 * g;
                acc = _mm_add_ps(acc, r0);
                if (left > 1) acc = _mm_add_ps(acc, r1);
                if (left > 2) acc = _mm_add_ps(acc, r2);
                if (left > 3) acc = _mm_add_ps(acc, r3);
            }
            _mm_storeu_ps(out + s, acc);
        }
    }
    for (; s < n; ++s) {
        float acc = out[s];
        for (int k = 0; k < count; ++k)
            if (s < L.endAt[k]) acc += buf[s * width + k];
        out[s] = acc;
    }
}

// Renders through the lanes while the state allows it (see above); returns the
// frames done, the rest is for renderBySample.
int renderLanes(FmEngine& e, float* out, int frames, int* live, int& count) {
    constexpr float kMaxDepth = 1e30f;
    const bool settingsOk = std::fabs(e.feedbackAmount) <= kMaxDepth &&
                            std::fabs(e.modIndex) <= kMaxDepth && e.decayCoef >= 0.0f &&
                            e.decayCoef <= 1.0f && e.releaseCoef >= 0.0f && e.releaseCoef <= 1.0f &&
                            e.attackInc >= 0.0f && e.attackInc <= kMaxDepth;
    if (!settingsOk) return 0;
    const LaneSettings set{e.feedbackAmount, e.modIndex, e.attackInc, mpc::dsp::sinePairTable()};
    const bool feedback = e.feedbackAmount != 0.0f;
    int done = 0;
    while (done < frames && count > 0) {
        Lanes L;
        L.count = count;
        bool attack = false;
        for (int k = 0; k < 8; ++k) {
            L.endAt[k] = kChunk;
            if (k >= count) {
                // An unheard lane that never ends.
                L.modPhase[k] = L.carPhase[k] = L.modInc[k] = L.carInc[k] = 0.0f;
                L.env[k] = 1.0f;
                L.modOut[k] = L.coef[k] = L.gain[k] = 0.0f;
                L.attack[k] = 0;
                continue;
            }
            const FmEngine::Voice& v = e.voices[live[k]];
            const bool inRange = std::isfinite(v.modulator.phase) && std::isfinite(v.carrier.phase) &&
                                std::isfinite(v.modulator.inc) && std::isfinite(v.carrier.inc) &&
                                std::fabs(v.modOut) <= 2.0f && v.env >= 0.0f && v.env <= 1.0f;
            if (!inRange) return done;
            L.modPhase[k] = v.modulator.phase;
            L.carPhase[k] = v.carrier.phase;
            L.modInc[k] = v.modulator.inc;
            L.carInc[k] = v.carrier.inc;
            L.env[k] = v.env;
            L.modOut[k] = v.modOut;
            L.coef[k] = v.stage == FmEngine::Release ? e.releaseCoef : e.decayCoef;
            L.gain[k] = v.velocityGain;
            L.attack[k] = v.stage == FmEngine::Attack ? -1 : 0;
            attack = attack || v.stage == FmEngine::Attack;
        }
        const int n = std::min(kChunk, frames - done);
        const int width = count > 4 ? 8 : 4;
        alignas(16) float buf[kChunk * 8];
        (width == 8 ? pickRun<2>(feedback, attack) : pickRun<1>(feedback, attack))(L, set, n, buf);

        bool anyEnded = false;
        for (int k = 0; k < count; ++k) {
            FmEngine::Voice& v = e.voices[live[k]];
            if (L.endAt[k] < kChunk) {
                anyEnded = true;
                v.modulator.phase = L.endModPhase[k];
                v.carrier.phase = L.endCarPhase[k];
                v.modOut = L.endModOut[k];
                v.env = 0.0f;
                v.stage = FmEngine::Idle;
                endVoice(e, live[k]);
                continue;
            }
            v.modulator.phase = L.modPhase[k];
            v.carrier.phase = L.carPhase[k];
            v.modOut = L.modOut[k];
            v.env = L.env[k];
            if (v.stage == FmEngine::Attack && L.attack[k] == 0) v.stage = FmEngine::Decay;
        }
        addLanes(out + done, buf, n, L, width, anyEnded);
        if (anyEnded) {
            int kept = 0;
            for (int k = 0; k < count; ++k)
                if (L.endAt[k] == kChunk) live[kept++] = live[k];
            count = kept;
        }
        done += n;
    }
    return done;
}

#endif

}  // namespace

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
    if (count == 0) return;
    int done = 0;
#if defined(__SSE4_1__)
    done = renderLanes(*this, out, frames, live, count);
#endif
    renderBySample(*this, out + done, frames - done, live, count);
}

}  // namespace opengine
