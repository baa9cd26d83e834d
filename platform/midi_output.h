#pragma once
// Where a plugin that declares MIDI output sends its messages: the host's
// output port. Set by the host; called from the thread that sends.
#include <cstdint>

namespace iplug {

class MidiOutput {
public:
    virtual ~MidiOutput() = default;
    // Sends size bytes as one message; false when nothing was sent.
    virtual bool SendMessage(const uint8_t* bytes, int size) = 0;
};

}  // namespace iplug
