// The whole instrument per 64-frame block at 48 kHz. The counter "rtf" is the
// real-time factor: seconds of audio rendered per second of CPU time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "instrument/engine_access.h"
#include "instrument/op_synth.h"
#include "tests/support/plugin_folder.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kFrames = 64;

void usePluginFolder() {
    struct Folder {
        std::filesystem::path path = makePluginFolder("bench");
        ~Folder() { std::filesystem::remove_all(path); }
    };
    static const Folder folder;
}

struct Bench {
    std::unique_ptr<OPSynth> synth;
    std::vector<float> left = std::vector<float>(kFrames), right = std::vector<float>(kFrames);
    float* channels[2] = {left.data(), right.data()};
    mpc::ProcessContext context;

    Bench() {
        usePluginFolder();
        synth = std::make_unique<OPSynth>();
        synth->prepare(kRate, kFrames);
        context.outputs = channels;
        context.numOutputs = 2;
        context.numFrames = kFrames;
        context.sampleRate = kRate;
    }
    void set(int32_t index, float plain) {
        synth->setNormalised(index, synth->params[size_t(index)].toNormalised(plain));
    }
    void everythingOn() {
        using namespace param;
        for (int32_t on : {kFltOn, kGtOn, kCpOn, kChOn, kDlOn, kRvOn}) set(on, 1.0f);
        set(kFltLfo, 50.0f);
        set(kGtThresh, -80.0f);
        set(kTpMix, 50.0f);
        set(kStPan, 20.0f);
        for (int32_t k = 0; k < 4; ++k) set(kMcTexture + k, 60.0f);
    }
    // Eight held notes, straight into the engine.
    void hold(int engine) {
        for (int n = 0; n < 8; ++n) {
            mpc::MidiEvent e;
            e.status = 0x90;
            e.data1 = static_cast<uint8_t>(48 + n * 4);
            e.data2 = 100;
            withEngine(*synth, engine, [&e](auto& eng) { eng.handleMidi(e); });
        }
    }
    void block() {
        std::fill(left.begin(), left.end(), 0.0f);
        synth->process(context);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    void run(benchmark::State& state) {
        for (int i = 0; i < 16; ++i) block();  // past the fades and the macro smoothers
        for (auto _ : state) block();
        state.counters["rtf"] = benchmark::Counter(
            static_cast<double>(state.iterations()) * kFrames / kRate, benchmark::Counter::kIsRate);
    }
};

void BM_InstrumentAtRest(benchmark::State& state) {
    Bench b;
    b.run(state);
}
BENCHMARK(BM_InstrumentAtRest);

// 8 voices on one engine (the argument, EngineIndex) with every effect, the
// tape echo and the macros on.
void BM_InstrumentEightVoicesAllEffects(benchmark::State& state) {
    Bench b;
    const int engine = static_cast<int>(state.range(0));
    b.set(param::kEngine, static_cast<float>(engine));
    b.everythingOn();
    b.block();
    b.hold(engine);
    b.run(state);
}
BENCHMARK(BM_InstrumentEightVoicesAllEffects)->DenseRange(0, 7);

// The worst case: all eight engines sounding 8 voices each, every stage on.
void BM_InstrumentAllEnginesSounding(benchmark::State& state) {
    Bench b;
    b.everythingOn();
    b.block();
    for (int engine = 0; engine < OPSynth::kEngineCount; ++engine) b.hold(engine);
    b.run(state);
}
BENCHMARK(BM_InstrumentAllEnginesSounding);

}  // namespace
