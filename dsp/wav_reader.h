#pragma once
// RIFF/WAVE decoding: PCM 8/16/24/32-bit and 32-bit float, any chunk order.
#include <cstdint>
#include <string>
#include <vector>

namespace dsp {

struct WavData {
    double sampleRate = 44100.0;
    std::vector<std::vector<float>> channels;  // one per channel, equal lengths, -1..1
};

// Decodes a whole file image. On false, `out` may hold a rate and empty
// channels and must not be used.
bool parseWav(const std::vector<uint8_t>& bytes, WavData& out);

// Reads the file whole and decodes it. A file that does not open, is not a
// regular file (logged) or is larger than maxBytes gives false and leaves
// `out` unchanged; a named pipe never blocks the call.
bool loadWav(const std::string& path, WavData& out, uint64_t maxBytes = UINT64_MAX);

}  // namespace dsp
