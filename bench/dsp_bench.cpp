// Per-sample cost of the oscillator, the filter and the sine table: one sample per iteration.
#include "mpc/dsp/poly_blep_osc.h"
#include "mpc/dsp/svf.h"
#include "mpc/dsp/wavetable_sine.h"

#include <benchmark/benchmark.h>

using mpc::dsp::PolyBlepOsc;
using mpc::dsp::SVF;
using mpc::dsp::WavetableSine;

static void BM_PolyBlepOsc(benchmark::State& state) {
    PolyBlepOsc osc;
    osc.shape = static_cast<PolyBlepOsc::Shape>(state.range(0));
    osc.setSampleRate(48000.0f);
    osc.setFrequency(1234.5f);  // often near an edge, so the corrections count
    for (auto _ : state) benchmark::DoNotOptimize(osc.process());
}
BENCHMARK(BM_PolyBlepOsc)
    ->ArgName("shape")
    ->Arg(static_cast<int>(PolyBlepOsc::Shape::Sine))
    ->Arg(static_cast<int>(PolyBlepOsc::Shape::Triangle))
    ->Arg(static_cast<int>(PolyBlepOsc::Shape::Saw))
    ->Arg(static_cast<int>(PolyBlepOsc::Shape::Pulse));

static void BM_SVF(benchmark::State& state) {
    SVF filter;
    filter.setSampleRate(48000.0f);
    filter.setup(1500.0f, 0.7f);
    filter.drive = static_cast<float>(state.range(0));
    float x = 0.5f;
    for (auto _ : state) {
        x = -x;  // a square at half the rate keeps the filter busy
        benchmark::DoNotOptimize(filter.process(x, SVF::Mode::LowPass));
    }
}
BENCHMARK(BM_SVF)->ArgName("drive")->Arg(1)->Arg(3);

static void BM_WavetableSine(benchmark::State& state) {
    WavetableSine::table();
    WavetableSine sine;
    sine.setSampleRate(48000.0f);
    sine.setFrequency(440.0f);
    for (auto _ : state) benchmark::DoNotOptimize(sine.process(0.0f));
}
BENCHMARK(BM_WavetableSine);

// The sine modulates its own phase, as FM feedback does: each sample waits for the last.
static void BM_WavetableSineFeedback(benchmark::State& state) {
    WavetableSine::table();
    WavetableSine sine;
    sine.setSampleRate(48000.0f);
    sine.setFrequency(440.0f);
    float y = 0.0f;
    for (auto _ : state) {
        y = sine.process(y * 0.25f);
        benchmark::DoNotOptimize(y);
    }
}
BENCHMARK(BM_WavetableSineFeedback);
