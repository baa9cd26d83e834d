#pragma once
// The MIDI library over RtMidi, on the interface chooseMidiApi picks.
#include "platform/midi_backend.h"

namespace iplug {

MidiBackend& rtMidiBackend();

}  // namespace iplug
