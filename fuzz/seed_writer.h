#pragma once
// The shared body of the seed programs: each seed becomes FOLDER/seedN.EXT.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Returns the program's exit code: 2 for a wrong call, 1 when a file cannot be written.
inline int writeSeeds(int argc, char** argv, const std::vector<std::string_view>& seeds,
                      const char* extension) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    int n = 0;
    for (std::string_view seed : seeds) {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++) + "." + extension;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        const bool written = f && std::fwrite(seed.data(), 1, seed.size(), f) == seed.size();
        if (f) std::fclose(f);
        if (!written) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
