#pragma once
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mpc/param.h"
#include "mpc/process_context.h"
#include "mpc/program.h"

namespace mpc {

static_assert(std::atomic<float>::is_always_lock_free, "parameter values must be lock-free");
static_assert(std::atomic<int32_t>::is_always_lock_free, "currentProgram must be lock-free");

// Host notification: (context, opcode, index, value, ptr, normalised value); the result is ignored.
using HostCallback = intptr_t (*)(void* context, int32_t opcode, int32_t index, intptr_t value,
                                  void* ptr, float opt);

constexpr uint32_t fourCharCode(const char (&c)[5]) {
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
           (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3]));
}

// Base of an instrument: parameter table, one atomic normalised value per
// parameter, programs and the numbers the host gives it.
class Plugin {
public:
    Plugin() = default;
    // Other code holds pointers to the atomics; a plugin is never copied or moved.
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    virtual ~Plugin() = default;
    virtual void prepare(double sampleRate, int32_t maxBlockSize);
    virtual void reset();
    virtual void process(ProcessContext& context) = 0;
    virtual void parameterChanged(int32_t index, float plainValue);
    virtual void saveExtraState(std::vector<uint8_t>& data);
    virtual void loadExtraState(const uint8_t* data, size_t size);
    virtual bool formatValue(int32_t index, float value, std::string& text);

    // Appends a copy of the record; its value starts at toNormalised(defaultValue).
    int32_t addParam(const Param& param);
    // Out-of-range index: nothing happens. Otherwise stores the clamped value
    // (non-finite gives 0) and calls parameterChanged with its plain value.
    void setNormalised(int32_t index, float normalised);
    // Plain value of a parameter; index must be below the parameter count.
    // The mapping is repeated only when the normalised value has changed.
    float get(int32_t index) const {
        const auto i = static_cast<size_t>(index);
        const float x = values[i]->load(std::memory_order_relaxed);
        const uint64_t cached = plainCache[i]->load(std::memory_order_relaxed);
        if (static_cast<uint32_t>(cached >> 32) == std::bit_cast<uint32_t>(x))
            return std::bit_cast<float>(static_cast<uint32_t>(cached));
        return mapAndCache(i, x);
    }
    // Sets the parameters the program holds values for, then currentProgram
    // (release order). Returns false, changing nothing, for an index outside the list.
    bool applyProgram(int32_t index);
    // Tells the host about a stored value, when both hostCallback and hostContext are set.
    void notifyHost(int32_t index) const;

    int32_t paramCount() const { return static_cast<int32_t>(params.size()); }

    void* hostContext = nullptr;
    HostCallback hostCallback = nullptr;
    std::string pluginName = "ZANDREL";
    std::string vendorName = "BRELLIMASONIC";
    uint32_t uniqueId = fourCharCode("Zr7k");
    int32_t version = 1000;
    uint8_t isInstrument = 1;
    int32_t numInputChannels = 0;
    int32_t numOutputChannels = 2;
    uint16_t descriptorFlags = 0;
    uint64_t descriptorReserved = 0;

    std::vector<Param> params;
    // Allocated once per parameter; the addresses never change.
    std::vector<std::unique_ptr<std::atomic<float>>> values;
    // Per parameter, beside values: the bits of the normalised value get last
    // mapped (high word) and of its plain value (low word), in one word so
    // that every thread reads a matching pair. Records do not change after addParam.
    std::vector<std::unique_ptr<std::atomic<uint64_t>>> plainCache;
    std::vector<Program> programs;
    // The last writer wins; stored with release after the program's values, read with acquire.
    std::atomic<int32_t> currentProgram{0};
    double sampleRate = 44100.0;
    int32_t maxBlockSize = 128;
    bool prepared = false;

private:
    float mapAndCache(size_t index, float normalised) const;
};

}  // namespace mpc
