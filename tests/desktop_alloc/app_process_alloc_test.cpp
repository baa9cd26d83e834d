// Runs in its own process: counts every allocation the plugin makes while it
// renders blocks with full MIDI queues.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "desktop/zandrel.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/temp_home.h"

namespace {

TEST(AppProcessAllocations, CounterSeesAnAllocation) {
    gAllocations = 0;
    gCounting = true;
    auto p = std::make_unique<std::vector<int>>(3);
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 2);
}

TEST(AppProcessAllocations, NoneAfterTheFirstBlock) {
    const std::filesystem::path home = makeTempHome();
    {
        Zandrel plug{iplug::InstanceInfo{}};
        plug.SetSampleRate(48000.0);
        plug.SetBlockSize(64);
        plug.OnReset();
        std::vector<double> left(64), right(64);
        double* outs[2] = {left.data(), right.data()};
        const uint8_t sysex[8] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0, 0, 0xF7};

        long allocations = 0;
        for (int b = 0; b < 200; ++b) {
            // Notes on and off across the keyboard, wheels, program changes.
            for (int i = 0; i < 32; ++i) {
                const uint8_t note = uint8_t((b * 7 + i * 5) % 128);
                plug.mDeviceMidi.Push(iplug::IMidiMsg(0, i % 3 ? 0x90 : 0x80, note, 100));
                plug.SendMidiMsgFromUI(iplug::IMidiMsg(0, i % 2 ? 0xE0 : 0xB0, uint8_t(i), uint8_t(b)));
            }
            for (int i = 0; i < 4; ++i) plug.mDeviceSysEx.Push(iplug::SysExData(0, 8, sysex));

            gAllocations = 0;
            gCounting = true;
            plug.AppProcess(nullptr, outs, 64);
            gCounting = false;
            if (b > 0) allocations += gAllocations.load();

            plug.OnTimer();  // the main thread empties the editor queues
        }
        EXPECT_EQ(allocations, 0);
    }
    std::filesystem::remove_all(home);
}

}  // namespace
