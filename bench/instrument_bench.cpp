// The whole instrument per 64-frame block at 48 kHz, with the notes MIDI 48 52
// 55 59 60 64 67 71 at velocity 100 held for 10 s (then struck again), in
// thread CPU time. Counters: "ns_per_block"; "extra_voice_ns", the cost of one
// more voice per block; "rtf", seconds of audio rendered per second of CPU.
// scripts/callgrind-bench counts instructions for the same cases.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>

#include "instrument_cases.h"

namespace {

using benchcase::Case;
using benchcase::Instrument;
using benchcase::kFrames;
using benchcase::kHeldBlocks;
using benchcase::kRate;

constexpr int kChunk = 75;  // blocks per iteration, 0.1 s

double threadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

const Case& named(const std::string& name) {
    static const std::vector<Case> all = benchcase::cases();
    for (const Case& c : all)
        if (c.name == name) return c;
    std::abort();
}

// Blocks of one case, timed in chunks; the 10 s restarts are not timed.
struct Timed {
    const Case& c;
    std::unique_ptr<Instrument> in = c.make();
    int played = 0;
    double seconds = 0.0;
    int64_t blocks = 0;

    explicit Timed(const Case& k) : c(k) {}
    // Times whole runs of blocks: a clock read per block would cost more than an idle block.
    void run(int count) {
        while (count > 0) {
            if (played == kHeldBlocks) {
                c.restart(*in);
                played = 0;
            }
            const int chunk = std::min(count, kHeldBlocks - played);
            const double t0 = threadSeconds();
            for (int i = 0; i < chunk; ++i) {
                in->block();
                benchmark::DoNotOptimize(in->left.data());
            }
            seconds += threadSeconds() - t0;
            played += chunk;
            blocks += chunk;
            count -= chunk;
        }
    }
    double nsPerBlock() const { return blocks ? seconds * 1e9 / static_cast<double>(blocks) : 0.0; }
};

void report(benchmark::State& state, const Timed& t) {
    state.counters["ns_per_block"] = t.nsPerBlock();
    state.counters["rtf"] = static_cast<double>(t.blocks) * kFrames / kRate / t.seconds;
}

// One engine: eight voices against none, block by block in turn.
void BM_PerExtraVoice(benchmark::State& state, const char* engine) {
    Timed loud(named(std::string(engine) + "-8")), quiet(named(std::string(engine) + "-0"));
    for (auto _ : state) {
        const double before = loud.seconds;
        loud.run(kChunk);
        quiet.run(kChunk);
        state.SetIterationTime(loud.seconds - before);
    }
    report(state, loud);
    state.counters["extra_voice_ns"] = (loud.nsPerBlock() - quiet.nsPerBlock()) / 8.0;
}

void BM_Case(benchmark::State& state, const char* name) {
    Timed t(named(name));
    for (auto _ : state) {
        const double before = t.seconds;
        t.run(kChunk);
        state.SetIterationTime(t.seconds - before);
    }
    report(state, t);
}

}  // namespace

BENCHMARK_CAPTURE(BM_PerExtraVoice, FM, "FM")->UseManualTime();
BENCHMARK_CAPTURE(BM_PerExtraVoice, Pluck, "Pluck")->UseManualTime();
BENCHMARK_CAPTURE(BM_PerExtraVoice, Sub, "Sub")->UseManualTime();
BENCHMARK_CAPTURE(BM_PerExtraVoice, Sampler, "Sampler")->UseManualTime();
BENCHMARK_CAPTURE(BM_PerExtraVoice, Dust, "Dust")->UseManualTime();
BENCHMARK_CAPTURE(BM_PerExtraVoice, Void, "Void")->UseManualTime();
BENCHMARK_CAPTURE(BM_PerExtraVoice, Pulse, "Pulse")->UseManualTime();
BENCHMARK_CAPTURE(BM_PerExtraVoice, Orbit, "Orbit")->UseManualTime();
// No notes, effects off.
BENCHMARK_CAPTURE(BM_Case, Idle, "idle")->UseManualTime();
// Every effect, the tape echo, the four macros and 8 Orbit voices; and without the voices.
BENCHMARK_CAPTURE(BM_Case, EverythingOn, "all-on")->UseManualTime();
BENCHMARK_CAPTURE(BM_Case, EverythingOnNoNotes, "all-on-0")->UseManualTime();
// The worst case: 64 voices over the eight engines, everything on.
BENCHMARK_CAPTURE(BM_Case, WorstCase, "worst")->UseManualTime();
