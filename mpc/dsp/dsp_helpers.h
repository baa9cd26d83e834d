#pragma once
// Small helpers shared by every engine and effect, in exactly one form.
#include <cmath>
#include <cstdint>
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mpc::dsp {

// Costly values (filter coefficients, LFO positions) are refreshed this often.
inline constexpr int kControlInterval = 16;

// [7/6] Padé approximant of tanh, clipped at +-4.97 where it meets +-1.
// Written with selects rather than early returns, so that loops vectorise.
inline float fastTanh(float x) {
    const float s = x * x;
    const float y = x * (((s + 378.0f) * s + 17325.0f) * s + 135135.0f) /
                    (((28.0f * s + 3150.0f) * s + 62370.0f) * s + 135135.0f);
    return x > 4.97f ? 1.0f : (x < -4.97f ? -1.0f : y);
}

// Noise: each read-out is taken right after an advance.
namespace xorshift32 {
inline uint32_t next(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}
// 0 <= u < 1
inline float uniform(uint32_t& state) {
    return static_cast<float>(next(state) >> 8) * (1.0f / 16777216.0f);
}
// -1 <= b < 1
inline float bipolar(uint32_t& state) {
    return static_cast<float>(next(state) >> 8) * (1.0f / 8388608.0f) - 1.0f;
}

#if defined(__SSE2__)
// Four generators side by side, one per lane, each the same sequence as next().
inline __m128i next(__m128i& state) {
    state = _mm_xor_si128(state, _mm_slli_epi32(state, 13));
    state = _mm_xor_si128(state, _mm_srli_epi32(state, 17));
    state = _mm_xor_si128(state, _mm_slli_epi32(state, 5));
    return state;
}
// uniform() of each lane.
inline __m128 uniform(__m128i& state) {
    return _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(next(state), 8)), _mm_set1_ps(1.0f / 16777216.0f));
}
// bipolar() of each lane.
inline __m128 bipolar(__m128i& state) {
    return _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(next(state), 8)), _mm_set1_ps(1.0f / 8388608.0f)),
                      _mm_set1_ps(1.0f));
}

// n bipolar() values of each of `count` generators, side by side: generator c
// advances *state[c] and writes out[c].
inline void bipolarLanes(uint32_t* const* state, float* const* out, int count, int n) {
    for (int c0 = 0; c0 < count; c0 += 4) {
        const int have = count - c0 < 4 ? count - c0 : 4;
        alignas(16) uint32_t lanes[4] = {1u, 1u, 1u, 1u};
        for (int l = 0; l < have; ++l) lanes[l] = *state[c0 + l];
        __m128i st = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
        float* const* o = out + c0;
        int i = 0;
        for (; i + 4 <= n; i += 4) {
            __m128 r0 = bipolar(st), r1 = bipolar(st), r2 = bipolar(st), r3 = bipolar(st);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);  // now one generator per vector
            _mm_storeu_ps(o[0] + i, r0);
            if (have > 1) _mm_storeu_ps(o[1] + i, r1);
            if (have > 2) _mm_storeu_ps(o[2] + i, r2);
            if (have > 3) _mm_storeu_ps(o[3] + i, r3);
        }
        for (; i < n; ++i) {
            alignas(16) float values[4];
            _mm_store_ps(values, bipolar(st));
            for (int l = 0; l < have; ++l) o[l][i] = values[l];
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), st);
        for (int l = 0; l < have; ++l) *state[c0 + l] = lanes[l];
    }
}
#else
inline void bipolarLanes(uint32_t* const* state, float* const* out, int count, int n) {
    for (int c = 0; c < count; ++c)
        for (int i = 0; i < n; ++i) out[c][i] = bipolar(*state[c]);
}
#endif
}  // namespace xorshift32

// Per-sample step of a one-pole smoother: y += (target - y) * coef.
inline float onePoleCoef(float seconds, float sampleRate) {
    const float n = seconds * sampleRate;
    if (!(n > 1.0f)) return 1.0f;
    return 1.0f - std::exp(-1.0f / n);
}

// Flush-to-zero and denormals-are-zero while the guard lives; the caller's
// mode comes back after.
class DenormalsOff {
public:
#if defined(__SSE__) || defined(__x86_64__)
    DenormalsOff() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
    ~DenormalsOff() { _mm_setcsr(saved_); }

private:
    unsigned saved_;
#endif
public:
    DenormalsOff(const DenormalsOff&) = delete;
    DenormalsOff& operator=(const DenormalsOff&) = delete;
};

// Denormal guard for feedback memories and voice outputs.
inline float flushTiny(float x) {
    return std::fabs(x) < 1e-15f ? 0.0f : x;
}

#if defined(__SSE2__)
// mask ? a : b, lane by lane (mask lanes all ones or all zeros).
inline __m128 blend(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// fastTanh in each lane.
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
    return blend(high, _mm_set1_ps(1.0f), blend(low, _mm_set1_ps(-1.0f), y));
}

// flushTiny in each lane.
inline __m128 flushTiny4(__m128 x) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    return _mm_andnot_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(1e-15f)), x);
}
#endif

}  // namespace mpc::dsp
