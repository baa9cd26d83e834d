// Writes plugin state chunks into a folder, as the fuzzer's seed corpus: the
// values at their middle, then an extra-state block whole, cut short or missing.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/seed_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put(Bytes& b, const void* p, size_t n) {
    const auto* u = static_cast<const uint8_t*>(p);
    b.insert(b.end(), u, u + n);
}

Bytes values(double v) {
    Bytes b;
    for (int i = 0; i < 156; ++i) put(b, &v, 8);
    return b;
}

Bytes withExtra(Bytes b, uint32_t length, const Bytes& extra) {
    put(b, &length, 4);
    b.insert(b.end(), extra.begin(), extra.end());
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    Bytes extra = {'Z', 'K', 'X', '3'};
    for (float f : {0.1f, 0.2f, 0.3f, 0.4f, 0.9f, 0.8f, 0.7f, 0.6f}) put(extra, &f, 4);
    const Bytes old = {'Z', 'K', 'X', '2', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes seeds[] = {
        withExtra(values(0.5), 36, extra),
        withExtra(values(1.0), 20, old),
        withExtra(values(0.25), 36, Bytes(extra.begin(), extra.begin() + 10)),
        withExtra(values(0.0), 0, {}),
        values(0.75),
        Bytes(100, 0x3F),
    };
    std::vector<std::string_view> views;
    for (const Bytes& s : seeds) views.emplace_back(reinterpret_cast<const char*>(s.data()), s.size());
    return writeSeeds(argc, argv, views, "bin");
}
