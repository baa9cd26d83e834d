// Writes the hand-made WAV images into a folder, as the fuzzer's seed corpus.
#include <cstdio>
#include <string>

#include "tests/support/wav_images.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    int n = 0;
    for (const wavimg::Case& c : wavimg::cases()) {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++) + ".wav";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(c.bytes.data(), 1, c.bytes.size(), f) != c.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(f);
    }
    return 0;
}
