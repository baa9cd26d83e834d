// One standalone block of 64 frames at 48 kHz with 8 held notes: through the
// plugin's AppProcess, and the instrument's own block beside it. The
// difference is what the bridge adds.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "desktop/zandrel.h"
#include "instrument/op_synth.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kFrames = 64;
constexpr int kNotes = 8;

uint8_t noteNumber(int n) { return static_cast<uint8_t>(48 + n * 4); }

// The plugin's data folder below a temporary folder. A folder named like a WAV
// file keeps the factory samples out, so the sampler plays its built-in sample
// as in the instrument's own benchmarks.
void useDataFolder() {
    struct Folder {
        std::filesystem::path path;
        Folder() {
            char pattern[] = "/tmp/zandrel_bench_data.XXXXXX";
            if (!mkdtemp(pattern)) std::abort();
            path = pattern;
            std::filesystem::create_directories(path / "BRELLIMASONIC/ZANDREL/Content/Samples/keep.wav");
            setenv("XDG_DATA_HOME", pattern, 1);
        }
        ~Folder() { std::filesystem::remove_all(path); }
    };
    static const Folder folder;
}

// The plugin with 8 notes held through its device queue.
struct PluginBlock {
    std::unique_ptr<Zandrel> plug;
    std::vector<double> left = std::vector<double>(kFrames), right = std::vector<double>(kFrames);
    double* outs[2] = {left.data(), right.data()};

    PluginBlock() {
        useDataFolder();
        plug = std::make_unique<Zandrel>(iplug::InstanceInfo{});
        plug->SetSampleRate(kRate);
        plug->SetBlockSize(kFrames);
        plug->OnReset();
        for (int n = 0; n < kNotes; ++n) plug->mDeviceMidi.Push(iplug::IMidiMsg(0, 0x90, noteNumber(n), 100));
        for (int i = 0; i < 16; ++i) run();
    }
    void run() {
        plug->AppProcess(nullptr, outs, kFrames);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
};

// The instrument alone with the same 8 notes.
struct InstrumentBlock {
    std::unique_ptr<OPSynth> synth;
    std::vector<float> left = std::vector<float>(kFrames), right = std::vector<float>(kFrames);
    float* outs[2] = {left.data(), right.data()};
    std::vector<mpc::MidiEvent> notes = std::vector<mpc::MidiEvent>(kNotes);
    mpc::ProcessContext context;

    InstrumentBlock() {
        useDataFolder();
        synth = std::make_unique<OPSynth>();
        synth->prepare(kRate, kFrames);
        synth->reset();
        for (int n = 0; n < kNotes; ++n) {
            notes[static_cast<size_t>(n)].status = 0x90;
            notes[static_cast<size_t>(n)].data1 = noteNumber(n);
            notes[static_cast<size_t>(n)].data2 = 100;
        }
        context.outputs = outs;
        context.numOutputs = 2;
        context.numFrames = kFrames;
        context.sampleRate = kRate;
        context.midiEvents = notes.data();
        context.numMidiEvents = kNotes;
        for (int i = 0; i < 16; ++i) run();
    }
    void run() {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        synth->process(context);
        context.numMidiEvents = 0;
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
};

void BM_BridgeAppProcessEightNotes(benchmark::State& state) {
    PluginBlock b;
    for (auto _ : state) b.run();
}
BENCHMARK(BM_BridgeAppProcessEightNotes);

void BM_BridgeInstrumentEightNotes(benchmark::State& state) {
    InstrumentBlock b;
    for (auto _ : state) b.run();
}
BENCHMARK(BM_BridgeInstrumentEightNotes);

// Both in turn, so that the load of a shared machine falls on both alike. The
// counter "overhead_pct" is the plugin's extra time over the instrument's.
void BM_BridgeOverhead(benchmark::State& state) {
    PluginBlock plugin;
    InstrumentBlock instrument;
    using Clock = std::chrono::steady_clock;
    double pluginSeconds = 0, instrumentSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        instrument.run();
        const auto t1 = Clock::now();
        plugin.run();
        const auto t2 = Clock::now();
        instrumentSeconds += std::chrono::duration<double>(t1 - t0).count();
        pluginSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["overhead_pct"] = 100.0 * (pluginSeconds - instrumentSeconds) / instrumentSeconds;
}
BENCHMARK(BM_BridgeOverhead)->Repetitions(5);

}  // namespace
