#include "opengine/comb_allpass.h"

#include <algorithm>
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
}

void CombAllpass::clear() {
    std::fill(buffer_.begin(), buffer_.end(), 0.0f);
    for (auto& c : combs_) c.index = 0, c.state = 0.0f;
    for (auto& a : allpasses_) a.index = 0, a.state = 0.0f;
}

float CombAllpass::side(int combBase, int allpassBase, float in, float feedback, float damp) {
    using mpc::dsp::flushTiny;
    float* buf = buffer_.data();
    float sum = 0.0f;
    for (int i = combBase; i < combBase + 8; ++i) {
        Stage& c = combs_[i];
        float& cell = buf[c.offset + c.index];
        const float out = cell;
        c.state = flushTiny(out * (1.0f - damp) + c.state * damp);
        cell = flushTiny(in + c.state * feedback);
        if (++c.index >= c.length) c.index = 0;
        sum += out;
    }
    for (int i = allpassBase; i < allpassBase + 4; ++i) {
        Stage& a = allpasses_[i];
        float& cell = buf[a.offset + a.index];
        const float b = cell;
        cell = flushTiny(sum + kAllpassFeedback * b);
        sum = b - sum;
        if (++a.index >= a.length) a.index = 0;
    }
    return sum;
}

void CombAllpass::process(float in, float feedback, float damp, float& left, float& right) {
    left = side(0, 0, in, feedback, damp);
    right = side(8, 4, in, feedback, damp);
}

}  // namespace opengine
