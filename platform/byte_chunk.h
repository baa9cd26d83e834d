#pragma once
// A growing block of bytes for plugin state. Reads take a start position and
// return the position after what they read, or -1 when the bytes are not there.
#include <bit>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace iplug {

static_assert(std::endian::native == std::endian::little, "chunks are little-endian");

class IByteChunk {
public:
    // Appends size bytes; returns the new size (unchanged when size < 0 or the chunk would pass 2 GiB).
    int PutBytes(const void* data, int size);
    // Copies size bytes from startPos; returns startPos + size or -1.
    int GetBytes(void* data, int size, int startPos) const;

    template <typename T>
    int Put(const T* value) {
        static_assert(std::is_trivially_copyable_v<T>);
        return PutBytes(value, static_cast<int>(sizeof(T)));
    }
    template <typename T>
    int Get(T* value, int startPos) const {
        static_assert(std::is_trivially_copyable_v<T>);
        return GetBytes(value, static_cast<int>(sizeof(T)), startPos);
    }

    int Size() const { return static_cast<int>(mBytes.size()); }
    void Resize(int size);
    void Clear() { mBytes.clear(); }
    const uint8_t* GetData() const { return mBytes.data(); }
    uint8_t* GetData() { return mBytes.data(); }

private:
    std::vector<uint8_t> mBytes;
};

}  // namespace iplug
