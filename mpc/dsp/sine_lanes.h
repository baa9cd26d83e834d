#pragma once
// WavetableSine's table read and phase advance for four oscillators at once, in
// SSE lanes, for callers that can show their read positions are finite
// (sinePair, below, checks for itself).
//
// Bit for bit what WavetableSine::process gives, lane by lane: the same float
// operations in the same order (SSE lane arithmetic is the scalar IEEE
// arithmetic), without the checks that only matter for non-finite input:
//   - process() replaces a non-finite offset by 0, and maps a non-finite read
//     position to 0; for a finite phase + offset neither does anything
//     (x - floor(x) of a finite x lies in [0, 1]);
//   - the interpolation reads value and slope from a table of pairs where
//     slope[i] = table[i + 1] - table[i], the subtraction process() does.
// A finite phase stays finite under advance() while the increment is finite.
#include "mpc/dsp/wavetable_sine.h"

#if defined(__SSE4_1__)
#include <smmintrin.h>

#include <cstdint>
#endif

namespace mpc::dsp {

// The shared table as kTableSize + 1 pairs (table[i], table[i + 1] - table[i]),
// so that one 8-byte load gives both. Filled by the first call, safely from any
// thread; call it once before audio runs.
inline const float* sinePairTable() {
    constexpr int n = WavetableSine::kTableSize + 1;
    struct Pairs {
        alignas(64) float v[2 * n];
    };
    static const Pairs pairs = [] {
        Pairs p{};
        const float* t = WavetableSine::table();
        for (int i = 0; i < n; ++i) {
            p.v[2 * i] = t[i];
            p.v[2 * i + 1] = t[i + 1] - t[i];
        }
        return p;
    }();
    return pairs.v;
}

#if defined(__SSE4_1__)
namespace sinelanes {

// The table read of WavetableSine::process at read position x (phase plus
// offset, in cycles), for four finite x. `pairs` is sinePairTable().
inline __m128 read(__m128 x, const float* pairs) {
    x = _mm_sub_ps(x, _mm_round_ps(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    const __m128 y = _mm_mul_ps(x, _mm_set1_ps(static_cast<float>(WavetableSine::kTableSize)));
    const __m128i i = _mm_cvttps_epi32(y);  // 0..kTableSize
    const __m128 frac = _mm_sub_ps(y, _mm_cvtepi32_ps(i));
    const uint64_t i01 = static_cast<uint64_t>(_mm_cvtsi128_si64(i));
    const uint64_t i23 = static_cast<uint64_t>(_mm_extract_epi64(i, 1));
    const __m64* pair = reinterpret_cast<const __m64*>(pairs);
    const __m128 p01 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair + static_cast<uint32_t>(i01)),
                                    pair + (i01 >> 32));
    const __m128 p23 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair + static_cast<uint32_t>(i23)),
                                    pair + (i23 >> 32));
    const __m128 value = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 slope = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm_add_ps(value, _mm_mul_ps(slope, frac));
}

// The phase advance of WavetableSine::process.
inline __m128 advance(__m128 phase, __m128 inc) {
    phase = _mm_add_ps(phase, inc);
    phase = _mm_sub_ps(phase, _mm_round_ps(phase, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
    const __m128 wrapped = _mm_add_ps(phase, _mm_set1_ps(1.0f));
    return _mm_blendv_ps(phase, wrapped, _mm_cmplt_ps(phase, _mm_setzero_ps()));
}

}  // namespace sinelanes
#endif

// n reads of a.process(0.0f) into outA and of b.process(0.0f) into outB, the
// two side by side while their phases and increments are finite.
inline void sinePair(WavetableSine& a, WavetableSine& b, float* outA, float* outB, int n) {
#if defined(__SSE4_1__)
    if (std::isfinite(a.phase) && std::isfinite(a.inc) && std::isfinite(b.phase) && std::isfinite(b.inc)) {
        const float* pairs = sinePairTable();
        __m128 phase = _mm_setr_ps(a.phase, b.phase, 0.0f, 0.0f);
        const __m128 inc = _mm_setr_ps(a.inc, b.inc, 0.0f, 0.0f);
        for (int j = 0; j < n; ++j) {
            const __m128 out = sinelanes::read(_mm_add_ps(phase, _mm_setzero_ps()), pairs);
            _mm_store_ss(outA + j, out);
            _mm_store_ss(outB + j, _mm_shuffle_ps(out, out, 1));
            phase = sinelanes::advance(phase, inc);
        }
        a.phase = _mm_cvtss_f32(phase);
        b.phase = _mm_cvtss_f32(_mm_shuffle_ps(phase, phase, 1));
        return;
    }
#endif
    for (int j = 0; j < n; ++j) outA[j] = a.process(0.0f);
    for (int j = 0; j < n; ++j) outB[j] = b.process(0.0f);
}

}  // namespace mpc::dsp
