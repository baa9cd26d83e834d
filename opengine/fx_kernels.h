#pragma once
// Four-lane forms of the shared helpers for the effects' block loops. Each
// lane gives exactly what the scalar helper gives for its value (the same
// operations in the same order), so a loop may use either.
#include <cstdint>

#include <cmath>

#include "mpc/dsp/dsp_helpers.h"
#include "mpc/dsp/svf.h"
#include "mpc/dsp/wavetable_sine.h"
#include "opengine/smoother.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define OPENGINE_FX_SSE 1
#endif

namespace opengine::fx {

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

// Whether a smoother's step leaves its value as it is, now and so on every
// later step until its target changes: settled, or stuck short of its target
// where the step rounds away to nothing.
inline bool holds(const Smoother& s) {
    if (s.value == s.target) return true;
    const float next = s.value + (s.target - s.value) * s.coef;
    return next == s.value && !(std::fabs(s.target - next) < 0.000001f);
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
        const __m128 two = _mm_set1_ps(2.0f), tiny = _mm_set1_ps(1e-18f);
        __m128 ic1 = _mm_setr_ps(l.ic1eq, r.ic1eq, 0.0f, 0.0f), ic2 = _mm_setr_ps(l.ic2eq, r.ic2eq, 0.0f, 0.0f);
        for (int j = 0; j < n; ++j) {
            const __m128 x = _mm_add_ps(_mm_unpacklo_ps(_mm_load_ss(xl + j), _mm_load_ss(xr + j)), tiny);
            const __m128 diff = _mm_sub_ps(x, ic2);
            const __m128 band = _mm_add_ps(_mm_mul_ps(a1, ic1), _mm_mul_ps(a2, diff));
            const __m128 low = _mm_add_ps(_mm_add_ps(ic2, _mm_mul_ps(a2, ic1)), _mm_mul_ps(a3, diff));
            ic1 = _mm_sub_ps(_mm_mul_ps(two, band), ic1);
            ic2 = _mm_sub_ps(_mm_mul_ps(two, low), ic2);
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
