/*
 * Converts bytes to padded Base64 and back by packing three bytes, or four characters, into one
 * 24-bit group. Decoding is all or nothing: the first bad character discards what was already
 * decoded.
 */
#include "platform/base64.h"

namespace iplug {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// '=' also gives -1, so the decoder rejects padding anywhere it has not accepted it first.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string base64Encode(const void* data, size_t size) {
    const auto* in = static_cast<const uint8_t*>(data);
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        const size_t n = size - i < 3 ? size - i : 3;
        // Absent bytes stay zero in the group. The single byte 0x4D gives 0x4D0000, whose top
        // sextets 19 and 16 are "TQ", and the output is "TQ==".
        uint32_t group = uint32_t(in[i]) << 16;
        if (n > 1) group |= uint32_t(in[i + 1]) << 8;
        if (n > 2) group |= in[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += n > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[group & 63] : '=';
    }
    return out;
}

std::optional<std::vector<uint8_t>> base64Decode(std::string_view text) {
    // Empty text passes and gives an empty vector, which differs from no result.
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        uint32_t group = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding still shifts the group, so the real bytes stay in the same positions: "TQ=="
            // becomes 0x4D0000 and yields only 0x4D.
            if (c == '=' && last && k >= 2) {
                ++pad;
                group <<= 6;
                continue;
            }
            const int v = sextet(c);
            if (v < 0 || pad > 0) return std::nullopt;  // bad character, or data after padding
            group = (group << 6) | uint32_t(v);
        }
        out.push_back(uint8_t(group >> 16));
        if (pad < 2) out.push_back(uint8_t(group >> 8));
        if (pad < 1) out.push_back(uint8_t(group));
    }
    return out;
}

}  // namespace iplug
