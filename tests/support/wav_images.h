/*
 * Builds WAV files in memory and pairs each with the verdict and samples expected from a reader.
 * Sample makers such as pcm and float32 fill a payload, chunk frames it, and riff joins finished
 * chunks behind the file header; the two fmt makers call chunk themselves. cases() combines these
 * into one table, using cat and raw bytes where an image must break the layout that riff would
 * give it. The builders don't check that fields agree, so a case can contradict itself on purpose.
 */
#pragma once
// Hand-made WAV images with what the reader must make of them. Shared by the
// reader's tests and the fuzz seeds.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace wavimg {

using Bytes = std::vector<uint8_t>;

// Appends the low n bytes of v, lowest first: 44100 (0xAC44) over 4 bytes gives 44 AC 00 00.
// Higher bytes are dropped. n must not exceed 4, since shifting a 32-bit value by 32 or more is
// undefined.
inline void put(Bytes& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Adds no header, size or padding, so it can also build images that are cut short or misnamed.
inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A chunk with its header; the size field is the payload's unless given, and
// an odd payload gets its pad byte.
inline Bytes chunk(const char* id, const Bytes& payload, int64_t sizeField = -1) {
    // Exactly four characters are copied, so a three-letter id needs its trailing space, as in
    // "fmt ".
    Bytes b(id, id + 4);
    // The 64-bit parameter lets 0xFFFFFFFF arrive as a positive size, distinct from the -1 that
    // asks for the real one.
    put(b, sizeField < 0 ? static_cast<uint32_t>(payload.size()) : static_cast<uint32_t>(sizeField), 4);
    b.insert(b.end(), payload.begin(), payload.end());
    // Padding follows the real payload, not sizeField, and isn't counted in the size: three bytes
    // of LIST state 3 but take 8 + 3 + 1 = 12 bytes.
    if (payload.size() & 1) b.push_back(0);
    return b;
}

inline Bytes fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    Bytes p;
    put(p, tag, 2);
    put(p, channels, 2);
    put(p, rate, 4);
    // Multiplying before dividing keeps depths that aren't whole bytes: 44100 Hz mono at 12 bits
    // gives 66150, where bits / 8 first would give 44100.
    put(p, rate * channels * bits / 8, 4);
    put(p, channels * bits / 8, 2);
    put(p, bits, 2);
    return chunk("fmt ", p);
}

// WAVE_FORMAT_EXTENSIBLE; `size` 40 is the usual chunk, smaller ones are cut.
inline Bytes fmtExtensible(uint16_t subTag, uint16_t channels, uint32_t rate, uint16_t bits,
                           uint32_t size = 40) {
    Bytes p;
    put(p, 0xFFFE, 2);
    put(p, channels, 2);
    put(p, rate, 4);
    put(p, rate * channels * bits / 8, 4);
    put(p, channels * bits / 8, 2);
    put(p, bits, 2);
    put(p, 22, 2);    // extension size
    put(p, bits, 2);  // valid bits
    put(p, 0, 4);     // channel mask
    put(p, subTag, 2);
    const uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    p.insert(p.end(), guidTail, guidTail + 14);
    // The payload is 40 bytes long here. A size of 24 ends it just before the sub-format tag,
    // while the extension size still says 22.
    p.resize(size);
    return chunk("fmt ", p);
}

inline Bytes riff(std::initializer_list<Bytes> chunks) {
    const Bytes body = cat(chunks);
    Bytes b{'R', 'I', 'F', 'F'};
    // The RIFF size covers "WAVE" and the chunks but not the first 8 bytes: a 24-byte fmt chunk
    // and a 14-byte data chunk give 42 in a 50-byte file.
    put(b, static_cast<uint32_t>(body.size() + 4), 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E'});
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// Little-endian integer samples of `bytes` bytes each.
inline Bytes pcm(int bytes, std::initializer_list<int32_t> v) {
    Bytes b;
    // The unsigned cast keeps the two's complement bits, so -1000 in 2 bytes becomes 18 FC.
    for (int32_t s : v) put(b, static_cast<uint32_t>(s), bytes);
    return b;
}

inline Bytes float32(std::initializer_list<float> v) {
    Bytes b;
    for (float s : v) {
        uint32_t u;
        // Copying the bit pattern leaves NaN and values beyond 1 unchanged.
        std::memcpy(&u, &s, 4);
        put(b, u, 4);
    }
    return b;
}

// Expected samples are split by channel, then frame, not interleaved as in the file. One case
// expects NaN, which == never matches.
struct Case {
    std::string name;
    Bytes bytes;
    bool ok;
    double rate;                               // expected when ok
    std::vector<std::vector<float>> channels;  // expected when ok
};

inline std::vector<Case> cases() {
    const Bytes mono16 = fmt(1, 1, 44100, 16);
    const Bytes d3 = chunk("data", pcm(2, {1000, -1000, 32767}));
    const std::vector<std::vector<float>> d3Out = {{1000 / 32768.0f, -1000 / 32768.0f, 32767 / 32768.0f}};
    const Bytes head = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // 8-bit samples are unsigned around 128, so 255 becomes 127 / 128 = 0.9921875. An oversized
    // data chunk still yields the frames present, but an oversized LIST fails the file. Size
    // 0xFFFFFFF7 plus 8 header bytes and 1 pad byte is 0 in 32 bits, so a reader adding that way
    // would never advance.
    return {
        {"empty", {}, false, 0, {}},
        {"eleven bytes", Bytes(head.begin(), head.begin() + 11), false, 0, {}},
        {"RIFF and WAVE only", head, false, 0, {}},
        {"not RIFF", cat({Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, mono16, d3}), false, 0, {}},
        {"not WAVE", cat({Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, mono16, d3}), false, 0, {}},
        {"nineteen bytes", cat({head, Bytes{'f', 'm', 't', ' ', 0, 0, 0}}), false, 0, {}},
        {"pcm 16 mono", riff({mono16, d3}), true, 44100, d3Out},
        {"pcm 8", riff({fmt(1, 1, 8000, 8), chunk("data", {0, 255, 128})}), true, 8000,
         {{-1.0f, 0.9921875f, 0.0f}}},
        {"pcm 16 stereo", riff({fmt(1, 2, 48000, 16), chunk("data", pcm(2, {-32768, 16384, 1, -1}))}), true, 48000,
         {{-1.0f, 1 / 32768.0f}, {0.5f, -1 / 32768.0f}}},
        {"pcm 24", riff({fmt(1, 1, 96000, 24), chunk("data", pcm(3, {0x800000, 0x7FFFFF, 0xFFFFFF}))}), true, 96000,
         {{-1.0f, 8388607 / 8388608.0f, -1 / 8388608.0f}}},
        {"pcm 32", riff({fmt(1, 1, 22050, 32), chunk("data", pcm(4, {INT32_MIN, 1 << 30}))}), true, 22050,
         {{-1.0f, 0.5f}}},
        {"float 32 unclamped", riff({fmt(3, 1, 44100, 32), chunk("data", float32({1.5f, -1.5f, 0.25f}))}), true,
         44100, {{1.5f, -1.5f, 0.25f}}},
        {"float 32 NaN", riff({fmt(3, 2, 44100, 32), chunk("data", float32({nan, 0.5f}))}), true, 44100,
         {{nan}, {0.5f}}},
        {"extensible float", riff({fmtExtensible(3, 1, 44100, 32), chunk("data", float32({0.75f}))}), true, 44100,
         {{0.75f}}},
        {"extensible pcm 16", riff({fmtExtensible(1, 1, 32000, 16), chunk("data", pcm(2, {-16384}))}), true, 32000,
         {{-0.5f}}},
        {"extensible cut before sub-format", riff({fmtExtensible(3, 1, 44100, 32, 24), chunk("data", float32({0.75f}))}),
         false, 0, {}},
        {"odd LIST before fmt", riff({chunk("LIST", {'a', 'b', 'c'}), mono16, d3}), true, 44100, d3Out},
        {"odd chunk after fmt", riff({mono16, chunk("junk", {1, 2, 3, 4, 5}), d3}), true, 44100, d3Out},
        {"later fmt wins", riff({fmt(1, 1, 8000, 8), fmt(1, 1, 44100, 16), d3}), true, 44100, d3Out},
        {"short fmt skipped", riff({chunk("fmt ", Bytes(14, 1)), d3}), false, 0, {}},
        {"data size beyond the file", riff({mono16, chunk("data", pcm(2, {1000, -1000, 32767}), 100000)}), true,
         44100, d3Out},
        {"partial last frame ignored", riff({fmt(1, 2, 44100, 16), chunk("data", {0, 0x40, 0, 0xC0, 7, 7, 7})}), true,
         44100, {{0.5f}, {-0.5f}}},
        {"data before fmt", riff({d3, mono16}), false, 0, {}},
        {"no data chunk", riff({mono16}), false, 0, {}},
        {"no frame", riff({mono16, chunk("data", {})}), false, 0, {}},
        {"sixteen channels", riff({fmt(1, 16, 44100, 8), chunk("data", Bytes(16, 192))}), true, 44100,
         std::vector<std::vector<float>>(16, {0.5f})},
        {"seventeen channels", riff({fmt(1, 17, 44100, 8), chunk("data", Bytes(17, 128))}), false, 0, {}},
        {"zero channels", riff({fmt(1, 0, 44100, 16), d3}), false, 0, {}},
        {"rate zero", riff({fmt(1, 1, 0, 16), d3}), false, 0, {}},
        {"float 64", riff({fmt(3, 1, 44100, 64), chunk("data", Bytes(16, 0))}), false, 0, {}},
        {"pcm 12", riff({fmt(1, 1, 44100, 12), chunk("data", Bytes(6, 0))}), false, 0, {}},
        {"adpcm", riff({fmt(2, 1, 44100, 4), chunk("data", Bytes(8, 0))}), false, 0, {}},
        {"chunk size 0xFFFFFFFF", riff({chunk("LIST", Bytes(4, 0), 0xFFFFFFFF), mono16, d3}), false, 0, {}},
        {"chunk size 0xFFFFFFF7 wraps to 32 bits", riff({chunk("LIST", Bytes(4, 0), 0xFFFFFFF7), mono16, d3}), false,
         0, {}},
        {"fmt size 0xFFFFFFFF", riff({chunk("fmt ", Bytes(16, 0), 0xFFFFFFFF), d3}), false, 0, {}},
        {"header cut at the end", cat({riff({mono16}), Bytes{'d', 'a', 't'}}), false, 0, {}},
    };
}

}  // namespace wavimg
