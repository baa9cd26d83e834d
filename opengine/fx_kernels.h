#pragma once
// Four-lane forms of the shared helpers for the effects' block loops. Each
// lane gives exactly what the scalar helper gives for its value (the same
// operations in the same order), so a loop may use either.
#include <cstdint>

#include <cmath>
#include <cstring>

#include "mpc/dsp/dsp_helpers.h"
#include "mpc/dsp/svf.h"
#include "mpc/dsp/wavetable_sine.h"
#include "opengine/delay_line.h"
#include "opengine/smoother.h"

#if defined(__SSE2__) && !defined(OPENGINE_FX_SCALAR)
#include <emmintrin.h>
#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif
#define OPENGINE_FX_SSE 1
#endif

namespace opengine::fx {

// sineRun, sineRunPair, setupPair and svfPair repeat the steps of
// WavetableSine::process and SVF::setup/process on their members: a change
// to either class's members must be looked at here too.
static_assert(sizeof(mpc::dsp::SVF) == 10 * sizeof(float), "SVF changed: see setupPair and svfPair");
static_assert(sizeof(mpc::dsp::WavetableSine) == 4 * sizeof(float) + sizeof(const float*),
              "WavetableSine changed: see sineRun and sineRunPair");

#if defined(OPENGINE_FX_SSE)

// mask ? a : b, lane by lane (mask lanes all ones or all zeros).
inline __m128 select(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

inline __m128 abs4(__m128 x) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), x); }

// mpc::dsp::fastTanh in each lane.
inline __m128 fastTanh4(__m128 x) {
    const __m128 s = _mm_mul_ps(x, x);
    const __m128 num = _mm_add_ps(
        _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(s, _mm_set1_ps(378.0f)), s), _mm_set1_ps(17325.0f)), s),
        _mm_set1_ps(135135.0f));
    const __m128 den = _mm_add_ps(
        _mm_mul_ps(
            _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(28.0f), s), _mm_set1_ps(3150.0f)), s),
                       _mm_set1_ps(62370.0f)),
            s),
        _mm_set1_ps(135135.0f));
    const __m128 y = _mm_div_ps(_mm_mul_ps(x, num), den);
    const __m128 low = _mm_cmplt_ps(x, _mm_set1_ps(-4.97f));
    const __m128 high = _mm_cmpgt_ps(x, _mm_set1_ps(4.97f));
    return select(high, _mm_set1_ps(1.0f), select(low, _mm_set1_ps(-1.0f), y));
}

// mpc::dsp::flushTiny in each lane.
inline __m128 flushTiny4(__m128 x) {
    return _mm_andnot_ps(_mm_cmplt_ps(abs4(x), _mm_set1_ps(1e-15f)), x);
}

#endif

// Whether every one of the n values is at least `least` (false for a NaN).
inline bool allAtLeast(const float* values, int n, float least) {
    int i = 0;
#if defined(OPENGINE_FX_SSE)
    const __m128 bound = _mm_set1_ps(least);
    __m128 ok = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (; i + 4 <= n; i += 4) ok = _mm_and_ps(ok, _mm_cmpge_ps(_mm_loadu_ps(values + i), bound));
    if (_mm_movemask_ps(ok) != 0xF) return false;
#endif
    for (; i < n; ++i)
        if (!(values[i] >= least)) return false;
    return true;
}

// out[j] = line.read(w + j, d[j]) for n frames.
inline void readTaps(const DelayLine& line, uint32_t w, const float* d, float* out, int n) {
    int j = 0;
#if defined(OPENGINE_FX_SSE)
    const float* data = line.data.data();
    const __m128i mask = _mm_set1_epi32(static_cast<int32_t>(line.mask));
    const __m128i one = _mm_set1_epi32(1), four = _mm_set1_epi32(4);
    const __m128 zero = _mm_setzero_ps(), limit = _mm_set1_ps(2147483648.0f);
    __m128i pos = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(w)), _mm_setr_epi32(0, 1, 2, 3));
    for (; j + 4 <= n; j += 4, pos = _mm_add_epi32(pos, four)) {
        const __m128 delay = _mm_loadu_ps(d + j);
        // Where the whole part fits an int32, it converts as the scalar read's does.
        if (_mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(delay, zero), _mm_cmplt_ps(delay, limit))) != 0xF) {
            for (int k = j; k < j + 4; ++k) out[k] = line.read(w + static_cast<uint32_t>(k), d[k]);
            continue;
        }
        const __m128i whole = _mm_cvttps_epi32(delay);
        const __m128 frac = _mm_sub_ps(delay, _mm_cvtepi32_ps(whole));
        const __m128i at = _mm_sub_epi32(pos, whole);
        alignas(16) int32_t ia[4], ib[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(ia), _mm_and_si128(at, mask));
        _mm_store_si128(reinterpret_cast<__m128i*>(ib), _mm_and_si128(_mm_sub_epi32(at, one), mask));
        const __m128 a = _mm_setr_ps(data[ia[0]], data[ia[1]], data[ia[2]], data[ia[3]]);
        const __m128 b = _mm_setr_ps(data[ib[0]], data[ib[1]], data[ib[2]], data[ib[3]]);
        _mm_storeu_ps(out + j, _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), frac)));
    }
#endif
    for (; j < n; ++j) out[j] = line.read(w + static_cast<uint32_t>(j), d[j]);
}

// n reads of WavetableSine::process(0.0f), into out.
inline void sineRun(mpc::dsp::WavetableSine& osc, float* out, int n) {
    const float* tab = mpc::dsp::WavetableSine::table();
    float phase = osc.phase;
    const float inc = osc.inc;
    for (int j = 0; j < n; ++j) {
        float x = phase + 0.0f;
        x -= std::floor(x);
        if (!(x >= 0.0f)) x = 0.0f;
        const float y = x * static_cast<float>(mpc::dsp::WavetableSine::kTableSize);
        const int i = static_cast<int>(y);
        out[j] = tab[i] + (tab[i + 1] - tab[i]) * (y - static_cast<float>(i));
        phase += inc;
        phase -= std::trunc(phase);
        if (phase < 0.0f) phase += 1.0f;
    }
    osc.phase = phase;
}

// l.setup(cutoff, resonance) and r.setup(cutoff, resonance); the second
// takes the first's coefficients when its setup would give the same.
inline void setupPair(mpc::dsp::SVF& l, mpc::dsp::SVF& r, float cutoff, float resonance) {
    l.setup(cutoff, resonance);
    if (r.sampleRate == l.sampleRate && r.maxCutoff == l.maxCutoff) {
        r.g = l.g;
        r.k = l.k;
        r.a1 = l.a1;
        r.a2 = l.a2;
        r.a3 = l.a3;
    } else {
        r.setup(cutoff, resonance);
    }
}

#if defined(OPENGINE_FX_SSE) && defined(__SSE4_1__)
// Two neighbouring table points in the low lanes; the table gives no 8-byte alignment.
inline __m128 loadPoints(const float* p) {
    uint64_t bits;
    std::memcpy(&bits, p, sizeof bits);
    return _mm_castsi128_ps(_mm_cvtsi64_si128(static_cast<long long>(bits)));
}
#endif

// sineRun for two oscillators at once.
inline void sineRunPair(mpc::dsp::WavetableSine& oscA, mpc::dsp::WavetableSine& oscB, float* outA, float* outB,
                        int n) {
#if defined(OPENGINE_FX_SSE) && defined(__SSE4_1__)
    const float* tab = mpc::dsp::WavetableSine::table();
    __m128 phase = _mm_setr_ps(oscA.phase, oscB.phase, 0.0f, 0.0f);
    const __m128 inc = _mm_setr_ps(oscA.inc, oscB.inc, 0.0f, 0.0f);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 size = _mm_set1_ps(static_cast<float>(mpc::dsp::WavetableSine::kTableSize));
    for (int j = 0; j < n; ++j) {
        __m128 x = _mm_add_ps(phase, zero);
        x = _mm_sub_ps(x, _mm_floor_ps(x));
        x = _mm_and_ps(_mm_cmpge_ps(x, zero), x);  // a non-finite phase must not become an index
        const __m128 y = _mm_mul_ps(x, size);
        const __m128i i = _mm_cvttps_epi32(y);
        const __m128 frac = _mm_sub_ps(y, _mm_cvtepi32_ps(i));
        // Each lane's two neighbouring points, side by side.
        const __m128 both =
            _mm_movelh_ps(loadPoints(tab + _mm_cvtsi128_si32(i)), loadPoints(tab + _mm_extract_epi32(i, 1)));
        const __m128 a = _mm_shuffle_ps(both, both, _MM_SHUFFLE(2, 2, 2, 0));
        const __m128 b = _mm_shuffle_ps(both, both, _MM_SHUFFLE(3, 3, 3, 1));
        const __m128 out = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), frac));
        _mm_store_ss(outA + j, out);
        _mm_store_ss(outB + j, _mm_shuffle_ps(out, out, 1));
        phase = _mm_add_ps(phase, inc);
        phase = _mm_sub_ps(phase, _mm_round_ps(phase, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
        phase = select(_mm_cmplt_ps(phase, zero), _mm_add_ps(phase, one), phase);
    }
    alignas(16) float p[4];
    _mm_store_ps(p, phase);
    oscA.phase = p[0];
    oscB.phase = p[1];
#else
    sineRun(oscA, outA, n);
    sineRun(oscB, outB, n);
#endif
}

// Whether two filters step alike, so that svfPair may run them side by side.
inline bool svfTwins(const mpc::dsp::SVF& l, const mpc::dsp::SVF& r) {
    return l.a1 == r.a1 && l.a2 == r.a2 && l.a3 == r.a3 && l.k == r.k && !(l.drive > 1.0f) && !(r.drive > 1.0f);
}

// For each frame: x = flushTiny(f.process(x + 1e-18f, mode)) on both channels,
// the two filters side by side when they are twins.
inline void svfPair(mpc::dsp::SVF& l, mpc::dsp::SVF& r, float* xl, float* xr, int n, mpc::dsp::SVF::Mode mode) {
#if defined(OPENGINE_FX_SSE)
    if (svfTwins(l, r)) {
        using Mode = mpc::dsp::SVF::Mode;
        const __m128 a1 = _mm_set1_ps(l.a1), a2 = _mm_set1_ps(l.a2), a3 = _mm_set1_ps(l.a3), k = _mm_set1_ps(l.k);
        const __m128 tiny = _mm_set1_ps(1e-18f);
        __m128 ic1 = _mm_setr_ps(l.ic1eq, r.ic1eq, 0.0f, 0.0f), ic2 = _mm_setr_ps(l.ic2eq, r.ic2eq, 0.0f, 0.0f);
        for (int j = 0; j < n; ++j) {
            const __m128 x = _mm_add_ps(_mm_unpacklo_ps(_mm_load_ss(xl + j), _mm_load_ss(xr + j)), tiny);
            __m128 band;
            const __m128 low = mpc::dsp::svfStep4(x, ic1, ic2, a1, a2, a3, band);
            __m128 y;
            if (mode == Mode::BandPass) {
                y = band;
            } else if (mode == Mode::HighPass) {
                y = _mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(k, band)), low);
            } else if (mode == Mode::Notch || mode == Mode::Peak) {
                const __m128 high = _mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(k, band)), low);
                y = mode == Mode::Notch ? _mm_add_ps(low, high) : _mm_sub_ps(low, high);
            } else {
                y = low;
            }
            y = flushTiny4(y);
            _mm_store_ss(xl + j, y);
            _mm_store_ss(xr + j, _mm_shuffle_ps(y, y, 1));
        }
        alignas(16) float a[4], b[4];
        _mm_store_ps(a, ic1);
        _mm_store_ps(b, ic2);
        l.ic1eq = a[0];
        r.ic1eq = a[1];
        l.ic2eq = b[0];
        r.ic2eq = b[1];
        return;
    }
#endif
    for (int j = 0; j < n; ++j) xl[j] = mpc::dsp::flushTiny(l.process(xl[j] + 1e-18f, mode));
    for (int j = 0; j < n; ++j) xr[j] = mpc::dsp::flushTiny(r.process(xr[j] + 1e-18f, mode));
}

}  // namespace opengine::fx
