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

}  // namespace mpc::dsp
