#pragma once
// An instrument prepared at 44.1 kHz with a 64-frame stereo block to render.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/engine_access.h"
#include "synth_env.h"

class SynthBlock : public ::testing::Test {
protected:
    static constexpr int kFrames = 64;

    std::unique_ptr<OPSynth> synth = makeSynth();
    std::vector<float> left = std::vector<float>(kFrames);
    std::vector<float> right = std::vector<float>(kFrames);
    std::vector<mpc::MidiEvent> events;

    void SetUp() override { synth->prepare(44100.0, kFrames); }

    void set(int32_t index, float plain) {
        synth->setNormalised(index, synth->params[size_t(index)].toNormalised(plain));
    }
    void event(int offset, uint8_t status, uint8_t d1, uint8_t d2) {
        mpc::MidiEvent e;
        e.frameOffset = offset;
        e.status = status;
        e.data1 = d1;
        e.data2 = d2;
        events.push_back(e);
    }
    void noteOn(int key, int offset = 0) { event(offset, 0x90, uint8_t(key), 100); }
    // A note straight into one engine, whichever is active.
    void engineNoteOn(int engine, int key) {
        mpc::MidiEvent e;
        e.status = 0x90;
        e.data1 = uint8_t(key);
        e.data2 = 100;
        withEngine(*synth, engine, [&e](auto& eng) { eng.handleMidi(e); });
    }

    // One block with the queued events; left starts at zero, right holds junk.
    void run(int frames = kFrames, int outputs = 2, bool withRight = true) {
        left.assign(size_t(std::max(frames, 1)), 0.0f);
        right.assign(size_t(std::max(frames, 1)), 123.0f);
        float* channels[2] = {left.data(), withRight ? right.data() : nullptr};
        mpc::ProcessContext c;
        c.outputs = channels;
        c.numOutputs = outputs;
        c.numFrames = frames;
        c.midiEvents = events.data();
        c.numMidiEvents = static_cast<int32_t>(events.size());
        synth->process(c);
        events.clear();
    }

    static bool silent(const std::vector<float>& v, size_t from = 0, size_t to = ~size_t(0)) {
        to = std::min(to, v.size());
        return std::all_of(v.begin() + long(from), v.begin() + long(to),
                           [](float x) { return x == 0.0f; });
    }

    // Held slots of one engine.
    int held(int engine) {
        int n = 0;
        withEngine(*synth, engine, [&n](auto& e) {
            for (const auto& slot : e.allocator.slots) n += slot.held ? 1 : 0;
        });
        return n;
    }
    bool pedalDown(int engine) {
        bool down = false;
        withEngine(*synth, engine, [&down](auto& e) { down = e.allocator.sustainPedal; });
        return down;
    }
};
