/*
 * Keeps the parameter records, their atomic values and the cached plain values in step: three
 * vectors sharing one index, grown together by addParam. Changes go through setNormalised, also
 * those of a program, so parameterChanged hears of each. The virtual hooks do nothing by default.
 */
#include "mpc/plugin.h"

#include <algorithm>

namespace mpc {

void Plugin::prepare(double, int32_t) {}
void Plugin::reset() {}
void Plugin::parameterChanged(int32_t, float) {}
void Plugin::saveExtraState(std::vector<uint8_t>&) {}
void Plugin::loadExtraState(const uint8_t*, size_t) {}
bool Plugin::formatValue(int32_t, float, std::string&) { return false; }

// Growing the vectors can move their storage, so parameters must be added before other threads use
// the plugin.
int32_t Plugin::addParam(const Param& param) {
    params.push_back(param);
    values.push_back(std::make_unique<std::atomic<float>>(param.toNormalised(param.defaultValue)));
    plainCache.push_back(std::make_unique<std::atomic<uint64_t>>());
    // A fresh cache word of 0 would claim that normalised 0 maps to plain 0, wrong for a range
    // starting at 20.
    mapAndCache(params.size() - 1, values.back()->load(std::memory_order_relaxed));
    return paramCount() - 1;
}

float Plugin::mapAndCache(size_t index, float normalised) const {
    const float plain = params[index].toPlain(normalised);
    plainCache[index]->store((static_cast<uint64_t>(std::bit_cast<uint32_t>(normalised)) << 32) |
                                 std::bit_cast<uint32_t>(plain),
                             std::memory_order_relaxed);
    return plain;
}

void Plugin::setNormalised(int32_t index, float normalised) {
    if (index < 0 || index >= paramCount()) return;
    const float x = sanitiseNormalised(normalised);
    // Stored before the hook runs, so an override calling get sees the new value.
    values[static_cast<size_t>(index)]->store(x, std::memory_order_relaxed);
    parameterChanged(index, params[static_cast<size_t>(index)].toPlain(x));
}

bool Plugin::applyProgram(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= programs.size()) return false;
    const Program& program = programs[static_cast<size_t>(index)];
    // A shorter program leaves the remaining parameters alone; surplus values are ignored.
    const size_t n = std::min(params.size(), program.values.size());
    for (size_t i = 0; i < n; ++i)
        setNormalised(static_cast<int32_t>(i), params[i].toNormalised(program.values[i]));
    // After the values: a block that acquires the new number sees them all.
    currentProgram.store(index, std::memory_order_release);
    return true;
}

void Plugin::notifyHost(int32_t index) const {
    if (!hostCallback || !hostContext || index < 0 || index >= paramCount()) return;
    hostCallback(hostContext, 0, index, 0, nullptr,
                 values[static_cast<size_t>(index)]->load(std::memory_order_relaxed));
}

}  // namespace mpc
