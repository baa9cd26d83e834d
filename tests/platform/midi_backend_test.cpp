/*
 * Checks which MIDI API is chosen from an override text and the presence of the sequencer, without
 * opening a MIDI system.
 */
#include <gtest/gtest.h>

#include "platform/midi_backend.h"

namespace {

TEST(MidiApiChoice, SequencerElseJackUnlessOverridden) {
    using iplug::MidiApi;
    struct Case {
        // Null stands for an unset variable. "ALSA", "coremidi" and the empty text do not override
        // the choice.
        const char* env;
        bool sequencer;
        MidiApi api;
    } cases[] = {
        {nullptr, true, MidiApi::Alsa},   {nullptr, false, MidiApi::Jack}, {"jack", true, MidiApi::Jack},
        {"alsa", false, MidiApi::Alsa},   {"ALSA", false, MidiApi::Jack},  {"", true, MidiApi::Alsa},
        {"coremidi", false, MidiApi::Jack},
    };
    for (const Case& c : cases)
        EXPECT_EQ(iplug::chooseMidiApi(c.env, c.sequencer), c.api) << (c.env ? c.env : "(unset)") << c.sequencer;
}

}  // namespace
