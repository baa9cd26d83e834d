// Runs in its own process: counts every allocation made while the host's
// audio callback renders the plugin, at buffer sizes of every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/app_audio/host_audio_fixture.h"
#include "tests/support/alloc_counter.h"

TEST_F(HostAudioTest, AudioCallbackAllocatesNothing) {
    devices[zplat::AudioDriver::Jack] = {device("system", 0, 2, false, true)};
    iplug::IPlugAPPHost& host = startWith("[audio]\noutdev=system\nsr=48000\nbuffer=100\n");
    ASSERT_TRUE(host.TryToChangeAudio());
    audio->Callback(1024);  // the fake's own buffer reaches its largest size
    for (int note = 0; note < 8; ++note)
        host.mPlugin->mDeviceMidi.Push(iplug::IMidiMsg(0, 0x90, 48 + 3 * note, 100));
    gAllocations = 0;
    gCounting = true;
    for (int round = 0; round < 20; ++round)
        for (unsigned n : {1u, 7u, 33u, 64u, 96u, 100u, 333u, 1000u, 1024u}) audio->Callback(n);
    double peak = 0;  // of the last buffer: the notes sound
    for (double s : audio->output) peak = std::max(peak, std::abs(s));
    host.mAudioRenderer.RequestFadeOut();
    audio->Callback(100);
    audio->Callback(100);
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_GT(peak, 1e-3);
    EXPECT_TRUE(host.mAudioRenderer.FadeOutDone());
}
