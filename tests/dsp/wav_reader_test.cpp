/*
 * Tests the wav reader at two levels: parseWav on byte images in memory and loadWav on files in a
 * temporary folder. The outputs are filled with odd values first, so it shows whether a call
 * replaced, reset or left them. The two differ on failure: a rejected image resets the output,
 * while a file that cannot be opened leaves it untouched.
 */
#include "dsp/wav_reader.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/temp_dir.h"
#include "support/wav_images.h"

namespace {

bool sameSample(float a, float b) {
    // NaN never equals itself, so a NaN sample needs its own test; other values must match
    // exactly.
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

TEST(ParseWav, HandMadeImages) {
    for (const wavimg::Case& c : wavimg::cases()) {
        SCOPED_TRACE(c.name);
        dsp::WavData out;
        out.sampleRate = 1;
        // Leftovers from an earlier load: three channels of five frames must not survive into the
        // result.
        out.channels.assign(3, std::vector<float>(5, 9.0f));
        ASSERT_EQ(dsp::parseWav(c.bytes, out), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(out.sampleRate, c.rate);
        ASSERT_EQ(out.channels.size(), c.channels.size());
        for (size_t ch = 0; ch < c.channels.size(); ++ch) {
            ASSERT_EQ(out.channels[ch].size(), c.channels[ch].size()) << "channel " << ch;
            for (size_t i = 0; i < c.channels[ch].size(); ++i)
                EXPECT_TRUE(sameSample(out.channels[ch][i], c.channels[ch][i]))
                    << "channel " << ch << " frame " << i << ": " << out.channels[ch][i];
        }
    }
}

TEST(ParseWav, RejectionStillResetsTheOutput) {
    dsp::WavData out;
    out.sampleRate = 8000;
    out.channels.assign(2, std::vector<float>(4, 1.0f));
    EXPECT_FALSE(dsp::parseWav({}, out));
    EXPECT_EQ(out.sampleRate, 44100.0);
    EXPECT_TRUE(out.channels.empty());
}

using LoadWav = TempDirTest;

TEST_F(LoadWav, ReadsAFileWhole) {
    // Larger than one read piece, so the pieces must be joined.
    std::vector<int16_t> samples(20000);
    // The cast wraps, so both signs occur: i = 4681 gives 32767 and i = 4682 gives -32762.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 7);
    wavimg::Bytes data;
    for (int16_t s : samples) wavimg::put(data, static_cast<uint16_t>(s), 2);
    const wavimg::Bytes image = wavimg::riff({wavimg::fmt(1, 1, 48000, 16), wavimg::chunk("data", data)});
    const std::string path = write("a.wav", image);

    dsp::WavData out;
    ASSERT_TRUE(dsp::loadWav(path, out));
    EXPECT_EQ(out.sampleRate, 48000.0);
    ASSERT_EQ(out.channels.size(), 1u);
    ASSERT_EQ(out.channels[0].size(), samples.size());
    // Dividing by 32768, a power of two, is exact in float, so plain equality is right here.
    for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(out.channels[0][i], samples[i] / 32768.0f) << i;
}

TEST_F(LoadWav, MissingFileLeavesTheOutputAlone) {
    dsp::WavData out;
    out.sampleRate = 8000;
    out.channels.assign(1, std::vector<float>(3, 0.5f));
    EXPECT_FALSE(dsp::loadWav(dir + "/missing.wav", out));
    EXPECT_EQ(out.sampleRate, 8000.0);
    EXPECT_EQ(out.channels.size(), 1u);
}

TEST_F(LoadWav, AFolderIsNotAFile) {
    dsp::WavData out;
    // On Linux a folder can be opened for reading and only the read itself fails, so this is a
    // different case from a missing file.
    EXPECT_FALSE(dsp::loadWav(dir, out));
}

}  // namespace
