#pragma once
// Up to eight mono 16-bit samples loaded from a folder of WAV files. Filled
// once by `load` on the main thread and read-only afterwards, so the audio
// thread may read a bank without locking once it has been handed over.
#include <cstdint>
#include <string>
#include <vector>

namespace opengine {

class SampleBank {
public:
    static constexpr int kSlots = 8;

    struct Slot {
        std::vector<int16_t> pcm;  // mono, full scale 32767
        float sampleRate = 44100.0f;
        std::string name;  // file name without ".wav"
    };

    Slot slots[kSlots];
    int32_t count = 0;  // slots 0..count-1 are filled

    // The first eight usable ".wav" files of the folder in sorted order, or
    // the made-up "Built-in" sample when there is none. Never fails.
    void load(const std::string& folder);

    // The slot's name, or "-" outside 0..count-1.
    const std::string& name(int index) const;
};

}  // namespace opengine
