// Cost of each engine with eight held voices, in nanoseconds per sample and voice.
#include <algorithm>

#include "mpc/midi_event.h"
#include "opengine/fm_engine.h"
#include "opengine/pluck_engine.h"
#include "opengine/sub_engine.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kBlock = 64;
constexpr int kVoices = 8;

template <class Engine>
void playChord(Engine& e) {
    for (int i = 0; i < kVoices; ++i) {
        mpc::MidiEvent on;
        on.status = 0x90;
        on.data1 = static_cast<uint8_t>(48 + 3 * i);
        on.data2 = 100;
        e.handleMidi(on);
    }
}

template <class Engine>
bool allSounding(const Engine& e) {
    return std::all_of(std::begin(e.allocator.slots), std::end(e.allocator.slots),
                       [](const auto& s) { return s.active; });
}

template <class Engine, class Params>
void renderHeld(benchmark::State& state, const Params& params) {
    Engine e;
    e.prepare(44100.0);
    e.setParams(params);
    playChord(e);
    float out[kBlock];
    for (auto _ : state) {
        std::fill(std::begin(out), std::end(out), 0.0f);
        e.render(out, kBlock);
        benchmark::DoNotOptimize(out);
        if (!allSounding(e)) {
            // Notes that have died away are played again, so eight always sound.
            state.PauseTiming();
            e.reset();
            playChord(e);
            state.ResumeTiming();
        }
    }
    // Shown in seconds with an SI prefix: "25n" is 25 ns.
    state.counters["per_sample_voice"] =
        benchmark::Counter(kBlock * kVoices,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FmEngine(benchmark::State& state) {
    opengine::FmParams p;
    p.depth = 0.6f;
    p.feedback = 0.4f;
    renderHeld<opengine::FmEngine>(state, p);
}
BENCHMARK(BM_FmEngine);

void BM_PluckEngine(benchmark::State& state) {
    renderHeld<opengine::PluckEngine>(state, opengine::PluckParams{});
}
BENCHMARK(BM_PluckEngine);

void BM_SubEngine(benchmark::State& state) {
    renderHeld<opengine::SubEngine>(state, opengine::SubParams{});
}
BENCHMARK(BM_SubEngine);

}  // namespace
