// Renders one of the instrument's benchmark cases (bench/instrument_cases.h)
// for 10 s of audio, for counting under callgrind:
//   bench_cases NAME     renders the case; only renderHeld is worth counting
//   bench_cases --list   names the cases
#include <cstdio>
#include <cstring>

#include "bench/instrument_cases.h"

namespace {

// The measured part: the blocks of one held chord, nothing of the set-up.
__attribute__((noinline)) void renderHeld(benchcase::Instrument& in) {
    for (int b = 0; b < benchcase::kHeldBlocks; ++b) in.block();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_cases NAME | --list\n");
        return 2;
    }
    for (const benchcase::Case& c : benchcase::cases()) {
        if (std::strcmp(argv[1], "--list") == 0) {
            std::printf("%s\n", c.name.c_str());
            continue;
        }
        if (c.name != argv[1]) continue;
        auto in = c.make();
        renderHeld(*in);
        return 0;
    }
    if (std::strcmp(argv[1], "--list") == 0) return 0;
    std::fprintf(stderr, "no case %s\n", argv[1]);
    return 2;
}
