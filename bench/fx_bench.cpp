/*
 * Times two stereo effect paths, the effect rack and the tape echo followed by the macros, on
 * fixed noise. Each benchmark sets up its effects once, outside the timed loop, then processes the
 * same input block in every iteration while the effects keep their state.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "opengine/fx_chain.h"
#include "opengine/macro_fx.h"
#include "opengine/tape_engine.h"

namespace {

constexpr int kFrames = 64;
constexpr double kRate = 48000.0;

// The same seed gives the same block, so runs are comparable. The top 24 bits, which a float holds
// exactly, are scaled to -0.5 up to but not including 0.5: seed 1 becomes 1015568748, shifted
// 3967065, and the first sample is about -0.2635.
std::vector<float> noise(uint32_t seed) {
    std::vector<float> v(kFrames);
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    return v;
}

// The whole rack with every effect on, per 64-frame stereo block.
void BM_FxChainAllOn(benchmark::State& state) {
    opengine::FxChain fx;
    FxSettings& s = fx.settings;
    s.filterOn = s.gateOn = s.compOn = s.chorusOn = s.delayOn = s.reverbOn = true;
    s.filterLfoDepth = 0.5f;
    fx.prepare(kRate);
    const std::vector<float> inL = noise(1), inR = noise(2);
    std::vector<float> l(kFrames), r(kFrames);
    for (auto _ : state) {
        // The effects work in place, so without a fresh copy each pass would process the last
        // one's output. The copy is part of the measured time.
        l = inL;
        r = inR;
        fx.filter(l.data(), r.data(), kFrames);
        fx.gate(l.data(), r.data(), kFrames);
        fx.comp(l.data(), r.data(), kFrames);
        fx.chorus(l.data(), r.data(), kFrames);
        fx.delay(l.data(), r.data(), kFrames);
        fx.reverb(l.data(), r.data(), kFrames);
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
}
BENCHMARK(BM_FxChainAllOn);

// The tape echo with its mix on, then all four macros at 1, per 64-frame stereo block.
void BM_TapeAndMacros(benchmark::State& state) {
    opengine::TapeEngine tape;
    TapeSettings ts;
    ts.mix = 0.5f;
    tape.setSettings(ts);
    tape.prepare(kRate);
    opengine::MacroFx macros;
    for (float& a : macros.amounts) a = 1.0f;
    macros.voicing = &opengine::kMacroVoicing[3];  // the Sampler row also crushes
    macros.setTargets();
    macros.prepare(kRate);
    const std::vector<float> inL = noise(3), inR = noise(4);
    std::vector<float> l(kFrames), r(kFrames);
    for (auto _ : state) {
        l = inL;
        r = inR;
        tape.process(l.data(), r.data(), l.data(), r.data(), kFrames);
        macros.process(l.data(), r.data(), kFrames);
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
}
BENCHMARK(BM_TapeAndMacros);

}  // namespace
