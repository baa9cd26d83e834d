/*
 * Builds one shared sine table on first use and hands out a pointer to it.
 */
#include "mpc/dsp/wavetable_sine.h"

namespace mpc::dsp {

namespace {

struct Table {
    float v[WavetableSine::kTableSize + 2];
};

Table makeTable() {
    Table t{};
    // The factor 0.0009765625 is 1/1024, so entry 256 is a quarter cycle.
    for (int i = 0; i <= WavetableSine::kTableSize; ++i)
        t.v[i] = std::sin(static_cast<float>(i) * 6.2831855f * 0.0009765625f);
    t.v[WavetableSine::kTableSize + 1] = t.v[WavetableSine::kTableSize];
    return t;
}

}  // namespace

const float* WavetableSine::table() {
    static const Table t = makeTable();
    return t.v;
}

}  // namespace mpc::dsp
