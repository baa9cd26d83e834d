/*
 * Gain, pan, tape and macro arithmetic for one block. Nothing is kept here between blocks: the
 * caller owns `current`, `previous` and `tailFrames` and must pass the same variables each time,
 * or ramps and tails restart from the wrong place. The master stage reads only `left` and
 * overwrites `right`, while the output stage treats both as separate inputs.
 */
#include "instrument/block_stages.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "mpc/dsp/dsp_helpers.h"
#include "mpc/param.h"
#include "opengine/smoother.h"

void applyMasterGain(float* left, float* right, int frames, float& current, float target,
                     float coef) {
    if (current == target) {
        // A settled gain: a silent block stays as it is (the clip keeps 0 and -0).
        bool silent = true;
        for (int i = 0; i < frames; ++i) silent = silent && left[i] == 0.0f;
        if (!silent)
            for (int i = 0; i < frames; ++i) left[i] = mpc::dsp::fastTanh(left[i] * target);
        if (right) std::copy_n(left, std::max(frames, 0), right);
        return;
    }
    opengine::Smoother gain{current, target, coef};
    for (int i = 0; i < frames; ++i) {
        const float s = mpc::dsp::fastTanh(left[i] * gain.step());
        left[i] = s;
        if (right) right[i] = s;
    }
    current = gain.value;
}

OutputGains outputGains(float trimDb, float pan) {
    const float trim = trimDb == 0.0f ? 1.0f : std::pow(10.0f, trimDb / 20.0f);
    pan = std::clamp(pan, -100.0f, 100.0f);
    // Returning the trim itself keeps the centre at exactly 1 for 0 dB, which the equality test in
    // applyOutputStage needs in order to skip.
    if (pan == 0.0f) return {trim, trim};
    // Pan -100..100 becomes an angle of 0 to pi/2. Hard right gives about 0 on the left and 1.414
    // times the trim on the right.
    const float a = (pan / 100.0f + 1.0f) * std::numbers::pi_v<float> / 4.0f;
    const float edge = std::numbers::sqrt2_v<float> * trim;
    return {edge * std::cos(a), edge * std::sin(a)};
}

void applyOutputStage(float* left, float* right, int frames, bool mono, OutputGains target,
                      OutputGains& previous) {
    if (!mono && target.left == 1.0f && target.right == 1.0f && previous.left == 1.0f &&
        previous.right == 1.0f)
        return;
    // Without frames there is no ramp to reach the new gains on.
    if (frames <= 0) return;
    const float n = static_cast<float>(frames);
    for (int i = 0; i < frames; ++i) {
        float l = left[i];
        float r = right[i];
        if (mono) l = r = (l + r) * 0.5f;
        // Counting from i + 1 puts the last frame on the target: 4 frames use 0.25, 0.5, 0.75 and
        // 1.
        const float t = static_cast<float>(i + 1) / n;
        left[i] = l * (previous.left + (target.left - previous.left) * t);
        right[i] = r * (previous.right + (target.right - previous.right) * t);
    }
    previous = target;
}

TapeStep nextTapeStep(int32_t& tailFrames, float mix, float sampleRate, int frames) {
    if (mix > 0.0f) {
        // The echo wakes only if its tail had run out; a mix raised again during the tail carries
        // on. At 48000 Hz the tail is 12000 frames, or 24 blocks of 512.
        const bool wake = tailFrames == 0;
        tailFrames = static_cast<int32_t>(0.25f * sampleRate);
        return {TapeState::Running, wake};
    }
    if (tailFrames <= 0) return {TapeState::Idle, false};
    tailFrames = std::max(0, tailFrames - frames);
    return {TapeState::Tail, false};
}

float macroAmount(float base, float target, float knobPercent) {
    const float knob = mpc::clampUnit(knobPercent * 0.01f);
    base = mpc::clampUnit(base);
    target = mpc::clampUnit(target);
    // Base 0.2 and target 0.8 with the knob at 50 give 0.5; a target below the base moves down.
    return mpc::clampUnit(base + (target - base) * knob);
}
