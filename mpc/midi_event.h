#pragma once
#include <cstdint>

namespace mpc {

// One MIDI message inside a block.
struct MidiEvent {
    int32_t frameOffset = 0;  // frame of the event within the block
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint8_t length = 3;  // 2 for program change and channel pressure, else 3
};

static_assert(sizeof(MidiEvent) == 8, "MidiEvent is exactly 8 bytes");

}  // namespace mpc
