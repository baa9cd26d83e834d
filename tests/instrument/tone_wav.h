#pragma once
#include "support/wav_images.h"

// A short mono 16-bit WAV image at 44100 Hz, long enough for the sample bank.
inline wavimg::Bytes toneWav() {
    wavimg::Bytes data;
    for (int i = 0; i < 64; ++i) wavimg::put(data, static_cast<uint16_t>(i * 100), 2);
    return wavimg::riff({wavimg::fmt(1, 1, 44100, 16), wavimg::chunk("data", data)});
}
