#pragma once
// Stages of the instrument's block that need nothing but their inputs.
#include <algorithm>
#include <cstdint>

#include "mpc/midi_event.h"

// Master gain, smoothed per sample toward `target`, then the soft clip. The
// result goes to `left` and, when given, to `right`.
void applyMasterGain(float* left, float* right, int frames, float& current, float target,
                     float coef);

// Left and right gains of the output stage for a trim in dB and a pan of
// -100..100 %: equal power, unity at the centre.
struct OutputGains {
    float left = 1.0f;
    float right = 1.0f;
};
OutputGains outputGains(float trimDb, float pan);

// Trim, pan and mono sum: ramps linearly from `previous` to `target` across
// the block and leaves `previous` at `target`. Skipped while all gains are
// unity and no mono sum is asked for; an empty block keeps the old gains.
void applyOutputStage(float* left, float* right, int frames, bool mono, OutputGains target,
                      OutputGains& previous);

// Tape stage per block: Idle passes the audio, Running and Tail process it.
enum class TapeState { Idle, Running, Tail };
struct TapeStep {
    TapeState state = TapeState::Idle;
    bool wake = false;  // the echo starts from silence this block
};
// Updates the frames the stage still runs after its mix reached 0.
TapeStep nextTapeStep(int32_t& tailFrames, float mix, float sampleRate, int frames);

// A macro's amount: the knob (percent) moves it from base to target.
float macroAmount(float base, float target, float knobPercent);

// Splits a block at the event offsets: render(pos, count) for each stretch,
// handle(event) for each event in order. Offsets are kept within the part of
// the block not yet rendered, so a stray offset cannot run past the buffer.
template <class Render, class Handle>
void splitAtEvents(const mpc::MidiEvent* events, int32_t count, int32_t frames, Render&& render,
                   Handle&& handle) {
    const int32_t end = std::max(frames, 0);
    int32_t pos = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t at = std::clamp(events[i].frameOffset, pos, end);
        if (at > pos) {
            render(pos, at - pos);
            pos = at;
        }
        handle(events[i]);
    }
    if (end > pos) render(pos, end - pos);
}
