// libFuzzer target: any byte image must decode or be rejected, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp/wav_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    dsp::WavData out;
    if (dsp::parseWav(bytes, out)) {
        // Every channel must hold the same, non-zero number of frames.
        if (out.channels.empty()) __builtin_trap();
        for (const auto& ch : out.channels)
            if (ch.empty() || ch.size() != out.channels[0].size()) __builtin_trap();
    }
    return 0;
}
