// Sampler cost: 8 voices looping, nanoseconds per sample per voice
// (items are voice-samples).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "opengine/sampler_engine.h"

// Times render alone: the 88200-sample sine, the parameters and the eight note-ons are set up
// before the loop, so they add nothing to the result. The benchmark's argument becomes the cutoff,
// and the registration below runs it at 18000 and at 2000.
static void BM_SamplerLoop8Voices(benchmark::State& state) {
    opengine::SampleBank bank;
    bank.count = 1;
    bank.slots[0].pcm.resize(88200);
    for (size_t i = 0; i < bank.slots[0].pcm.size(); ++i)
        bank.slots[0].pcm[i] = static_cast<int16_t>(20000 * std::sin(0.0373 * static_cast<double>(i)));

    opengine::SamplerEngine engine;
    engine.prepare(48000.0);
    // The engine gets a pointer to the bank, not the samples; bank is declared before engine, so
    // it is destroyed after it.
    engine.bank.store(&bank, std::memory_order_release);
    opengine::SamplerParams params;
    params.mode = opengine::SamplerEngine::kLoop;
    params.start = 0.1f;
    params.end = 0.9f;
    params.cutoffHz = static_cast<float>(state.range(0));
    params.resonance = 0.4f;
    engine.setParams(params);
    for (int k = 0; k < 8; ++k) {
        mpc::MidiEvent on;
        on.status = 0x90;
        on.data1 = static_cast<uint8_t>(48 + 3 * k);  // different rates, fractional positions
        on.data2 = 100;
        engine.handleMidi(on);
    }

    constexpr int kBlock = 64;
    std::vector<float> out(kBlock);
    for (auto _ : state) {
        engine.render(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock * 8);
    // kIsRate divides the count by the elapsed time and kInvert turns that into time per
    // voice-sample. 1000 iterations count as 1000 * 64 * 8 = 512000.
    state.counters["ns_per_sample_voice"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock * 8,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SamplerLoop8Voices)->ArgName("cutoff")->Arg(18000)->Arg(2000);
