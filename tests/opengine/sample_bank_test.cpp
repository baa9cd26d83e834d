/*
 * Writes small WAV images into a temporary folder, loads the folder into a sample bank and checks
 * which files became slots and what they hold. Loading filters and sorts the names, passes over
 * files it can't use, mixes each remaining one to mono 16-bit and stops after eight. When nothing
 * is usable the bank makes a built-in tone, so a load always leaves at least one slot in these
 * tests. Unused slots answer with the name "-".
 */
#include "opengine/sample_bank.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <chrono>
#include <filesystem>
#include <future>
#include <limits>

#include "support/temp_dir.h"
#include "support/wav_images.h"

namespace {

using wavimg::Bytes;

// A mono 16-bit file of `frames` frames, every sample `value`.
Bytes mono16(size_t frames, int16_t value = 1000, uint32_t rate = 44100) {
    Bytes data;
    // The cast keeps the two's complement bits, so negative samples are written correctly too.
    for (size_t i = 0; i < frames; ++i) wavimg::put(data, static_cast<uint16_t>(value), 2);
    return wavimg::riff({wavimg::fmt(1, 1, rate, 16), wavimg::chunk("data", data)});
}

// A float file of the given interleaved samples, padded with silent frames to 16.
Bytes floatFile(uint16_t channels, std::initializer_list<float> samples) {
    Bytes data = wavimg::float32(samples);
    // Files under 16 frames are refused by the bank, so short lists are filled up with zeros.
    // Three stereo frames are 24 bytes and grow to 16 * 4 * 2 = 128; longer lists keep their size.
    data.resize(std::max<size_t>(data.size(), 16u * 4u * channels), 0);
    return wavimg::riff({wavimg::fmt(3, channels, 44100, 32), wavimg::chunk("data", data)});
}

std::vector<std::string> names(const opengine::SampleBank& bank) {
    std::vector<std::string> out;
    for (int i = 0; i < bank.count; ++i) out.push_back(bank.name(i));
    return out;
}

using SampleBankLoad = TempDirTest;

TEST_F(SampleBankLoad, PicksWavNamesAndSortsThemIgnoringCase) {
    // The extension matches in either case, and names that begin with a dot are left out. The
    // files are written out of order, so a sorted result can't come from the order of creation.
    for (const char* name : {"b2.wav", "B.wav", "c.WAV", "a.wav", "x.wav", ".hidden.wav", ".wav", "take.wave",
                             "notes.txt", "wav"})
        write(name, mono16(100));
    opengine::SampleBank bank;
    bank.load(dir);
    EXPECT_EQ(names(bank), (std::vector<std::string>{"a", "B", "b2", "c", "x"}));
    EXPECT_EQ(bank.slots[1].pcm.size(), 100u);
    EXPECT_EQ(bank.slots[1].pcm[0], 1000);
    EXPECT_EQ(bank.slots[1].sampleRate, 44100.0f);
}

TEST_F(SampleBankLoad, FirstEightUsableFilesAndNoMore) {
    // The four entries that sort first are all unusable: no WAV, one frame too short, a folder and
    // a broken link. None of them may use up one of the eight slots.
    write("00 garbage.wav", Bytes(100, 7));
    write("01 short.wav", mono16(15));
    std::filesystem::create_directory(dir + "/02 folder.wav");
    std::filesystem::create_symlink(dir + "/nowhere", dir + "/03 dangling.wav");
    // Ten good files named 14 to 23, each filled with its number minus 10. Two digits throughout
    // make text order the same as number order.
    for (int i = 4; i < 14; ++i) write(std::to_string(i + 10) + ".wav", mono16(16, static_cast<int16_t>(i)));
    opengine::SampleBank bank;
    bank.load(dir);
    EXPECT_EQ(names(bank), (std::vector<std::string>{"14", "15", "16", "17", "18", "19", "20", "21"}));
    // The last slot is file 21, so its samples are 11; files 22 and 23 are dropped.
    EXPECT_EQ(bank.slots[7].pcm, std::vector<int16_t>(16, 11));
    EXPECT_EQ(bank.name(8), "-");
}

TEST_F(SampleBankLoad, SizeLimitIsTwentyFourMebibytes) {
    Bytes image = mono16(1000);
    // 24 * 1024 * 1024 bytes exactly, which is still accepted. One byte more in b.wav is refused
    // although its audio is the same 1000 frames: the limit is on the file, not on the samples.
    image.resize(25165824);  // the data chunk's size field says 2000 bytes; the rest is padding
    write("a.wav", image);
    image.push_back(0);
    write("b.wav", image);
    opengine::SampleBank bank;
    bank.load(dir);
    EXPECT_EQ(names(bank), (std::vector<std::string>{"a"}));
}

// Only regular files are read: a named pipe must not wait for a writer, and a
// link to an endless device must not be read until memory runs out.
TEST_F(SampleBankLoad, ReadsRegularFilesOnly) {
    const std::string fifo = dir + "/a.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir + "/b.wav");
    std::filesystem::create_symlink("/dev/urandom", dir + "/c.wav");
    std::filesystem::create_directory(dir + "/d.wav");
    write("e.wav", mono16(100));

    // Loading runs on its own thread so that a hang becomes a failed test instead of a stuck run.
    auto loading = std::async(std::launch::async, [this] {
        opengine::SampleBank bank;
        bank.load(dir);
        return names(bank);
    });
    // A future from std::async waits for its thread when destroyed. Without freeing the reader
    // first, FAIL would return into that wait and hang after all.
    if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Let a reader stuck on the pipe go, then fail.
        const int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        // The non-blocking open succeeds only if someone is reading the pipe; closing it again
        // gives that reader an end of file.
        if (w >= 0) close(w);
        FAIL() << "loading waited on the named pipe";
    }
    EXPECT_EQ(loading.get(), (std::vector<std::string>{"e"}));
}

// The limit is 12 times the file's own rate: 12 * 48000 = 576000 of the 960000 frames stay. The
// second file has only 16 frames and must keep them all, which a wrapped product could prevent.
// Its rate is stored as a float, which rounds 4294967295 up to 4294967296.
TEST_F(SampleBankLoad, KeepsAtMostTwelveSeconds) {
    write("a long.wav", mono16(48000 * 20, 5, 48000));
    write("b fast.wav", mono16(16, 5, 0xFFFFFFFF));  // 12 s of this rate overflows 32 bits
    opengine::SampleBank bank;
    bank.load(dir);
    ASSERT_EQ(bank.count, 2);
    EXPECT_EQ(bank.slots[0].pcm.size(), 576000u);
    EXPECT_EQ(bank.slots[0].sampleRate, 48000.0f);
    EXPECT_EQ(bank.slots[1].pcm.size(), 16u);
    EXPECT_EQ(bank.slots[1].sampleRate, 4294967296.0f);
}

TEST_F(SampleBankLoad, MixesChannelsAndConverts) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    write("a stereo.wav", floatFile(2, {1.0f, -1.0f, 0.5f, 0.5f, 0.25f, -0.75f}));
    write("b float.wav", floatFile(1, {1.5f, -1.5f, 0.5f, -0.5f, nan, -1.0f, 1.0f, 0.00001f}));
    opengine::SampleBank bank;
    bank.load(dir);
    ASSERT_EQ(bank.count, 2);
    const std::vector<int16_t>& stereo = bank.slots[0].pcm;
    // Channels are averaged, then scaled by 32767 and rounded: 0.5 gives 16383.5 and so 16384, and
    // (0.25 - 0.75) / 2 = -0.25 gives -8192.
    EXPECT_EQ((std::vector<int16_t>(stereo.begin(), stereo.begin() + 3)), (std::vector<int16_t>{0, 16384, -8192}));
    const std::vector<int16_t>& mono = bank.slots[1].pcm;
    // Values beyond full scale are clipped to plus or minus 32767, never -32768. Not-a-number
    // becomes 0, as does 0.00001, which scales to only 0.33.
    EXPECT_EQ((std::vector<int16_t>(mono.begin(), mono.begin() + 8)),
              (std::vector<int16_t>{32767, -32767, 16384, -16384, 0, -32767, 32767, 0}));
}

TEST_F(SampleBankLoad, BuiltInSampleWhenNothingIsUsable) {
    write("broken.wav", Bytes(64, 0));
    for (const std::string& folder : {dir, dir + "/missing", std::string()}) {
        SCOPED_TRACE(folder);
        opengine::SampleBank bank;
        bank.load(folder);
        ASSERT_EQ(bank.count, 1);
        EXPECT_EQ(bank.name(0), "Built-in");
        EXPECT_EQ(bank.name(1), "-");
        EXPECT_EQ(bank.name(-1), "-");
        const opengine::SampleBank::Slot& s = bank.slots[0];
        EXPECT_EQ(s.sampleRate, 44100.0f);
        ASSERT_EQ(s.pcm.size(), 44100u);
        EXPECT_EQ(s.pcm[0], 0);
        // Middle C, dying away by e^-4 over the second.
        int crossings = 0;
        // A sine changes sign twice per cycle, so over one second half the count is the frequency.
        for (size_t i = 1; i < 44100; ++i) crossings += (s.pcm[i - 1] < 0) != (s.pcm[i] < 0);
        EXPECT_NEAR(crossings / 2.0, 261.6, 3.0);
        int early = 0, late = 0;
        // Compares the peaks of two 10 ms windows, each long enough for more than two cycles. They
        // start 43218 samples apart, which is 0.98 s and explains the exponent below: the ratio is
        // about 0.02.
        for (size_t i = 0; i < 441; ++i) {
            early = std::max(early, std::abs(int(s.pcm[i + 441])));
            late = std::max(late, std::abs(int(s.pcm[i + 43659])));
        }
        EXPECT_NEAR(double(late) / early, std::exp(-4.0 * 0.98), 0.01);
    }
}

// Before any load there is not even the built-in sample; the slots are empty but already carry a
// valid rate.
TEST(SampleBank, NewBankIsEmpty) {
    const opengine::SampleBank bank;
    EXPECT_EQ(bank.count, 0);
    EXPECT_EQ(bank.name(0), "-");
    for (const opengine::SampleBank::Slot& s : bank.slots) {
        EXPECT_TRUE(s.pcm.empty());
        EXPECT_EQ(s.sampleRate, 44100.0f);
    }
}

}  // namespace
