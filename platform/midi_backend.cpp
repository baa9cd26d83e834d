/*
 * Picks the MIDI interface; an override other than exactly "alsa" or "jack" counts as none, like
 * null.
 */
#include "platform/midi_backend.h"

#include <cstring>

namespace iplug {

MidiApi chooseMidiApi(const char* override, bool sequencerOpens) {
    if (override && std::strcmp(override, "alsa") == 0) return MidiApi::Alsa;
    if (override && std::strcmp(override, "jack") == 0) return MidiApi::Jack;
    return sequencerOpens ? MidiApi::Alsa : MidiApi::Jack;
}

}  // namespace iplug
