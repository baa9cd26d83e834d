#include "opengine/comb_allpass.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "mpc/dsp/dsp_helpers.h"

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

void writeCells(float* line, int32_t length, int32_t& index, const float* from, int n) {
    const int first = std::min(n, length - index);
    std::copy_n(from, first, line + index);
    std::copy_n(from + first, n - first, line);
    index = index + n >= length ? index + n - length : index + n;
}

}  // namespace

void CombAllpass::side(int combBase, int allpassBase, const float* in, float* out, int n, float feedback,
                       float damp) {
    if (n > shortestLine_) {
        for (int i = 0; i < n; ++i) out[i] = side(combBase, allpassBase, in[i], feedback, damp);
        return;
    }
    // No line is shorter than the piece, so the cells it reads were written
    // before it: each line's piece is read whole, computed, then written whole.
    float* buf = buffer_.data();
    float cells[8][kMaxPiece];
    float state[8];
    for (int c = 0; c < 8; ++c) {
        const Stage& st = combs_[combBase + c];
        readCells(buf + st.offset, st.length, st.index, cells[c], n);
        state[c] = st.state;
    }
    // The eight combs' one-pole chains side by side; the sum in comb order.
    for (int i = 0; i < n; ++i) {
        float sum = 0.0f;
        for (int c = 0; c < 8; ++c) sum += combStep(cells[c][i], state[c], in[i], feedback, damp);
        out[i] = sum;
    }
    for (int c = 0; c < 8; ++c) {
        Stage& st = combs_[combBase + c];
        writeCells(buf + st.offset, st.length, st.index, cells[c], n);
        st.state = state[c];
    }
    for (int a = allpassBase; a < allpassBase + 4; ++a) {
        Stage& st = allpasses_[a];
        float* cell = cells[0];
        readCells(buf + st.offset, st.length, st.index, cell, n);
        for (int i = 0; i < n; ++i) out[i] = allpassStep(cell[i], out[i]);
        writeCells(buf + st.offset, st.length, st.index, cell, n);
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
