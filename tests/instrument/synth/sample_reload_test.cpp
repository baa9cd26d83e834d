#include <filesystem>
#include <fstream>

#include "control_fixture.h"
#include "support/wav_images.h"

namespace {

namespace fs = std::filesystem;

const fs::path& sampleFolder() {
    static const fs::path folder = testPluginFolder() / "Content" / "Samples";
    return folder;
}

void writeWav(const std::string& name, size_t frames) {
    wavimg::Bytes data;
    for (size_t i = 0; i < frames; ++i) wavimg::put(data, static_cast<uint16_t>(i * 300), 2);
    const wavimg::Bytes file = wavimg::riff({wavimg::fmt(1, 1, 44100, 16), wavimg::chunk("data", data)});
    std::ofstream(sampleFolder() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// The instrument is built from the test samples; the folder then starts empty.
class SampleReloadTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        for (const auto& f : fs::directory_iterator(sampleFolder())) fs::remove(f.path());
    }
    // Sampler blocks of 64 frames; true when any sample was not silent.
    bool render(int blocks) {
        bool sound = false;
        for (int b = 0; b < blocks; ++b) {
            float out[64] = {};
            s->samplerEngine.render(out, 64);
            for (float x : out) sound = sound || x != 0.0f;
        }
        return sound;
    }
};

TEST_F(SampleReloadTest, NamesOfTheNewestBank) {
    EXPECT_EQ(s->sampleNames(), (std::vector<std::string>{kTestSamples[0], kTestSamples[1], kTestSamples[2]}));
    s->reloadSamples();
    EXPECT_EQ(s->sampleNames(), (std::vector<std::string>{"Built-in"}));
    writeWav("b.wav", 100);
    writeWav("A.wav", 100);
    writeWav("c.WAV", 100);
    writeWav("short.wav", 15);  // too short: skipped
    writeWav("d.wav", 100);
    s->reloadSamples();
    EXPECT_EQ(s->sampleNames(), (std::vector<std::string>{"A", "b", "c", "d"}));
    EXPECT_EQ(s->samplerEngine.bank.load(), s->sampleBanks.back().get());
}

TEST_F(SampleReloadTest, SevenReloadsKeepTheSixNewestBanks) {
    std::vector<const opengine::SampleBank*> banks = {s->sampleBanks[0].get()};
    for (int i = 0; i < 7; ++i) {
        s->reloadSamples();
        banks.push_back(s->sampleBanks.back().get());
    }
    ASSERT_EQ(s->sampleBanks.size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(s->sampleBanks[i].get(), banks[i + 2]);
    EXPECT_EQ(s->samplerEngine.bank.load(), banks.back());
}

// A looping note keeps its bank alive through any number of reloads; the bank
// goes with the first reload after the note has ended. Run under the address
// sanitizer, a bank freed too early shows as a use after free.
TEST_F(SampleReloadTest, HeldLoopNoteKeepsItsBankThroughSevenReloads) {
    s->samplerEngine.prepare(44100.0);
    opengine::SamplerParams p;
    p.mode = opengine::SamplerEngine::kLoop;
    p.releaseMs = 5.0f;
    s->samplerEngine.setParams(p);
    const opengine::SampleBank* first = s->sampleBanks[0].get();
    s->activeEngine = 3;
    s->handleMidi(mpc::MidiEvent{0, 0x90, 60, 100, 3});
    writeWav("loop.wav", 5000);

    for (int i = 0; i < 7; ++i) {
        s->reloadSamples();
        EXPECT_TRUE(render(120)) << "reload " << i + 1;  // wraps the 1 s loop on the way
    }
    ASSERT_EQ(s->sampleBanks.size(), 7u);
    EXPECT_EQ(s->sampleBanks[0].get(), first);
    EXPECT_EQ(s->sampleNames(), (std::vector<std::string>{"loop"}));

    s->handleMidi(mpc::MidiEvent{0, 0x80, 60, 0, 3});
    render(20);
    EXPECT_FALSE(render(1));
    s->reloadSamples();
    ASSERT_EQ(s->sampleBanks.size(), 6u);
    EXPECT_NE(s->sampleBanks[0].get(), first);
}

}  // namespace
