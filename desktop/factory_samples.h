#pragma once
// The six factory sample files, whole WAV images (44-byte header, mono,
// 44100 Hz, 16-bit), written into an empty sample folder under these names.
// The arrays are generated at build time by tools/make_factory_samples.cpp.
#include <cstdint>

namespace zanfactory {

extern const uint8_t kS0[44144];   // "01 Kick.wav"
extern const uint8_t kS1[30912];   // "02 Snare.wav"
extern const uint8_t kS2[10628];   // "03 Hat.wav"
extern const uint8_t kS3[105884];  // "04 Bass.wav"
extern const uint8_t kS4[176444];  // "05 Pad Loop.wav"
extern const uint8_t kS5[264644];  // "06 Chime.wav"

}  // namespace zanfactory
