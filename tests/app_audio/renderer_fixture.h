#pragma once
// A renderer over stand-in plugins, fed buffers that hold stale data.
#include <gtest/gtest.h>

#include <vector>

#include "app/app_audio_renderer.h"

using iplug::AppAudioRenderer;
using iplug::kAppBlockSize;

// Writes a frame counter that runs on from block to block: channel 0 gets
// the frame number + 1, channel 1 its negative.
struct CountingPlugin {
    long frame = 0;
    int blocks = 0;
    std::vector<double*> blockStarts;  // channel 0's pointer per block

    void operator()(double** inputs, double** outputs, int nFrames) {
        EXPECT_EQ(inputs, nullptr);
        EXPECT_EQ(nFrames, kAppBlockSize);
        ++blocks;
        blockStarts.push_back(outputs[0]);
        for (int i = 0; i < nFrames; ++i, ++frame) {
            outputs[0][i] = static_cast<double>(frame + 1);
            outputs[1][i] = -static_cast<double>(frame + 1);
        }
    }
};

// Renders 1.0 everywhere.
struct ConstantPlugin {
    int blocks = 0;
    void operator()(double**, double** outputs, int nFrames) {
        ++blocks;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < nFrames; ++i) outputs[c][i] = 1.0;
    }
};

struct Device {
    AppAudioRenderer renderer;
    std::vector<double> buffer;

    Device() { renderer.Prepare(0, 2); }

    // One callback of n frames into a buffer holding stale data.
    template <class Plugin>
    const std::vector<double>& callback(int n, Plugin& plugin) {
        buffer.assign(static_cast<size_t>(n) * 2, 123.0);
        renderer.Process(buffer.data(), nullptr, n, plugin);
        return buffer;
    }
};
