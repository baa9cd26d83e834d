#pragma once
// Four-lane helpers for the effects' block loops. Each lane gives exactly
// what the scalar code gives for its value (the same operations in the same
// order), so a loop may use either.
#include <cstdint>

#include "opengine/delay_line.h"

#if defined(__SSE2__) && !defined(OPENGINE_FX_SCALAR)
#include <emmintrin.h>
#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif
#define OPENGINE_FX_SSE 1
#endif

namespace opengine::fx {

#if defined(OPENGINE_FX_SSE)

inline __m128 abs4(__m128 x) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), x); }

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

}  // namespace opengine::fx
