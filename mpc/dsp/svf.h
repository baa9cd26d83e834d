#pragma once
// Trapezoidal state-variable filter with an optional tanh input drive.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "mpc/dsp/dsp_helpers.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

namespace mpc::dsp {

class SVF {
public:
    // Any other code gives the low-pass output.
    enum class Mode : int32_t { LowPass = 0, BandPass = 1, HighPass = 2, Notch = 3, Peak = 4 };

    float sampleRate = 44100.0f;
    float maxCutoff = 0.49f * 44100.0f;
    float g = 0.1f;  // tan(pi * cutoff / sampleRate)
    float k = 1.0f;  // damping: 2 is flattest, small values resonate
    float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;
    float ic1eq = 0.0f, ic2eq = 0.0f;
    float drive = 1.0f;  // 1 or less: no shaping

    // One sample through the filter; the memories advance whatever the mode.
    inline float process(float x, Mode mode);
    // n samples from in to out (which may be in): the same values and memories
    // as n calls of process(in[i], mode), with the memories kept in registers.
    inline void process(const float* in, float* out, int n, Mode mode);

    void setSampleRate(float sr) {
        sampleRate = sr;
        maxCutoff = 0.49f * sr;
    }
    // resonance 0..1; below 0 is the flattest response.
    void setup(float cutoffHz, float resonance) {
        const float f = cutoffHz < 5.0f ? 5.0f : std::min(cutoffHz, maxCutoff);
        g = std::tan(f * 3.1415927f / sampleRate);
        k = resonance < 0.0f ? 2.0f : 2.0f - 1.98f * std::min(resonance, 1.0f);
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    void reset() { ic1eq = ic2eq = 0.0f; }

private:
    template <Mode M, bool Shaped>
    inline void processBlock(const float* in, float* out, int n);
    template <Mode M>
    inline void processBlock(const float* in, float* out, int n) {
        if (drive > 1.0f)
            processBlock<M, true>(in, out, n);
        else
            processBlock<M, false>(in, out, n);
    }
};

inline float SVF::process(float x, Mode mode) {
    if (drive > 1.0f) {
        // Dividing by fastTanh(drive) keeps +-1 at +-1; it is 1 past the clip point.
        x = fastTanh(x * drive) / fastTanh(drive);
    }
    const float diff = x - ic2eq;
    const float band = a1 * ic1eq + a2 * diff;
    const float low = ic2eq + a2 * ic1eq + a3 * diff;
    ic1eq = 2.0f * band - ic1eq;
    ic2eq = 2.0f * low - ic2eq;
    const float high = x - k * band - low;
    switch (mode) {
    case Mode::BandPass: return band;
    case Mode::HighPass: return high;
    case Mode::Notch: return low + high;
    case Mode::Peak: return low - high;
    default: return low;
    }
}

template <SVF::Mode M, bool Shaped>
inline void SVF::processBlock(const float* in, float* out, int n) {
    const float c1 = a1, c2 = a2, c3 = a3, damping = k;
    const float dr = drive;
    const float norm = Shaped ? fastTanh(drive) : 1.0f;
    float s1 = ic1eq, s2 = ic2eq;
    for (int i = 0; i < n; ++i) {
        float x = in[i];
        if constexpr (Shaped) x = fastTanh(x * dr) / norm;
        const float diff = x - s2;
        const float band = c1 * s1 + c2 * diff;
        const float low = s2 + c2 * s1 + c3 * diff;
        s1 = 2.0f * band - s1;
        s2 = 2.0f * low - s2;
        if constexpr (M == Mode::LowPass) {
            out[i] = low;
        } else if constexpr (M == Mode::BandPass) {
            out[i] = band;
        } else {
            const float high = x - damping * band - low;
            if constexpr (M == Mode::HighPass) out[i] = high;
            else if constexpr (M == Mode::Notch) out[i] = low + high;
            else out[i] = low - high;
        }
    }
    ic1eq = s1;
    ic2eq = s2;
}

inline void SVF::process(const float* in, float* out, int n, Mode mode) {
    switch (mode) {
    case Mode::BandPass: processBlock<Mode::BandPass>(in, out, n); break;
    case Mode::HighPass: processBlock<Mode::HighPass>(in, out, n); break;
    case Mode::Notch: processBlock<Mode::Notch>(in, out, n); break;
    case Mode::Peak: processBlock<Mode::Peak>(in, out, n); break;
    default: processBlock<Mode::LowPass>(in, out, n); break;
    }
}

#if defined(__SSE2__)
// One sample of four filters side by side, operation for operation as in
// process(): updates the memories, gives the band output, returns the low one.
inline __m128 svfStep4(__m128 x, __m128& ic1, __m128& ic2, __m128 a1, __m128 a2, __m128 a3, __m128& band) {
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 diff = _mm_sub_ps(x, ic2);
    band = _mm_add_ps(_mm_mul_ps(a1, ic1), _mm_mul_ps(a2, diff));
    const __m128 low = _mm_add_ps(_mm_add_ps(ic2, _mm_mul_ps(a2, ic1)), _mm_mul_ps(a3, diff));
    ic1 = _mm_sub_ps(_mm_mul_ps(two, band), ic1);
    ic2 = _mm_sub_ps(_mm_mul_ps(two, low), ic2);
    return low;
}
#endif

// Up to eight low-pass SVFs (drive 1 or less) run side by side, one per SSE
// lane: the same values and memories as process(x, Mode::LowPass) on each,
// with their coefficients changing where the caller set them up.
//   SVFLanes lanes;
//   int l = lanes.add(filter, x, y);   // x read, y written (may be x)
//   filter.setup(...); lanes.change(l, at);  // from sample `at` on (at most kMaxChanges)
//   lanes.run(n);                      // n samples, at most kMaxFrames
class SVFLanes {
public:
    static constexpr int kLanes = 8;
    static constexpr int kMaxFrames = 64;
    static constexpr int kMaxChanges = 8;

    int count() const { return lanes_; }
    // The filter's memories and present coefficients; returns its lane.
    int add(SVF& f, const float* x, float* y) {
        const int l = lanes_++;
        filters_[l] = &f;
        x_[l] = x;
        y_[l] = y;
        changes_[l] = 0;
        change(l, 0);
        return l;
    }
    // From sample `at` on, lane l uses the coefficients its filter has now.
    void change(int l, int at) {
        const SVF& f = *filters_[l];
        int& c = changes_[l];
        if (c > 0 && at_[l][c - 1] == at) --c;  // a later set-up at the same sample wins
        if (c >= kMaxChanges) c = kMaxChanges - 1;  // beyond the contract: never out of bounds
        at_[l][c] = at;
        coef_[l][c][0] = f.a1;
        coef_[l][c][1] = f.a2;
        coef_[l][c][2] = f.a3;
        ++c;
    }
    inline void run(int n);

private:
    int lanes_ = 0;
    SVF* filters_[kLanes] = {};
    const float* x_[kLanes] = {};
    float* y_[kLanes] = {};
    int changes_[kLanes] = {};
    int at_[kLanes][kMaxChanges] = {};
    float coef_[kLanes][kMaxChanges][3] = {};
};

inline void SVFLanes::run(int n) {
    if (lanes_ == 0 || n <= 0) return;
#if defined(__SSE4_1__)
    const int vectors = lanes_ > 4 ? 2 : 1;
    const int width = vectors * 4;
    // Samples interleaved by lane: in[i * width + l]; missing lanes read 0.
    alignas(16) float in[kMaxFrames * kLanes];
    alignas(16) float outv[kMaxFrames * kLanes];
    static const float kZeros[kMaxFrames] = {};
    for (int g = 0; g < vectors; ++g) {
        const float* src[4];
        for (int j = 0; j < 4; ++j) src[j] = 4 * g + j < lanes_ ? x_[4 * g + j] : kZeros;
        int i = 0;
        for (; i + 4 <= n; i += 4) {
            __m128 r0 = _mm_loadu_ps(src[0] + i), r1 = _mm_loadu_ps(src[1] + i), r2 = _mm_loadu_ps(src[2] + i),
                   r3 = _mm_loadu_ps(src[3] + i);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_store_ps(in + i * width + 4 * g, r0);
            _mm_store_ps(in + (i + 1) * width + 4 * g, r1);
            _mm_store_ps(in + (i + 2) * width + 4 * g, r2);
            _mm_store_ps(in + (i + 3) * width + 4 * g, r3);
        }
        for (; i < n; ++i)
            for (int j = 0; j < 4; ++j) in[i * width + 4 * g + j] = src[j][i];
    }

    // Where any lane's coefficients change.
    bool changes[kMaxFrames + 1] = {};
    for (int l = 0; l < lanes_; ++l)
        for (int c = 0; c < changes_[l]; ++c)
            if (at_[l][c] < n) changes[at_[l][c]] = true;
    alignas(16) float c1[kLanes] = {}, c2[kLanes] = {}, c3[kLanes] = {}, s1[kLanes] = {}, s2[kLanes] = {};
    int next[kLanes] = {};
    for (int l = 0; l < lanes_; ++l) {
        s1[l] = filters_[l]->ic1eq;
        s2[l] = filters_[l]->ic2eq;
    }
    __m128 s1a = _mm_load_ps(s1), s2a = _mm_load_ps(s2), s1b = _mm_load_ps(s1 + 4), s2b = _mm_load_ps(s2 + 4);
    __m128 c1a = _mm_setzero_ps(), c2a = c1a, c3a = c1a, c1b = c1a, c2b = c1a, c3b = c1a;
    auto step = [](__m128 x, __m128& s1, __m128& s2, __m128 c1, __m128 c2, __m128 c3) {
        __m128 band;
        return svfStep4(x, s1, s2, c1, c2, c3, band);
    };
    for (int i = 0; i < n; ++i) {
        if (changes[i]) {
            for (int l = 0; l < lanes_; ++l) {
                while (next[l] < changes_[l] && at_[l][next[l]] <= i) {
                    c1[l] = coef_[l][next[l]][0];
                    c2[l] = coef_[l][next[l]][1];
                    c3[l] = coef_[l][next[l]][2];
                    ++next[l];
                }
            }
            c1a = _mm_load_ps(c1), c2a = _mm_load_ps(c2), c3a = _mm_load_ps(c3);
            c1b = _mm_load_ps(c1 + 4), c2b = _mm_load_ps(c2 + 4), c3b = _mm_load_ps(c3 + 4);
        }
        _mm_store_ps(outv + i * width, step(_mm_load_ps(in + i * width), s1a, s2a, c1a, c2a, c3a));
        if (vectors == 2)
            _mm_store_ps(outv + i * width + 4, step(_mm_load_ps(in + i * width + 4), s1b, s2b, c1b, c2b, c3b));
    }
    _mm_store_ps(s1, s1a);
    _mm_store_ps(s2, s2a);
    _mm_store_ps(s1 + 4, s1b);
    _mm_store_ps(s2 + 4, s2b);
    for (int l = 0; l < lanes_; ++l) {
        filters_[l]->ic1eq = s1[l];
        filters_[l]->ic2eq = s2[l];
    }

    for (int g = 0; g < vectors; ++g) {
        const int have = std::min(4, lanes_ - 4 * g);
        int i = 0;
        for (; i + 4 <= n; i += 4) {
            __m128 r0 = _mm_load_ps(outv + i * width + 4 * g), r1 = _mm_load_ps(outv + (i + 1) * width + 4 * g),
                   r2 = _mm_load_ps(outv + (i + 2) * width + 4 * g), r3 = _mm_load_ps(outv + (i + 3) * width + 4 * g);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_storeu_ps(y_[4 * g] + i, r0);
            if (have > 1) _mm_storeu_ps(y_[4 * g + 1] + i, r1);
            if (have > 2) _mm_storeu_ps(y_[4 * g + 2] + i, r2);
            if (have > 3) _mm_storeu_ps(y_[4 * g + 3] + i, r3);
        }
        for (; i < n; ++i)
            for (int j = 0; j < have; ++j) y_[4 * g + j][i] = outv[i * width + 4 * g + j];
    }
#else
    for (int l = 0; l < lanes_; ++l) {
        SVF& f = *filters_[l];
        for (int c = 0; c < changes_[l]; ++c) {
            const int from = at_[l][c];
            const int to = c + 1 < changes_[l] ? std::min(at_[l][c + 1], n) : n;
            if (from >= to) continue;
            f.a1 = coef_[l][c][0];
            f.a2 = coef_[l][c][1];
            f.a3 = coef_[l][c][2];
            f.process(x_[l] + from, y_[l] + from, to - from, SVF::Mode::LowPass);
        }
    }
    // The coefficients the filters were last set to stay with them.
    for (int l = 0; l < lanes_; ++l) {
        const int c = changes_[l] - 1;
        filters_[l]->a1 = coef_[l][c][0];
        filters_[l]->a2 = coef_[l][c][1];
        filters_[l]->a3 = coef_[l][c][2];
    }
#endif
    lanes_ = 0;
}

// The two filters of a stereo pair: l.setup(cutoff, resonance) and
// r.setup(cutoff, resonance); the second takes the first's coefficients when
// its setup would give the same.
inline void setupPair(SVF& l, SVF& r, float cutoff, float resonance) {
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

// Whether two filters step alike, so that processPair runs them side by side.
inline bool sameSteps(const SVF& l, const SVF& r) {
    return l.a1 == r.a1 && l.a2 == r.a2 && l.a3 == r.a3 && l.k == r.k && !(l.drive > 1.0f) && !(r.drive > 1.0f);
}

// For each frame: x = flushTiny(f.process(x + 1e-18f, mode)) on both channels,
// the two filters side by side when they step alike.
inline void processPair(SVF& l, SVF& r, float* xl, float* xr, int n, SVF::Mode mode) {
#if defined(__SSE2__)
    if (sameSteps(l, r)) {
        const __m128 a1 = _mm_set1_ps(l.a1), a2 = _mm_set1_ps(l.a2), a3 = _mm_set1_ps(l.a3), k = _mm_set1_ps(l.k);
        const __m128 tiny = _mm_set1_ps(1e-18f);
        __m128 ic1 = _mm_setr_ps(l.ic1eq, r.ic1eq, 0.0f, 0.0f), ic2 = _mm_setr_ps(l.ic2eq, r.ic2eq, 0.0f, 0.0f);
        for (int j = 0; j < n; ++j) {
            const __m128 x = _mm_add_ps(_mm_unpacklo_ps(_mm_load_ss(xl + j), _mm_load_ss(xr + j)), tiny);
            __m128 band;
            const __m128 low = svfStep4(x, ic1, ic2, a1, a2, a3, band);
            __m128 y;
            if (mode == SVF::Mode::BandPass) {
                y = band;
            } else if (mode == SVF::Mode::HighPass) {
                y = _mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(k, band)), low);
            } else if (mode == SVF::Mode::Notch || mode == SVF::Mode::Peak) {
                const __m128 high = _mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(k, band)), low);
                y = mode == SVF::Mode::Notch ? _mm_add_ps(low, high) : _mm_sub_ps(low, high);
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
    for (int j = 0; j < n; ++j) xl[j] = flushTiny(l.process(xl[j] + 1e-18f, mode));
    for (int j = 0; j < n; ++j) xr[j] = flushTiny(r.process(xr[j] + 1e-18f, mode));
}

}  // namespace mpc::dsp
