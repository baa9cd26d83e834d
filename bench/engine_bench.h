#pragma once
// Shared set-up of the engine benchmarks: eight held voices, rendered in
// 64-sample blocks, reported in seconds per sample and voice.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>

#include "mpc/midi_event.h"

#include <benchmark/benchmark.h>

namespace enginebench {

inline constexpr int kBlock = 64;
inline constexpr int kVoices = 8;
inline constexpr uint8_t kNotes[kVoices] = {48, 52, 55, 59, 60, 64, 67, 71};

template <class Engine>
void playChord(Engine& e) {
    for (int i = 0; i < kVoices; ++i) {
        mpc::MidiEvent on;
        on.status = 0x90;
        on.data1 = kNotes[i];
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
    // On the heap, as in the instrument: a stack address would move with the
    // environment's size and, with it, the timings.
    auto engine = std::make_unique<Engine>();
    Engine& e = *engine;
    e.prepare(48000.0);
    e.setParams(params);
    playChord(e);
    alignas(64) float out[kBlock];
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

}  // namespace enginebench
