/*
 * Stores the host parameters, then a 4-byte length and the core's extra bytes. Loading fills the
 * host parameters first and copies them into the core from there.
 */
#include <algorithm>
#include <cstdint>
#include <vector>

#include "desktop/zandrel.h"

namespace {

constexpr uint32_t kMaxExtraBytes = 0xFFFFFF;

}  // namespace

bool Zandrel::SerializeState(iplug::IByteChunk& chunk) const {
    if (!SerializeParams(chunk)) return false;
    std::vector<uint8_t> extra;
    mCore->saveExtra(extra);
    const uint32_t n = static_cast<uint32_t>(extra.size());
    chunk.Put(&n);
    if (n > 0) chunk.PutBytes(extra.data(), static_cast<int>(n));
    return true;
}

int Zandrel::UnserializeState(const iplug::IByteChunk& chunk, int startPos) {
    int pos = UnserializeParams(chunk, startPos);

    const int n = std::min(mCore->numParams(), kNumParams);
    for (int i = 0; i < n; ++i)
        mCore->setPlain(i, mCore->toPlain(i, static_cast<float>(GetParam(i)->Value())));

    uint32_t size = 0;
    // The length must be 1 to kMaxExtraBytes and end inside the chunk; otherwise pos stays just
    // after the parameters. The 64-bit sum cannot overflow.
    if (pos >= 0 && chunk.Get(&size, pos) >= 0 && size >= 1 && size <= kMaxExtraBytes &&
        int64_t{pos} + 4 + size <= chunk.Size()) {
        const std::vector<uint8_t> extra(chunk.GetData() + pos + 4, chunk.GetData() + pos + 4 + size);
        mCore->loadExtra(extra.data(), extra.size());
        pos += 4 + static_cast<int>(size);
    }

    // Marks every value as unsent, so the next OnIdle passes the restored ones to the editor.
    std::fill(mLastSent.begin(), mLastSent.end(), -1.0f);
    return pos;
}
