/*
 * Exercises the desktop plugin through its host-facing calls and looks at the state behind them.
 * Parameters go from normalised host values to the instrument's plain values; MIDI goes into an
 * event list and into the held-note and wheel values; a rendered block consumes the events and
 * updates the peak. Most tests use the fixture's 64-frame plugin, while the buffer tests change
 * the block size and reset it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "tests/desktop/zandrel_fixture.h"

namespace {

using iplug::IParam;

TEST_F(ZandrelTest, DeclaresItsConfiguration) {
    EXPECT_EQ(plug->NParams(), 156);
    EXPECT_EQ(plug->NPresets(), 1);
    EXPECT_EQ(plug->NInChannels(), 0);
    EXPECT_EQ(plug->NOutChannels(), 2);
    EXPECT_EQ(plug->GetUniqueID(), 0x5A72376B);  // 'Zr7k'
    EXPECT_EQ(plug->GetMfrID(), 0x426D7371);     // 'Bmsq'
    EXPECT_TRUE(plug->IsInstrument());
    EXPECT_TRUE(plug->DoesMIDIIn());
    EXPECT_FALSE(plug->DoesMIDIOut());
    EXPECT_EQ(plug->GetEditorWidth(), 1200);
    EXPECT_EQ(plug->GetEditorHeight(), 800);
    EXPECT_EQ(plug->GetMinWidth(), 400);
    EXPECT_EQ(plug->GetMaxHeight(), 2400);
    EXPECT_EQ(plug->GetPreset(0)->mName, "Default");
    // The default preset is a complete saved state: 156 * 8 value bytes, a 4-byte length and 36
    // extra bytes.
    EXPECT_EQ(plug->GetPreset(0)->mChunk.Size(), 1288);
}

TEST_F(ZandrelTest, ConstructionInstallsTheFactorySamples) {
    const std::string samples = plug->mCore->dataFolder() + "/Content/Samples";
    EXPECT_EQ(plug->mCore->dataFolder(), std::string(getenv("HOME")) + "/.local/share/BRELLIMASONIC/ZANDREL");
    // Constructing the plugin also sets this environment variable for the whole process.
    EXPECT_STREQ(getenv("MPC_PLUGIN_FOLDER"), plug->mCore->dataFolder().c_str());
    EXPECT_EQ(std::filesystem::file_size(samples + "/06 Chime.wav"), 264644u);
    EXPECT_EQ(plug->mCore->sampleNames().size(), 6u);
}

TEST_F(ZandrelTest, MirrorsEveryParameter) {
    struct Case {
        int index;
        const char* name;
        int flags;
        double step;
        double defaultValue;
    };
    // Steps and defaults are normalised: -6 dB on the -40 to 6 dB range is 34 / 46, and a choice
    // of eight has seven steps. A -1 means the column is not checked.
    const Case cases[] = {
        {param::kVolume, "Volume", 0, 0.0005, 34.0 / 46.0},
        {param::kEngine, "Engine", IParam::kFlagStepped, 1.0 / 7, 2.0 / 7},
        {param::kStVoices, "Voice Limit", IParam::kFlagStepped, 1.0 / 7, 1.0},
        {param::kPreset, "Preset (ui 121)", IParam::kFlagCannotAutomate | IParam::kFlagMeta | IParam::kFlagStepped,
         -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IParam* p = plug->GetParam(c.index);
        EXPECT_EQ(p->GetName(), c.name);
        EXPECT_EQ(p->GetFlags(), c.flags);
        if (c.step > 0) {
            EXPECT_NEAR(p->GetStep(), c.step, 1e-12);
        }
        if (c.defaultValue >= 0) {
            EXPECT_NEAR(p->GetDefault(), c.defaultValue, 1e-6);
        }
    }
    for (int i = 0; i < plug->NParams(); ++i) {
        const IParam* p = plug->GetParam(i);
        EXPECT_EQ(p->GetMin(), 0.0);
        EXPECT_EQ(p->GetMax(), 1.0);
        EXPECT_LE(p->GetName().size(), 31u);
        const zancore::ParamInfo info = plug->mCore->paramInfo(i);
        EXPECT_EQ(p->GetStepped(), info.kind != mpc::ParamKind::Float) << i;
        EXPECT_EQ(p->GetCanAutomate(), info.automatable) << i;
    }
}

TEST_F(ZandrelTest, DisplayText) {
    struct Case {
        int index;
        double value;
        const char* text;
    };
    // The voice limit counts from 1, so step 3 of 7 reads "4".
    const Case cases[] = {
        {param::kVolume, 34.0 / 46.0, "-6.0 dB"},
        {param::kEngine, 2.0 / 7, "Sub"},
        {param::kMcTexture, 0.25, "25 %"},
        {param::kStVoices, 3.0 / 7, "4"},
    };
    for (const Case& c : cases) {
        std::string text;
        plug->GetParam(c.index)->GetDisplay(c.value, text);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(ZandrelTest, HostValueReachesTheInstrumentRoundedToItsStep) {
    plug->SendParameterValueFromUI(param::kEngine, 0.5);
    EXPECT_NEAR(plug->GetParam(param::kEngine)->Value(), 4.0 / 7, 1e-12);
    EXPECT_EQ(plain(param::kEngine), 4.0f);  // Dust
    EXPECT_NEAR(plug->mLastSent[param::kEngine], 4.0f / 7, 1e-6);  // not echoed to the editor

    // Setting the parameter object alone does not go through the UI call; OnParamChange is what
    // carries the value to the instrument.
    plug->GetParam(param::kVolume)->Set(1.0);
    plug->OnParamChange(param::kVolume);
    EXPECT_FLOAT_EQ(plain(param::kVolume), 6.0f);

    const float before = plain(param::kEngine);
    // 156 is one past the last index. Neither it nor -1 may disturb a value.
    plug->OnParamChange(156);
    plug->OnParamChange(-1);
    plug->SendParameterValueFromUI(156, 1.0);
    EXPECT_EQ(plain(param::kEngine), before);
}

TEST_F(ZandrelTest, HeldNotesAndWheels) {
    midi(0x90, 60, 100);
    midi(0x91, 64, 1);
    midi(0x9F, 127, 90);
    // Notes 0 to 63 are bits of the low mask and 64 to 127 of the high one, so 64 is bit 0 and 127
    // is bit 63. Channels share the masks.
    EXPECT_EQ(plug->mHeldLo.load(), uint64_t{1} << 60);
    EXPECT_EQ(plug->mHeldHi.load(), (uint64_t{1} << 63) | 1u);
    midi(0x90, 60, 0);     // note on with velocity 0
    midi(0x85, 64, 64);    // note off on another channel
    // Note 127 is still held, so 0xFF cut to seven bits, which is 127, leaves the masks as they
    // were.
    midi(0x90, 0xFF, 99);  // a data byte above 127 stays inside the masks
    EXPECT_EQ(plug->mHeldLo.load(), 0u);
    EXPECT_EQ(plug->mHeldHi.load(), (uint64_t{1} << 63));
    midi(0xA0, 1, 1);  // aftertouch leaves the masks alone
    EXPECT_EQ(plug->mHeldHi.load(), (uint64_t{1} << 63));

    struct Wheel {
        uint8_t status, data1, data2;
        int bend, mod;
    };
    // Rows build on each other, since bend and mod keep their last value. Bend is data2 * 128 +
    // data1: 64 * 128 = 8192 is the centre, 127 * 128 + 127 = 16383 the top. Controller 7 must not
    // move the mod value.
    const Wheel wheels[] = {
        {0xE0, 0, 64, 8192, 0}, {0xE3, 127, 127, 16383, 0}, {0xB0, 1, 90, 16383, 90},
        {0xB0, 7, 20, 16383, 90}, {0xE0, 0, 0, 0, 90},
    };
    for (const Wheel& w : wheels) {
        midi(w.status, w.data1, w.data2);
        EXPECT_EQ(plug->mPitchBend.load(), w.bend);
        EXPECT_EQ(plug->mModWheel.load(), w.mod);
    }
}

TEST_F(ZandrelTest, EventListKeepsTheFirst512) {
    midi(0xC0, 5, 0);
    midi(0xD0, 5, 0);
    midi(0xB0, 7, 20);
    ASSERT_EQ(plug->mEvents.size(), 3u);
    EXPECT_EQ(plug->mEvents[0].length, 2);
    EXPECT_EQ(plug->mEvents[1].length, 2);
    EXPECT_EQ(plug->mEvents[2].length, 3);
    while (plug->mEvents.size() < 512) midi(0xB0, 7, 20);
    // A note that is dropped must not appear as held, or the editor state would show a key that
    // never sounded.
    midi(0x90, 60, 100);  // the 513th: neither queued nor tracked
    EXPECT_EQ(plug->mEvents.size(), 512u);
    EXPECT_EQ(plug->mHeldLo.load(), 0u);
    block();
    EXPECT_TRUE(plug->mEvents.empty());
    // Unchanged capacity means the list was emptied without giving up its storage, so later events
    // need no allocation.
    EXPECT_EQ(plug->mEvents.capacity(), 512u);
}

TEST_F(ZandrelTest, NotesSoundAndThePeakDecays) {
    block();
    EXPECT_EQ(left, std::vector<double>(kFrames, 0.0));  // silence at rest, outputs overwritten
    midi(0x90, 60, 127);
    for (int i = 0; i < 20; ++i) block();
    EXPECT_GT(plug->mPeak.load(), 0.01f);
    double sum = 0;
    for (int i = 0; i < kFrames; ++i) sum += std::fabs(left[i]) + std::fabs(left[i] - right[i]);
    EXPECT_GT(sum, 0.0);

    midi(0x80, 60, 0);
    plug->mCore->setPlain(param::kVolume, -40.0f);
    // 4000 blocks of 64 frames are about 5.3 s at 48 kHz. Sound left over would feed the peak and
    // spoil the decay figure below.
    for (int i = 0; i < 4000; ++i) block();  // release and tails die away
    plug->mPeak.store(1.0f);
    for (int i = 0; i < 3; ++i) block();
    // Three silent blocks bring 1.0 to 0.7787, which matches a factor of 0.92 per block: 0.92
    // cubed is 0.778688.
    EXPECT_NEAR(plug->mPeak.load(), 0.7787f, 1e-4);
}

TEST_F(ZandrelTest, BlockLargerThanTheBuffersIsSilentAndDropsItsEvents) {
    midi(0x90, 60, 127);
    // One frame more than the 8192 the buffers hold at this block size.
    block(8193);
    EXPECT_EQ(left, std::vector<double>(8193, 0.0));
    EXPECT_TRUE(plug->mEvents.empty());
    block(0);
    block(-5);  // renders nothing and reaches nothing
}

TEST_F(ZandrelTest, RenderBuffersOnlyGrow) {
    plug->SetBlockSize(0);
    plug->OnReset();
    // 8192 frames is the minimum, even for a block size of 0.
    EXPECT_EQ(plug->mBufferL.size(), 8192u);
    plug->SetBlockSize(10000);
    plug->OnReset();
    EXPECT_EQ(plug->mBufferL.size(), 10000u);
    EXPECT_EQ(plug->mBufferR.size(), 10000u);
    block(10000);
    midi(0x90, 60, 127);
    block(10000);
    EXPECT_GT(plug->mPeak.load(), 0.0f);
}

TEST(MakePlug, MakesTheApplicationsPlugin) {
    // MakePlug hands over a raw pointer, which the unique_ptr owns from here.
    std::unique_ptr<iplug::IPlugAPP> plug(iplug::MakePlug(iplug::InstanceInfo{}));
    ASSERT_NE(dynamic_cast<Zandrel*>(plug.get()), nullptr);
}

}  // namespace
