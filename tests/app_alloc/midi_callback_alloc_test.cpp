// Runs in its own process: counts every allocation the MIDI input callback
// makes, queues filling up included.
#include <gtest/gtest.h>

#include <vector>

#include "tests/app/host_fixture.h"
#include "tests/support/alloc_counter.h"

namespace {

// Starts a host, then feeds its MIDI callback empty, short and long messages with the global
// allocation counter switched on, first while running and then while shutting down, and expects a
// count of zero.
class MidiCallbackAllocations : public HostTest {};

TEST_F(MidiCallbackAllocations, None) {
    iplug::IPlugAPPHost& host = start();
    std::vector<std::vector<unsigned char>> messages = {
        {}, {0xFA}, {0xC0, 5}, {0x90, 60, 100}, std::vector<unsigned char>(4, 0xF0),
        std::vector<unsigned char>(512, 0xF0), std::vector<unsigned char>(513, 0xF0),
    };
    // Starting the host and building the messages may allocate, so counting begins only after
    // both.
    gAllocations = 0;
    gCounting = true;
    for (int round = 0; round < 40; ++round)
        for (auto& m : messages) iplug::IPlugAPPHost::MIDICallback(0.0, &m, &host);
    host.mShuttingDown = true;
    for (auto& m : messages) iplug::IPlugAPPHost::MIDICallback(0.0, &m, &host);
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
    // Each message was offered 40 times before shutdown, yet the queues end at 32 and 4 entries.
    EXPECT_EQ(host.GetPlug()->mDeviceMidi.ElementsAvailable(), 32u);
    EXPECT_EQ(host.GetPlug()->mDeviceSysEx.ElementsAvailable(), 4u);
}

}  // namespace
