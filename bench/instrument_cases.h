#pragma once
// The instrument's measured cases, shared by the benchmarks and the callgrind
// driver (tools/bench_cases.cpp): 48 kHz, 64-frame blocks, the notes MIDI 48 52
// 55 59 60 64 67 71 at velocity 100, held for 10 s.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "instrument/engine_access.h"
#include "instrument/op_synth.h"
#include "tests/support/plugin_folder.h"

namespace benchcase {

inline constexpr double kRate = 48000.0;
inline constexpr int kFrames = 64;
inline constexpr int kHeldBlocks = 7500;  // 10 s
inline constexpr uint8_t kNotes[8] = {48, 52, 55, 59, 60, 64, 67, 71};
inline constexpr const char* kEngineNames[OPSynth::kEngineCount] = {"FM",   "Pluck", "Sub",   "Sampler",
                                                                    "Dust", "Void",  "Pulse", "Orbit"};

// An empty sample folder: the sampler plays its built-in sample.
inline void usePluginFolder() {
    struct Folder {
        std::filesystem::path path = makePluginFolder("bench");
        ~Folder() { std::filesystem::remove_all(path); }
    };
    static const Folder folder;
}

struct Instrument {
    std::unique_ptr<OPSynth> synth;
    std::vector<float> left = std::vector<float>(kFrames), right = std::vector<float>(kFrames);
    float* channels[2] = {left.data(), right.data()};
    std::vector<mpc::MidiEvent> events;
    mpc::ProcessContext context;

    Instrument() {
        usePluginFolder();
        synth = std::make_unique<OPSynth>();
        synth->prepare(kRate, kFrames);
        context.outputs = channels;
        context.numOutputs = 2;
        context.numFrames = kFrames;
        context.sampleRate = kRate;
        effectsOff();
        block();
    }
    void set(int32_t index, float plain) {
        synth->setNormalised(index, synth->params[size_t(index)].toNormalised(plain));
    }
    void effectsOff() {
        using namespace param;
        for (int32_t on : {kFltOn, kGtOn, kCpOn, kChOn, kDlOn, kRvOn}) set(on, 0.0f);
        set(kTpMix, 0.0f);
        for (int32_t k = 0; k < 4; ++k) set(kMcTexture + k, 0.0f);
    }
    // Every effect, the tape echo and the four macros.
    void everythingOn() {
        using namespace param;
        for (int32_t on : {kFltOn, kGtOn, kCpOn, kChOn, kDlOn, kRvOn}) set(on, 1.0f);
        set(kFltLfo, 50.0f);
        set(kGtThresh, -80.0f);
        set(kTpMix, 50.0f);
        set(kStPan, 20.0f);
        for (int32_t k = 0; k < 4; ++k) set(kMcTexture + k, 60.0f);
    }
    void selectEngine(int engine) {
        set(param::kEngine, static_cast<float>(engine));
        block();
    }
    // The eight notes through the MIDI front end, at the next block's start.
    void play() {
        for (uint8_t n : kNotes) {
            mpc::MidiEvent e;
            e.status = 0x90;
            e.data1 = n;
            e.data2 = 100;
            events.push_back(e);
        }
    }
    // The eight notes straight into one engine, whichever receives MIDI.
    void playInto(int engine) {
        for (uint8_t n : kNotes) {
            mpc::MidiEvent e;
            e.status = 0x90;
            e.data1 = n;
            e.data2 = 100;
            withEngine(*synth, engine, [&e](auto& eng) { eng.handleMidi(e); });
        }
    }
    void block() {
        std::fill(left.begin(), left.end(), 0.0f);
        context.midiEvents = events.data();
        context.numMidiEvents = static_cast<int32_t>(events.size());
        synth->process(context);
        events.clear();
    }
};

// The cases by name. Each sets up an instrument whose notes start with its
// next block; restart() silences it and strikes the notes again.
struct Case {
    std::string name;
    int engine = -1;   // one engine with the eight notes, or -1
    bool notes = false;
    bool allEngines = false;  // all eight engines, 64 voices
    bool everything = false;  // every effect, tape and macro

    void restart(Instrument& in) const {
        in.synth->reset();
        if (allEngines)
            for (int e = 0; e < OPSynth::kEngineCount; ++e) in.playInto(e);
        else if (notes)
            in.play();
    }
    std::unique_ptr<Instrument> make() const {
        auto in = std::make_unique<Instrument>();
        if (engine >= 0) in->selectEngine(engine);
        // The sampler loops its sample, so that its notes sound for the whole 10 s.
        if (engine == 3) in->set(param::kSmMode, 2.0f);
        if (everything) in->everythingOn();
        in->block();
        restart(*in);
        return in;
    }
};

// "<Engine>-8" and "<Engine>-0" give the cost per extra voice; "idle", "all-on"
// (8 Orbit voices, everything on) and "worst" (64 voices, everything on).
inline std::vector<Case> cases() {
    std::vector<Case> out;
    for (int e = 0; e < OPSynth::kEngineCount; ++e) {
        out.push_back({std::string(kEngineNames[e]) + "-8", e, true, false, false});
        out.push_back({std::string(kEngineNames[e]) + "-0", e, false, false, false});
    }
    out.push_back({"idle", -1, false, false, false});
    out.push_back({"all-on", 7, true, false, true});
    out.push_back({"all-on-0", 7, false, false, true});
    out.push_back({"worst", -1, false, true, true});
    return out;
}

}  // namespace benchcase
