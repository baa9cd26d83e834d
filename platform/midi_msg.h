#pragma once
// MIDI messages as the kit passes them between the host, the processor and the editor.
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace iplug {

struct IMidiMsg {
    int32_t mOffset = 0;  // frame within the block
    uint8_t mStatus = 0;
    uint8_t mData1 = 0;
    uint8_t mData2 = 0;

    IMidiMsg() = default;
    IMidiMsg(int32_t offset, uint8_t status, uint8_t data1, uint8_t data2)
        : mOffset(offset), mStatus(status), mData1(data1), mData2(data2) {}
};

// A SysEx message handed to the processor; the bytes belong to the caller.
struct ISysEx {
    int32_t mOffset = 0;
    const uint8_t* mData = nullptr;
    int32_t mSize = 0;
};

// A SysEx message held by value, for the queues.
struct SysExData {
    static constexpr int32_t kMaxSize = 512;

    int32_t mOffset = 0;
    int32_t mSize = 0;
    uint8_t mData[kMaxSize] = {};

    SysExData() = default;
    // Keeps at most kMaxSize bytes.
    SysExData(int32_t offset, int32_t size, const void* data) : mOffset(offset) {
        mSize = std::clamp(size, 0, kMaxSize);
        if (data && mSize > 0) std::memcpy(mData, data, static_cast<size_t>(mSize));
    }
};

}  // namespace iplug
