// Runs in its own process: counts every allocation made while the instrument renders.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/instrument/synth/block_fixture.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/plugin_folder.h"

namespace {

// The plugin folder is looked up once per process: point it at an empty
// temporary folder before the first instrument is built.
class PluginFolder : public ::testing::Environment {
public:
    void SetUp() override { folder_ = makePluginFolder("alloc"); }
    void TearDown() override { std::filesystem::remove_all(folder_); }

private:
    std::filesystem::path folder_;
};
const auto* const kFolder = ::testing::AddGlobalTestEnvironment(new PluginFolder);

// Counts only the instrument's own work.
class RenderAllocations : public SynthBlock {
protected:
    long allocations = 0;

    void process(mpc::ProcessContext& c) override {
        gAllocations = 0;
        gCounting = true;
        synth->process(c);
        gCounting = false;
        allocations += gAllocations.load();
    }
};

TEST_F(RenderAllocations, CounterSeesAnAllocation) {
    gAllocations = 0;
    gCounting = true;
    auto p = std::make_unique<std::vector<float>>(100);
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 2);
}

TEST_F(RenderAllocations, NoneAfterPrepare) {
    synth->prepare(48000.0, kFrames);

    using namespace param;
    for (int32_t on : {kFltOn, kGtOn, kCpOn, kChOn, kDlOn, kRvOn, kStMonoout}) set(on, 1.0f);
    set(kTpMix, 60.0f);
    set(kStPan, 30.0f);
    set(kStOuttrim, -3.0f);
    set(kStGlide, 40.0f);
    for (int32_t k = 0; k < 4; ++k) {
        synth->macroBase[size_t(k)] = 0.4f;
        set(kMcTexture + k, 70.0f);
        set(kAnimTexture + k, 100.0f);
    }

    for (int engine = 0; engine < OPSynth::kEngineCount; ++engine) {
        set(kEngine, static_cast<float>(engine));
        event(0, 0xB0, 64, 127);  // pedal down, then a switch away lifts it
        for (int n = 0; n < 9; ++n) event(n * 7, 0x90, uint8_t(48 + n * 3), 100);
        event(40, 0xE0, 0, 80);
        run();
        event(5, 0x80, 48, 0);
        event(9, 0xB0, 1, 90);
        run();
        run(kFrames, 1);
    }

    // Programs chosen from outside, and from the preset row and its buttons.
    for (int32_t p : {5, 30, 76}) {
        synth->applyProgram(p);
        run();
    }
    set(kPreset, 3.0f);
    run();
    set(kPresetNext, 1.0f);
    run();
    set(kEnginePos, 4.0f);
    event(0, 0x90, 60, 127);
    run();

    set(kStPanic, 1.0f);
    set(kStMonomode, 1.0f);
    event(0, 0x90, 62, 90);
    event(3, 0x90, 65, 90);
    run();
    set(kTpMix, 0.0f);
    for (int i = 0; i < 200; ++i) run();  // through the tape tail and the fades

    EXPECT_EQ(allocations, 0);
}

}  // namespace
