#include "opengine/comb_allpass.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "mpc/dsp/dsp_helpers.h"

#include "opengine/fx_kernels.h"

namespace opengine {

namespace {
// Line lengths in samples at 44.1 kHz; the right side adds 23.
constexpr int kCombTunings[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllpassTunings[4] = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;
constexpr float kAllpassFeedback = 0.5f;

int32_t scaledLength(int tuning, float sampleRate) {
    const long n = std::lround(static_cast<float>(tuning) * sampleRate / 44100.0f);
    return static_cast<int32_t>(std::max(n, 1L));
}
}  // namespace

void CombAllpass::prepare(float sampleRate) {
    uint32_t total = 0;
    auto place = [&](Stage& s, int tuning) {
        s = Stage{};
        s.offset = total;
        s.length = scaledLength(tuning, sampleRate);
        total += static_cast<uint32_t>(s.length);
    };
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < 8; ++i) place(combs_[side * 8 + i], kCombTunings[i] + side * kStereoSpread);
        for (int i = 0; i < 4; ++i) place(allpasses_[side * 4 + i], kAllpassTunings[i] + side * kStereoSpread);
    }
    buffer_.assign(total, 0.0f);
    shortestLine_ = INT32_MAX;
    for (const Stage& s : combs_) shortestLine_ = std::min(shortestLine_, s.length);
    for (const Stage& s : allpasses_) shortestLine_ = std::min(shortestLine_, s.length);
}

void CombAllpass::clear() {
    std::fill(buffer_.begin(), buffer_.end(), 0.0f);
    for (auto& c : combs_) c.index = 0, c.state = 0.0f;
    for (auto& a : allpasses_) a.index = 0, a.state = 0.0f;
}

namespace {

// One comb step on its cell; returns what the cell held.
inline float combStep(float& cell, float& state, float in, float feedback, float damp) {
    const float o = cell;
    state = o * (1.0f - damp) + state * damp;
    cell = in + state * feedback;
    return o;
}

// One allpass step on its cell; returns the output.
inline float allpassStep(float& cell, float x) {
    const float b = cell;
    cell = x + kAllpassFeedback * b;
    return b - x;
}

inline int32_t nextIndex(int32_t i, int32_t length) { return i + 1 >= length ? 0 : i + 1; }

}  // namespace

float CombAllpass::side(int combBase, int allpassBase, float in, float feedback, float damp) {
    float* buf = buffer_.data();
    float sum = 0.0f;
    for (int i = combBase; i < combBase + 8; ++i) {
        Stage& c = combs_[i];
        sum += combStep(buf[c.offset + c.index], c.state, in, feedback, damp);
        c.index = nextIndex(c.index, c.length);
    }
    for (int i = allpassBase; i < allpassBase + 4; ++i) {
        Stage& a = allpasses_[i];
        sum = allpassStep(buf[a.offset + a.index], sum);
        a.index = nextIndex(a.index, a.length);
    }
    return sum;
}

namespace {

// The n cells from a stage's position on (n at most its length), wrapping once.
void readCells(const float* line, int32_t length, int32_t index, float* to, int n) {
    const int first = std::min(n, length - index);
    std::copy_n(line + index, first, to);
    std::copy_n(line, n - first, to + first);
}

void writeCells(float* line, int32_t length, int32_t index, const float* from, int n) {
    const int first = std::min(n, length - index);
    std::copy_n(from, first, line + index);
    std::copy_n(from + first, n - first, line);
}

int32_t advance(int32_t index, int32_t length, int n) { return index + n >= length ? index + n - length : index + n; }

#if defined(OPENGINE_FX_SSE)
// Four combs side by side, one per lane, over four frames from i on: the same
// steps as combStep in each lane. `sum` gains the cells read, comb by comb.
inline void combQuad(float* const* cells, int i, __m128 x, __m128 keep, __m128 damp, __m128 feedback, __m128& state,
                     __m128& sum) {
    __m128 a = _mm_loadu_ps(cells[0] + i);
    __m128 b = _mm_loadu_ps(cells[1] + i);
    __m128 c = _mm_loadu_ps(cells[2] + i);
    __m128 d = _mm_loadu_ps(cells[3] + i);
    sum = _mm_add_ps(sum, a);
    sum = _mm_add_ps(sum, b);
    sum = _mm_add_ps(sum, c);
    sum = _mm_add_ps(sum, d);
    _MM_TRANSPOSE4_PS(a, b, c, d);  // now one frame per vector, one comb per lane
    state = _mm_add_ps(_mm_mul_ps(a, keep), _mm_mul_ps(state, damp));
    a = state;
    state = _mm_add_ps(_mm_mul_ps(b, keep), _mm_mul_ps(state, damp));
    b = state;
    state = _mm_add_ps(_mm_mul_ps(c, keep), _mm_mul_ps(state, damp));
    c = state;
    state = _mm_add_ps(_mm_mul_ps(d, keep), _mm_mul_ps(state, damp));
    d = state;
    _MM_TRANSPOSE4_PS(a, b, c, d);  // back to one comb per vector
    _mm_storeu_ps(cells[0] + i, _mm_add_ps(x, _mm_mul_ps(a, feedback)));
    _mm_storeu_ps(cells[1] + i, _mm_add_ps(x, _mm_mul_ps(b, feedback)));
    _mm_storeu_ps(cells[2] + i, _mm_add_ps(x, _mm_mul_ps(c, feedback)));
    _mm_storeu_ps(cells[3] + i, _mm_add_ps(x, _mm_mul_ps(d, feedback)));
}
#endif

}  // namespace

void CombAllpass::side(int combBase, int allpassBase, const float* in, float* out, int n, float feedback,
                       float damp) {
    if (n > shortestLine_) {
        for (int i = 0; i < n; ++i) out[i] = side(combBase, allpassBase, in[i], feedback, damp);
        return;
    }
    // No line is shorter than the piece, so the cells it reads were written
    // before it: each stage works on its piece of line in place, or on a copy
    // when the piece wraps round the line's end.
    float* buf = buffer_.data();
    float spill[12][kMaxPiece];
    float* cells[12];  // the eight combs, then the four allpasses
    float state[8];
    for (int k = 0; k < 12; ++k) {
        Stage& st = k < 8 ? combs_[combBase + k] : allpasses_[allpassBase + k - 8];
        float* line = buf + st.offset;
        if (st.index + n <= st.length) {
            cells[k] = line + st.index;
        } else {
            readCells(line, st.length, st.index, spill[k], n);
            cells[k] = spill[k];
        }
        if (k < 8) state[k] = st.state;
    }
    float* const* allpassCells = cells + 8;
    int i = 0;
#if defined(OPENGINE_FX_SSE)
    {
        // The eight combs' one-pole chains side by side, the sum in comb order,
        // then the allpasses in series: four frames at a time.
        const __m128 keep = _mm_set1_ps(1.0f - damp), dampV = _mm_set1_ps(damp), fb = _mm_set1_ps(feedback);
        const __m128 g = _mm_set1_ps(kAllpassFeedback);
        __m128 lo = _mm_loadu_ps(state), hi = _mm_loadu_ps(state + 4);
        for (; i + 4 <= n; i += 4) {
            const __m128 x = _mm_loadu_ps(in + i);
            __m128 sum = _mm_setzero_ps();
            combQuad(cells, i, x, keep, dampV, fb, lo, sum);
            combQuad(cells + 4, i, x, keep, dampV, fb, hi, sum);
            for (int a = 0; a < 4; ++a) {
                const __m128 b = _mm_loadu_ps(allpassCells[a] + i);
                _mm_storeu_ps(allpassCells[a] + i, _mm_add_ps(sum, _mm_mul_ps(g, b)));
                sum = _mm_sub_ps(b, sum);
            }
            _mm_storeu_ps(out + i, sum);
        }
        _mm_storeu_ps(state, lo);
        _mm_storeu_ps(state + 4, hi);
    }
#endif
    for (; i < n; ++i) {
        float sum = 0.0f;
        for (int c = 0; c < 8; ++c) sum += combStep(cells[c][i], state[c], in[i], feedback, damp);
        for (int a = 0; a < 4; ++a) sum = allpassStep(allpassCells[a][i], sum);
        out[i] = sum;
    }
    for (int k = 0; k < 12; ++k) {
        Stage& st = k < 8 ? combs_[combBase + k] : allpasses_[allpassBase + k - 8];
        if (cells[k] == spill[k]) writeCells(buf + st.offset, st.length, st.index, spill[k], n);
        st.index = advance(st.index, st.length, n);
        if (k < 8) st.state = state[k];
    }
}

void CombAllpass::process(float in, float feedback, float damp, float& left, float& right) {
    left = side(0, 0, in, feedback, damp);
    right = side(8, 4, in, feedback, damp);
}

void CombAllpass::process(const float* in, float* left, float* right, int n, float feedback, float damp) {
    for (int start = 0; start < n; start += kMaxPiece) {
        const int piece = std::min(kMaxPiece, n - start);
        side(0, 0, in + start, left + start, piece, feedback, damp);
        side(8, 4, in + start, right + start, piece, feedback, damp);
    }
}

}  // namespace opengine
