#pragma once
// An instrument prepared at 44.1 kHz with a 64-frame stereo block to render.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/engine_access.h"
#include "synth_env.h"

// Stores a plain value the way the editor and the host do.
inline void setPlain(OPSynth& synth, int32_t index, float plain) {
    synth.setNormalised(index, synth.params[size_t(index)].toNormalised(plain));
}

inline mpc::MidiEvent midiEvent(int offset, uint8_t status, uint8_t d1, uint8_t d2) {
    mpc::MidiEvent e;
    e.frameOffset = offset;
    e.status = status;
    e.data1 = d1;
    e.data2 = d2;
    return e;
}

// One parameter set to a plain value and the record field it must give.
template <class Record>
struct ParamRow {
    int32_t index;
    float plain;
    float (*field)(const Record&);
    float expected;
};

class SynthBlock : public ::testing::Test {
protected:
    static constexpr int kFrames = 64;

    std::unique_ptr<OPSynth> synth = makeSynth();
    std::vector<float> left = std::vector<float>(kFrames);
    std::vector<float> right = std::vector<float>(kFrames);
    std::vector<mpc::MidiEvent> events;

    void SetUp() override { synth->prepare(44100.0, kFrames); }

    void set(int32_t index, float plain) { setPlain(*synth, index, plain); }
    void event(int offset, uint8_t status, uint8_t d1, uint8_t d2) {
        events.push_back(midiEvent(offset, status, d1, d2));
    }
    void noteOn(int key, int offset = 0) { event(offset, 0x90, uint8_t(key), 100); }
    // A note straight into one engine, whichever is active.
    void engineNoteOn(int engine, int key) {
        const mpc::MidiEvent e = midiEvent(0, 0x90, uint8_t(key), 100);
        withEngine(*synth, engine, [&e](auto& eng) { eng.handleMidi(e); });
    }

    // Sets every row, reads the record back and compares each field.
    template <class Record, size_t N, class Read>
    void expectFields(const ParamRow<Record> (&rows)[N], Read read) {
        for (const auto& r : rows) set(r.index, r.plain);
        const Record record = read();
        for (const auto& r : rows)
            EXPECT_NEAR(r.field(record), r.expected, std::fabs(r.expected) * 2e-5f + 1e-6f)
                << synth->params[size_t(r.index)].id;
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
        process(c);
        events.clear();
    }
    virtual void process(mpc::ProcessContext& c) { synth->process(c); }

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
