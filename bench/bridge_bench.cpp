// One standalone block of 64 frames at 48 kHz with 8 held notes: through the
// plugin's AppProcess, and the instrument's own block beside it. The
// difference is what the bridge adds.
#include <benchmark/benchmark.h>
#include <stdlib.h>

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

void BM_BridgeAppProcessEightNotes(benchmark::State& state) {
    useDataFolder();
    auto plug = std::make_unique<Zandrel>(iplug::InstanceInfo{});
    plug->SetSampleRate(kRate);
    plug->SetBlockSize(kFrames);
    plug->OnReset();
    std::vector<double> left(kFrames), right(kFrames);
    double* outs[2] = {left.data(), right.data()};
    for (int n = 0; n < kNotes; ++n) plug->mDeviceMidi.Push(iplug::IMidiMsg(0, 0x90, noteNumber(n), 100));
    for (int i = 0; i < 16; ++i) plug->AppProcess(nullptr, outs, kFrames);
    for (auto _ : state) {
        plug->AppProcess(nullptr, outs, kFrames);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
}
BENCHMARK(BM_BridgeAppProcessEightNotes);

void BM_BridgeInstrumentEightNotes(benchmark::State& state) {
    useDataFolder();
    auto synth = std::make_unique<OPSynth>();
    synth->prepare(kRate, kFrames);
    synth->reset();
    std::vector<float> left(kFrames), right(kFrames);
    float* outs[2] = {left.data(), right.data()};
    std::vector<mpc::MidiEvent> notes(kNotes);
    for (int n = 0; n < kNotes; ++n) {
        notes[static_cast<size_t>(n)].status = 0x90;
        notes[static_cast<size_t>(n)].data1 = noteNumber(n);
        notes[static_cast<size_t>(n)].data2 = 100;
    }
    mpc::ProcessContext context;
    context.outputs = outs;
    context.numOutputs = 2;
    context.numFrames = kFrames;
    context.sampleRate = kRate;
    context.midiEvents = notes.data();
    context.numMidiEvents = kNotes;
    auto block = [&] {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        synth->process(context);
        context.numMidiEvents = 0;
    };
    for (int i = 0; i < 16; ++i) block();
    for (auto _ : state) {
        block();
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
}
BENCHMARK(BM_BridgeInstrumentEightNotes);

}  // namespace
