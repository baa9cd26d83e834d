/*
 * Turns a WAV image into one float vector per channel. loadWav reads the file and parseWav walks
 * its chunks, keeping the latest format until the first data chunk, which ends the walk.
 * decodeData then checks that format and splits the interleaved frames.
 */
#include "dsp/wav_reader.h"

#include <cstring>

#include "mpc/file_read.h"
#include "mpc/log.h"

namespace dsp {

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;

uint16_t u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened to unsigned first, since shifting a byte of 0x80 or more by 24 would
// overflow an int.
uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Stays at zeros until a "fmt " chunk is read, and decodeData refuses zero channels, so the format
// has to precede the data.
struct Format {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bits = 0;
};

float decodeSample(const uint8_t* p, const Format& f) {
    if (f.tag == kTagFloat) {
        float v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    switch (f.bits) {
        case 8:
            // 8-bit samples are unsigned with silence at 128: 0 gives -1 and 255 gives about
            // 0.992.
            return (static_cast<int>(p[0]) - 128) / 128.0f;
        case 16:
            return static_cast<int16_t>(u16(p)) / 32768.0f;
        case 24: {
            // The three bytes fill the top of the word, so the shift back down by 8 extends the
            // sign: FF FF FF becomes -1.
            const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 |
                                                   static_cast<uint32_t>(p[1]) << 16 |
                                                   static_cast<uint32_t>(p[2]) << 24) >> 8;
            return static_cast<float>(v) / 8388608.0f;
        }
        // Only 32-bit PCM gets here, because decodeData turns other widths away.
        default:
            return static_cast<float>(static_cast<int32_t>(u32(p))) / 2147483648.0f;
    }
}

bool decodeData(const uint8_t* data, uint64_t available, const Format& f, WavData& out) {
    if (f.channels < 1 || f.channels > 16 || f.sampleRate == 0) return false;
    const bool pcm = f.tag == kTagPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
    const bool flt = f.tag == kTagFloat && f.bits == 32;
    if (!pcm && !flt) return false;

    const uint64_t sampleBytes = f.bits / 8u;
    const uint64_t frameBytes = f.channels * sampleBytes;
    // The division drops a trailing partial frame: 10 bytes of 16-bit stereo give 2 frames. The
    // checks above keep frameBytes from being zero.
    const uint64_t frames = available / frameBytes;

    out.sampleRate = static_cast<double>(f.sampleRate);
    out.channels.assign(f.channels, std::vector<float>(frames, 0.0f));
    if (frames < 1) return false;

    for (uint64_t i = 0; i < frames; ++i) {
        const uint8_t* frame = data + i * frameBytes;
        for (uint16_t c = 0; c < f.channels; ++c)
            out.channels[c][i] = decodeSample(frame + c * sampleBytes, f);
    }
    return true;
}

}  // namespace

bool parseWav(const std::vector<uint8_t>& bytes, WavData& out) {
    out.sampleRate = 44100.0;
    out.channels.clear();

    const uint64_t size = bytes.size();
    const uint8_t* b = bytes.data();
    if (size < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) return false;
    // Twelve bytes of RIFF header plus one 8-byte chunk header. The loop reads that header before
    // testing bounds, and the test at its end protects the later passes, so `left` cannot wrap
    // below zero.
    if (size < 20) return false;

    // Offsets in 64 bits: a chunk size near 4 GiB must not wrap back into the file.
    Format fmt;
    uint64_t header = 12;
    for (;;) {
        const uint8_t* id = b + header;
        const uint64_t chunkSize = u32(id + 4);
        const uint64_t payload = header + 8;
        const uint64_t left = size - payload;

        if (std::memcmp(id, "fmt ", 4) == 0 && chunkSize >= 16 && left >= 16) {
            const uint8_t* p = b + payload;
            fmt.tag = u16(p);
            fmt.channels = u16(p + 2);
            fmt.sampleRate = u32(p + 4);
            fmt.bits = u16(p + 14);
            // The extensible form keeps the real tag in the first two bytes of its subformat
            // field, at offset 24, hence the 26 bytes.
            if (fmt.tag == kTagExtensible && chunkSize >= 26 && left >= 26) fmt.tag = u16(p + 24);
        } else if (std::memcmp(id, "data", 4) == 0) {
            // A data chunk that claims more than the file holds is decoded as far as the bytes go.
            const uint64_t available = chunkSize < left ? chunkSize : left;
            return decodeData(b + payload, available, fmt, out);
        }

        // Chunks are padded to an even length: 5 bytes at payload 20 put the next header at 26.
        // Each pass moves on by at least 8, so the walk ends.
        header = payload + chunkSize + (chunkSize & 1u);
        if (header + 8 > size) return false;
    }
}

bool loadWav(const std::string& path, WavData& out, uint64_t maxBytes) {
    std::vector<uint8_t> bytes;
    const mpc::ReadStatus status = mpc::readRegularFile(path, maxBytes, bytes);
    if (status == mpc::ReadStatus::NotRegular) mpc::log("WAV reader: %s is not a regular file, skipped", path.c_str());
    return status == mpc::ReadStatus::Ok && parseWav(bytes, out);
}

}  // namespace dsp
