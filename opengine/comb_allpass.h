#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace opengine {

// Stereo reverb network: per side 8 damped combs in parallel, then 4
// allpasses in series. Both sides take the same mono input; the right side's
// lines are 23 samples (at 44.1 kHz) longer, which decorrelates them.
class CombAllpass {
public:
    // Sizes every line for the rate and clears them.
    void prepare(float sampleRate);
    // Zeroes every line, index and damping state.
    void clear();
    bool empty() const { return buffer_.empty(); }

    // One sample: `in` through both sides, feedback and damping of the combs.
    void process(float in, float feedback, float damp, float& left, float& right);
    // n samples of `in` at once (in pieces of at most 64), the same as n single calls.
    void process(const float* in, float* left, float* right, int n, float feedback, float damp);

private:
    struct Stage {
        uint32_t offset = 0;  // start of the line in buffer_
        int32_t length = 1;
        int32_t index = 0;
        float state = 0.0f;   // comb damping memory
    };

    float side(int combBase, int allpassBase, float in, float feedback, float damp);
    void side(int combBase, int allpassBase, const float* in, float* out, int n, float feedback, float damp);

    static constexpr int kMaxPiece = 64;  // samples a block call works on at once

    std::vector<float> buffer_;
    int32_t shortestLine_ = 0;  // set by prepare
    std::array<Stage, 16> combs_{};     // 0..7 left, 8..15 right
    std::array<Stage, 8> allpasses_{};  // 0..3 left, 4..7 right
};

}  // namespace opengine
