// The audio callback's block slicing and fades, over a stand-in plugin.
#include <gtest/gtest.h>

#include <vector>

#include "tests/app_audio/renderer_fixture.h"

// Feeds the renderer device buffers of various sizes and checks the samples that come out. The
// plugin is always called for a fixed block of 64 frames, so the renderer carries the unplayed
// rest of a block into the next callback. Buffers hold all of channel 0, then all of channel 1.
// Fades span one whole buffer, and the block position, fade flags and callback count persist
// between callbacks until Prepare resets them.
TEST(AppAudioRenderer, BuffersOfAnySizeCarryAnUnbrokenRunOfFrames) {
    for (int n : {512, 64, 32, 96, 100, 1}) {
        SCOPED_TRACE(n);
        Device device;
        CountingPlugin plugin;
        long frame = 0;
        // Gives more than 2000 frames at every size, for example 4 callbacks of 512 or 21 of 100,
        // so each run crosses many block boundaries.
        const int callbacks = 1 + 2000 / n;
        for (int k = 0; k < callbacks; ++k) {
            const auto& out = device.callback(n, plugin);
            for (int i = 0; i < n; ++i, ++frame) {
                // The first buffer fades in over its own length.
                const double gain = k == 0 ? static_cast<double>(i) / n : 1.0;
                ASSERT_DOUBLE_EQ(out[i], (frame + 1) * gain) << "frame " << frame;
                ASSERT_DOUBLE_EQ(out[n + i], -(frame + 1) * gain) << "frame " << frame;
            }
        }
        // One block per 64 frames, rendered when its first frame is due.
        EXPECT_EQ(plugin.blocks, (frame + kAppBlockSize - 1) / kAppBlockSize);
        EXPECT_EQ(device.renderer.BlockFramePos(), frame % kAppBlockSize);
    }
}

TEST(AppAudioRenderer, WholeBlocksRenderInPlace) {
    Device device;
    CountingPlugin plugin;
    device.callback(512, plugin);
    ASSERT_EQ(plugin.blocks, 8);
    // The plugin is handed pointers straight into the device buffer when a whole block fits, so
    // block 3 starts at sample 192 and needs no copy.
    for (int b = 0; b < 8; ++b) EXPECT_EQ(plugin.blockStarts[b], device.buffer.data() + b * 64);
}

TEST(AppAudioRenderer, FirstBufferAfterAStartFadesIn) {
    Device device;
    ConstantPlugin plugin;
    // Copied on purpose: callback returns a reference to a buffer that the next call overwrites.
    const auto first = device.callback(512, plugin);
    EXPECT_EQ(first[0], 0.0);
    EXPECT_DOUBLE_EQ(first[256], 0.5);
    // The ramp is i / n, so it stops just short of 1 and full level begins with the next buffer.
    EXPECT_DOUBLE_EQ(first[511], 511.0 / 512);
    EXPECT_DOUBLE_EQ(first[512 + 256], 0.5);
    const auto& second = device.callback(512, plugin);
    for (double s : second) ASSERT_EQ(s, 1.0);
}

TEST(AppAudioRenderer, FadeOutThenSilenceWithoutRendering) {
    Device device;
    ConstantPlugin plugin;
    device.callback(100, plugin);
    device.renderer.RequestFadeOut();
    EXPECT_FALSE(device.renderer.FadeOutDone());
    const auto& out = device.callback(100, plugin);
    EXPECT_TRUE(device.renderer.FadeOutDone());
    // The fade-out gain is (n - 1 - i) / n, which reaches exactly 0 on the last frame of each
    // channel, index 99 and index 199.
    EXPECT_DOUBLE_EQ(out[0], 99.0 / 100);
    EXPECT_DOUBLE_EQ(out[50], 49.0 / 100);
    EXPECT_EQ(out[99], 0.0);
    EXPECT_EQ(out[199], 0.0);
    const int blocks = plugin.blocks;
    // Two callbacks used 200 of the 256 frames in four blocks. The 56 left over must not be played
    // after the fade-out.
    for (int k = 0; k < 3; ++k)
        for (double s : device.callback(100, plugin)) ASSERT_EQ(s, 0.0);
    EXPECT_EQ(plugin.blocks, blocks);
}

TEST(AppAudioRenderer, StopBeforeTheFirstBufferFadesOutOnly) {
    Device device;
    ConstantPlugin plugin;
    device.renderer.RequestFadeOut();
    const auto& out = device.callback(64, plugin);
    // Had the fade-in been applied as well, this first sample would be 0.
    EXPECT_DOUBLE_EQ(out[0], 63.0 / 64);
    EXPECT_EQ(out[63], 0.0);
    EXPECT_TRUE(device.renderer.FadeOutDone());
}

TEST(AppAudioRenderer, StopRequestArrivingMidBufferWaitsForTheNextBuffer) {
    Device device;
    ConstantPlugin plugin;
    device.callback(128, plugin);
    // The request lands after the buffer's fade was decided.
    auto requestMidBuffer = [&](double** in, double** out, int n) {
        // The first buffer took two blocks, so this fires once, at the start of the second
        // buffer's first block.
        if (plugin.blocks == 2) device.renderer.RequestFadeOut();
        plugin(in, out, n);
    };
    const auto& unfaded = device.callback(128, requestMidBuffer);
    EXPECT_FALSE(device.renderer.FadeOutDone());
    // Starting the ramp partway through would cause a jump in level, so the whole buffer keeps
    // full gain.
    for (double s : unfaded) ASSERT_EQ(s, 1.0);
    const auto& faded = device.callback(128, plugin);
    EXPECT_TRUE(device.renderer.FadeOutDone());
    EXPECT_DOUBLE_EQ(faded[0], 127.0 / 128);
    EXPECT_EQ(faded[127], 0.0);
}

TEST(AppAudioRenderer, CallbacksSinceStartStopsAtOneAndPrepareStartsAfresh) {
    Device device;
    ConstantPlugin plugin;
    EXPECT_EQ(device.renderer.CallbacksSinceStart(), 0u);
    for (int k = 0; k < 1000; ++k) device.callback(33, plugin);
    // The count only tells whether a callback has run since the start; it stays at 1 however many
    // follow.
    EXPECT_EQ(device.renderer.CallbacksSinceStart(), 1u);
    // 1000 callbacks of 33 frames end 40 frames into a block, so the reset below has something to
    // clear.
    EXPECT_NE(device.renderer.BlockFramePos(), 0u);
    device.renderer.RequestFadeOut();
    device.callback(33, plugin);
    device.callback(33, plugin);
    EXPECT_EQ(device.renderer.CallbacksSinceStart(), 1u);

    device.renderer.Prepare(0, 2);
    EXPECT_EQ(device.renderer.CallbacksSinceStart(), 0u);
    EXPECT_EQ(device.renderer.BlockFramePos(), 0u);
    EXPECT_FALSE(device.renderer.FadeOutRequested());
    EXPECT_FALSE(device.renderer.FadeOutDone());
    // A new stream starts its first block at frame 0 of its first buffer, faded in.
    CountingPlugin counting;
    const auto& out = device.callback(64, counting);
    EXPECT_EQ(counting.blockStarts.front(), device.buffer.data());
    // Frame 32 carries the value 33 at a gain of 32 / 64. A leftover from the old stream would
    // shift this number.
    EXPECT_DOUBLE_EQ(out[32], 33 * 0.5);
}

TEST(ApplyFades, RampsEachChannelOverItsLength) {
    struct Case {
        bool down;
        std::vector<double> gains;
    };
    // Over 4 frames the gain is i / 4 going up and (3 - i) / 4 going down, and it restarts for
    // each channel.
    for (const Case& c : {Case{false, {0.0, 0.25, 0.5, 0.75}}, Case{true, {0.75, 0.5, 0.25, 0.0}}}) {
        std::vector<double> buffer = {2, 2, 2, 2, -4, -4, -4, -4};
        iplug::ApplyFades(buffer.data(), 2, 4, c.down);
        for (int i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(buffer[i], 2 * c.gains[i]);
            EXPECT_DOUBLE_EQ(buffer[4 + i], -4 * c.gains[i]);
        }
    }
    std::vector<double> untouched = {3.0};
    // A length of zero or less must leave the samples alone.
    iplug::ApplyFades(untouched.data(), 1, 0, true);
    iplug::ApplyFades(untouched.data(), 1, -1, false);
    EXPECT_EQ(untouched[0], 3.0);
}
