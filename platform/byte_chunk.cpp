/*
 * Appends to and reads from the byte vector with bounds checks, leaving the data untouched when a
 * request does not fit.
 */
#include "platform/byte_chunk.h"

#include <climits>
#include <cstring>

namespace iplug {

int IByteChunk::PutBytes(const void* data, int size) {
    // Held in 64 bits so that the sum below cannot overflow int.
    const int64_t n = Size();
    if (size <= 0 || n + size > INT_MAX) return Size();
    const auto* bytes = static_cast<const uint8_t*>(data);
    mBytes.insert(mBytes.end(), bytes, bytes + size);
    return Size();
}

int IByteChunk::GetBytes(void* data, int size, int startPos) const {
    if (startPos < 0 || size < 0 || int64_t{startPos} + size > Size()) return -1;
    if (size > 0) std::memcpy(data, mBytes.data() + startPos, static_cast<size_t>(size));
    return startPos + size;
}

// A negative size empties the chunk; growth adds zero bytes.
void IByteChunk::Resize(int size) { mBytes.resize(size > 0 ? static_cast<size_t>(size) : 0); }

}  // namespace iplug
