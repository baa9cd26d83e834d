#pragma once
// Band-limited oscillator: polyBLEP edges on saw, pulse and the square behind the triangle.
#include <algorithm>
#include <cmath>
#include <cstdint>
#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

namespace mpc::dsp {

class PolyBlepOsc {
public:
    // Any other code plays the triangle.
    enum class Shape : int32_t { Sine = 0, Triangle = 1, Saw = 2, Pulse = 3 };

    Shape shape = Shape::Saw;
    float sampleRate = 44100.0f;
    float freq = 440.0f;
    float dt = 440.0f / 44100.0f;  // cycles per sample, kept in 0..0.49
    float phase = 0.0f;            // 0 <= phase < 1
    float width = 0.5f;            // pulse: fraction of the cycle at +1
    float triState = 0.0f;         // triangle: integrator output; -1 at phase 0

    // Sample at the current phase, then advance.
    inline float process();

    // Block forms: the same values and end state as n calls of process() each,
    // with the shape chosen once and the polyBLEP done four samples at a time.
    inline void render(float* out, int n);
    // Several oscillators at once, oscs[i] into outs[i]: their phases advance
    // side by side, four or eight at a time.
    static inline void render(PolyBlepOsc* const* oscs, float* const* outs, int count, int n);
    // render() in two steps: the phases of n samples (advancing the
    // oscillators), then shapePhases() turns a run of them into samples, with the
    // width and step the oscillator has at that time.
    static inline void phases(PolyBlepOsc* const* oscs, float* const* outs, int count, int n);
    inline void shapePhases(float* buf, int n);

    void setSampleRate(float sr) {
        sampleRate = sr;
        dt = clampStep(freq / sr);
    }
    // The frequency is stored as given; only the step is limited.
    void setFrequency(float hz) {
        freq = hz;
        dt = clampStep(hz / sampleRate);
    }

private:
    // NaN becomes 0, so a bad frequency stops the phase instead of poisoning it.
    static float clampStep(float x) { return std::min(std::max(0.0f, x), 0.49f); }
};

namespace detail {

// Correction of a unit jump at phase 0; nothing when the step is not positive.
inline float polyBlep(float p, float dt) {
    if (!(dt > 0.0f)) return 0.0f;
    if (p < dt) {
        const float t = p / dt;
        return 2.0f * t - t * t - 1.0f;
    }
    if (p > 1.0f - dt) {
        const float t = (p - 1.0f) / dt;
        return t * t + 2.0f * t + 1.0f;
    }
    return 0.0f;
}

inline float frac(float y) { return y - std::floor(y); }

// The phase after `phase`, as process() advances it.
inline float nextPhase(float phase, float dt) {
    phase += dt;
    return phase >= 1.0f ? phase - 1.0f : phase;
}

// The phases of n samples from `phase` into out; returns the phase after them.
inline float phaseRamp(float* out, int n, float phase, float dt) {
    for (int i = 0; i < n; ++i) {
        out[i] = phase;
        phase = nextPhase(phase, dt);
    }
    return phase;
}

// The shapes of process() at phase p, one sample at a time.
inline float sawAt(float p, float dt) { return 2.0f * p - 1.0f - polyBlep(p, dt); }
inline float pulseAt(float p, float width, float dt) {
    const float naive = p < width ? 1.0f : -1.0f;
    return naive + polyBlep(p, dt) - polyBlep(frac(p - width + 1.0f), dt);
}
inline float squareAt(float p, float dt) {
    return (p < 0.5f ? 1.0f : -1.0f) + polyBlep(p, dt) - polyBlep(frac(p + 0.5f), dt);
}

#if defined(__SSE4_1__)
namespace sse {

// A positive step and 1 - step, in every lane.
struct Step {
    __m128 dt, upper;
    explicit Step(float d) : dt(_mm_set1_ps(d)), upper(_mm_set1_ps(1.0f - d)) {}
};

// Lanes whose polyBlep is not 0.
inline __m128 nearEdge(__m128 p, const Step& s) {
    return _mm_or_ps(_mm_cmplt_ps(p, s.dt), _mm_cmpgt_ps(p, s.upper));
}

// polyBlep of four phases, operation for operation.
inline __m128 polyBlep(__m128 p, const Step& s) {
    const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
    const __m128 t0 = _mm_div_ps(p, s.dt);
    const __m128 t1 = _mm_div_ps(_mm_sub_ps(p, one), s.dt);
    const __m128 rise = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(two, t0), _mm_mul_ps(t0, t0)), one);
    const __m128 fall = _mm_add_ps(_mm_add_ps(_mm_mul_ps(t1, t1), _mm_mul_ps(two, t1)), one);
    // 0 where neither applies.
    return _mm_blendv_ps(_mm_and_ps(_mm_cmpgt_ps(p, s.upper), fall), rise, _mm_cmplt_ps(p, s.dt));
}

inline __m128 frac(__m128 y) { return _mm_sub_ps(y, _mm_floor_ps(y)); }

// The polyBLEP terms are added only to groups that have an edge: elsewhere
// they are 0, and x + 0 - 0 is x.
inline void saw(float* buf, int n, float dt) {
    const Step s(dt);
    const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 p = _mm_loadu_ps(buf + i);
        __m128 y = _mm_sub_ps(_mm_mul_ps(two, p), one);
        if (_mm_movemask_ps(nearEdge(p, s))) y = _mm_sub_ps(y, polyBlep(p, s));
        _mm_storeu_ps(buf + i, y);
    }
    for (; i < n; ++i) buf[i] = sawAt(buf[i], dt);
}

inline void pulse(float* buf, int n, float width, float dt) {
    const Step s(dt);
    const __m128 one = _mm_set1_ps(1.0f), minusOne = _mm_set1_ps(-1.0f), w = _mm_set1_ps(width);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 p = _mm_loadu_ps(buf + i);
        __m128 y = _mm_blendv_ps(minusOne, one, _mm_cmplt_ps(p, w));
        const __m128 q = frac(_mm_add_ps(_mm_sub_ps(p, w), one));
        if (_mm_movemask_ps(_mm_or_ps(nearEdge(p, s), nearEdge(q, s))))
            y = _mm_sub_ps(_mm_add_ps(y, polyBlep(p, s)), polyBlep(q, s));
        _mm_storeu_ps(buf + i, y);
    }
    for (; i < n; ++i) buf[i] = pulseAt(buf[i], width, dt);
}

// gain x the square behind the triangle.
inline void square(float* buf, int n, float dt, float gain) {
    const Step s(dt);
    const __m128 one = _mm_set1_ps(1.0f), minusOne = _mm_set1_ps(-1.0f), half = _mm_set1_ps(0.5f);
    const __m128 g = _mm_set1_ps(gain);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 p = _mm_loadu_ps(buf + i);
        __m128 y = _mm_blendv_ps(minusOne, one, _mm_cmplt_ps(p, half));
        const __m128 q = frac(_mm_add_ps(p, half));
        if (_mm_movemask_ps(_mm_or_ps(nearEdge(p, s), nearEdge(q, s))))
            y = _mm_sub_ps(_mm_add_ps(y, polyBlep(p, s)), polyBlep(q, s));
        _mm_storeu_ps(buf + i, _mm_mul_ps(g, y));
    }
    for (; i < n; ++i) buf[i] = gain * squareAt(buf[i], dt);
}

// One lane per oscillator: the phase after x in each.
inline __m128 nextPhase(__m128 x, __m128 dt) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 y = _mm_add_ps(x, dt);
    // y - 0 is y where no wrap is due.
    return _mm_sub_ps(y, _mm_and_ps(_mm_cmpge_ps(y, one), one));
}

}  // namespace sse
#endif

// The samples of an oscillator whose phases are already in buf (n of them).
inline void shapeFromPhases(PolyBlepOsc& o, float* buf, int n) {
    const float dt = o.dt;
    switch (o.shape) {
    case PolyBlepOsc::Shape::Sine:
        for (int i = 0; i < n; ++i) buf[i] = std::sin(6.2831855f * buf[i]);
        return;
    case PolyBlepOsc::Shape::Saw:
#if defined(__SSE4_1__)
        if (dt > 0.0f) {
            sse::saw(buf, n, dt);
            return;
        }
#endif
        for (int i = 0; i < n; ++i) buf[i] = sawAt(buf[i], dt);
        return;
    case PolyBlepOsc::Shape::Pulse:
#if defined(__SSE4_1__)
        if (dt > 0.0f) {
            sse::pulse(buf, n, o.width, dt);
            return;
        }
#endif
        for (int i = 0; i < n; ++i) buf[i] = pulseAt(buf[i], o.width, dt);
        return;
    default: {
        const float leak = 1.0f - 0.5f * dt;
        const float gain = 4.0f * dt;
#if defined(__SSE4_1__)
        if (dt > 0.0f)
            sse::square(buf, n, dt, gain);
        else
#endif
            for (int i = 0; i < n; ++i) buf[i] = gain * squareAt(buf[i], dt);
        float tri = o.triState;
        for (int i = 0; i < n; ++i) {
            tri = leak * tri + buf[i];
            buf[i] = tri;
        }
        o.triState = tri;
        return;
    }
    }
}

}  // namespace detail

inline float PolyBlepOsc::process() {
    const float p = phase;
    float out;
    switch (shape) {
    case Shape::Sine:
        out = std::sin(6.2831855f * p);
        break;
    case Shape::Saw:
        out = 2.0f * p - 1.0f - detail::polyBlep(p, dt);
        break;
    case Shape::Pulse: {
        const float naive = p < width ? 1.0f : -1.0f;
        out = naive + detail::polyBlep(p, dt) - detail::polyBlep(detail::frac(p - width + 1.0f), dt);
        break;
    }
    default: {
        const float square = (p < 0.5f ? 1.0f : -1.0f) + detail::polyBlep(p, dt) - detail::polyBlep(detail::frac(p + 0.5f), dt);
        // The leak lets a start value off the waveform die away.
        triState = (1.0f - 0.5f * dt) * triState + 4.0f * dt * square;
        out = triState;
        break;
    }
    }
    phase += dt;
    if (phase >= 1.0f) phase -= 1.0f;
    return out;
}

inline void PolyBlepOsc::render(float* out, int n) {
    if (n <= 0) return;
    phase = detail::phaseRamp(out, n, phase, dt);
    detail::shapeFromPhases(*this, out, n);
}

namespace detail {

// Phase ramps side by side: ramp c starts at *phase[c], steps by dt[c] as
// process() does, writes n phases to outs[c] and leaves the next in *phase[c].
#if defined(__SSE4_1__)
// 4 x V ramps (count of them, the other lanes idle), V vectors side by side
// so that their chains overlap.
template <int V>
inline void rampLanes(float* const* phase, const float* dt, float* const* outs, int count, int n) {
    alignas(16) float lanes[4 * V] = {}, steps[4 * V] = {};
    for (int c = 0; c < count; ++c) {
        lanes[c] = *phase[c];
        steps[c] = dt[c];
    }
    __m128 p[V], d[V];
    for (int v = 0; v < V; ++v) {
        p[v] = _mm_load_ps(lanes + 4 * v);
        d[v] = _mm_load_ps(steps + 4 * v);
    }
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        for (int v = 0; v < V; ++v) {
            __m128 r0 = p[v], r1 = sse::nextPhase(r0, d[v]), r2 = sse::nextPhase(r1, d[v]),
                   r3 = sse::nextPhase(r2, d[v]);
            p[v] = sse::nextPhase(r3, d[v]);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);  // now one ramp per vector
            const int have = count - 4 * v;
            _mm_storeu_ps(outs[4 * v] + i, r0);
            if (have > 1) _mm_storeu_ps(outs[4 * v + 1] + i, r1);
            if (have > 2) _mm_storeu_ps(outs[4 * v + 2] + i, r2);
            if (have > 3) _mm_storeu_ps(outs[4 * v + 3] + i, r3);
        }
    }
    for (; i < n; ++i) {
        for (int v = 0; v < V; ++v) {
            _mm_store_ps(lanes + 4 * v, p[v]);
            p[v] = sse::nextPhase(p[v], d[v]);
        }
        for (int c = 0; c < count; ++c) outs[c][i] = lanes[c];
    }
    for (int v = 0; v < V; ++v) _mm_store_ps(lanes + 4 * v, p[v]);
    for (int c = 0; c < count; ++c) *phase[c] = lanes[c];
}
#endif

inline void rampLanes(float* const* phase, const float* dt, float* const* outs, int count, int n) {
    if (n <= 0 || count <= 0) return;
#if defined(__SSE4_1__)
    int c = 0;
    for (; count - c > 4; c += 8) rampLanes<2>(phase + c, dt + c, outs + c, std::min(8, count - c), n);
    if (c < count) rampLanes<1>(phase + c, dt + c, outs + c, count - c, n);
#else
    for (int c = 0; c < count; ++c) *phase[c] = phaseRamp(outs[c], n, *phase[c], dt[c]);
#endif
}

}  // namespace detail

inline void PolyBlepOsc::shapePhases(float* buf, int n) {
    if (n > 0) detail::shapeFromPhases(*this, buf, n);
}

inline void PolyBlepOsc::phases(PolyBlepOsc* const* oscs, float* const* outs, int count, int n) {
    constexpr int kGroup = 32;
    float* phase[kGroup];
    float dt[kGroup];
    for (int c0 = 0; c0 < count; c0 += kGroup) {
        const int m = std::min(kGroup, count - c0);
        for (int c = 0; c < m; ++c) {
            phase[c] = &oscs[c0 + c]->phase;
            dt[c] = oscs[c0 + c]->dt;
        }
        detail::rampLanes(phase, dt, outs + c0, m, n);
    }
}

inline void PolyBlepOsc::render(PolyBlepOsc* const* oscs, float* const* outs, int count, int n) {
    if (n <= 0 || count <= 0) return;
    phases(oscs, outs, count, n);
    for (int c = 0; c < count; ++c) oscs[c]->shapePhases(outs[c], n);
}

}  // namespace mpc::dsp
