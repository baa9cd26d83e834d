#pragma once
#include <cstdint>

#include "mpc/midi_event.h"

namespace mpc {

// Everything one call of Plugin::process receives.
struct ProcessContext {
    const float* const* inputs = nullptr;  // null when there are none
    float* const* outputs = nullptr;       // left, then right
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
    int32_t numFrames = 0;
    const MidiEvent* midiEvents = nullptr;  // ascending frameOffset, each within 0..numFrames
    int32_t numMidiEvents = 0;
    double sampleRate = 44100.0;

    // Transport; the instrument does not read it.
    int32_t transportFlags = 0;
    int16_t transportReserved = 0;
    double tempo = 120.0;
    int64_t samplePosition = 0;
    int64_t ppqPosition = 0;
    int64_t barStartPosition = 0;
    int64_t loopStart = 0;
    int64_t loopEnd = 0;
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
};

}  // namespace mpc
