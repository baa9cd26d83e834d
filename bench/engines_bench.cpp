// Cost of each engine with eight held voices, in nanoseconds per sample and voice.
#include "engine_bench.h"
#include "opengine/fm_engine.h"
#include "opengine/pluck_engine.h"
#include "opengine/sub_engine.h"

#include <benchmark/benchmark.h>

namespace {

using enginebench::renderHeld;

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
