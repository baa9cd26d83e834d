// Cost of the Dust, Void, Pulse and Orbit engines with eight held voices, in
// nanoseconds per sample and voice.
#include "engine_bench.h"
#include "opengine/dust_engine.h"
#include "opengine/orbit_engine.h"
#include "opengine/pulse_engine.h"
#include "opengine/void_engine.h"

namespace {

using enginebench::renderHeld;

void BM_DustEngine(benchmark::State& state) {
    opengine::DustParams p;
    p.crackle = 0.5f;
    renderHeld<opengine::DustEngine>(state, p);
}
BENCHMARK(BM_DustEngine);

void BM_VoidEngine(benchmark::State& state) { renderHeld<opengine::VoidEngine>(state, opengine::VoidParams{}); }
BENCHMARK(BM_VoidEngine);

void BM_PulseEngine(benchmark::State& state) { renderHeld<opengine::PulseEngine>(state, opengine::PulseParams{}); }
BENCHMARK(BM_PulseEngine);

void BM_OrbitEngine(benchmark::State& state) {
    opengine::OrbitParams p;
    p.partials = 8.0f;
    renderHeld<opengine::OrbitEngine>(state, p);
}
BENCHMARK(BM_OrbitEngine);

}  // namespace
