// Writes the hand-made WAV images into a folder, as the fuzzer's seed corpus.
#include <string_view>
#include <vector>

#include "fuzz/seed_writer.h"
#include "tests/support/wav_images.h"

int main(int argc, char** argv) {
    const auto cases = wavimg::cases();
    std::vector<std::string_view> seeds;
    for (const wavimg::Case& c : cases)
        seeds.emplace_back(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
    return writeSeeds(argc, argv, seeds, "wav");
}
