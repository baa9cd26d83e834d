/*
 * Gives each test its own plugin and drives it the way the application does: MIDI goes in through
 * midi(), and block() renders into `left` and `right`.
 */
#pragma once
// A real plugin, prepared for 64-frame blocks at 48 kHz, and its outputs.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "desktop/zandrel.h"
#include "instrument/param_table.h"

class ZandrelTest : public ::testing::Test {
protected:
    static constexpr int kFrames = 64;

    void SetUp() override {
        plug = std::make_unique<Zandrel>(iplug::InstanceInfo{});
        plug->SetSampleRate(48000.0);
        plug->SetBlockSize(kFrames);
        // Comes last, after the rate and block size it has to work with are set.
        plug->OnReset();
    }

    void block(int frames = kFrames) {
        // Filled with 1.0 so that samples the plugin leaves unwritten show up. A negative count
        // gives empty buffers but is passed on unchanged.
        left.assign(static_cast<size_t>(std::max(frames, 0)), 1.0);
        right.assign(left.size(), 1.0);
        double* outs[2] = {left.data(), right.data()};
        plug->AppProcess(nullptr, outs, frames);
    }

    void midi(uint8_t status, uint8_t data1, uint8_t data2) {
        plug->ProcessMidiMsg(iplug::IMidiMsg(0, status, data1, data2));
    }

    // The instrument's plain value of a parameter.
    float plain(int index) const { return plug->mCore->getPlain(index); }

    std::unique_ptr<Zandrel> plug;
    std::vector<double> left, right;
};
