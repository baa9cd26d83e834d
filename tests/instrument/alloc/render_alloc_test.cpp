// Runs in its own process: replaces the global operator new to count every
// allocation made while the instrument renders. Out of memory aborts.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/op_synth.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void* allocate(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1)) return p;
    std::abort();
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
    const std::size_t a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    std::abort();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

// The plugin folder is looked up once per process: point it at an empty
// temporary folder before the first instrument is built.
class PluginFolder : public ::testing::Environment {
public:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zandrel-alloc-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        std::filesystem::create_directories(folder_ / "Content" / "Samples");
        setenv("MPC_PLUGIN_FOLDER", folder_.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

private:
    std::filesystem::path folder_;
};
const auto* const kFolder = ::testing::AddGlobalTestEnvironment(new PluginFolder);

constexpr int kFrames = 64;

struct Harness {
    std::unique_ptr<OPSynth> synth = std::make_unique<OPSynth>();
    std::vector<float> left = std::vector<float>(kFrames), right = std::vector<float>(kFrames);
    std::vector<mpc::MidiEvent> events;
    long allocations = 0;

    void set(int32_t index, float plain) {
        synth->setNormalised(index, synth->params[size_t(index)].toNormalised(plain));
    }
    void event(int offset, uint8_t status, uint8_t d1, uint8_t d2) {
        mpc::MidiEvent e;
        e.frameOffset = offset;
        e.status = status;
        e.data1 = d1;
        e.data2 = d2;
        events.push_back(e);
    }
    // One block; only the instrument's own work is counted.
    void block(int outputs = 2) {
        std::fill(left.begin(), left.end(), 0.0f);
        float* channels[2] = {left.data(), right.data()};
        mpc::ProcessContext c;
        c.outputs = channels;
        c.numOutputs = outputs;
        c.numFrames = kFrames;
        c.midiEvents = events.data();
        c.numMidiEvents = static_cast<int32_t>(events.size());
        c.sampleRate = 48000.0;
        gAllocations = 0;
        gCounting = true;
        synth->process(c);
        gCounting = false;
        allocations += gAllocations.load();
        events.clear();
    }
};

TEST(RenderAllocations, CounterSeesAnAllocation) {
    gAllocations = 0;
    gCounting = true;
    auto p = std::make_unique<std::vector<float>>(100);
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 2);
}

TEST(RenderAllocations, NoneAfterPrepare) {
    Harness h;
    h.synth->prepare(48000.0, kFrames);

    using namespace param;
    for (int32_t on : {kFltOn, kGtOn, kCpOn, kChOn, kDlOn, kRvOn, kStMonoout}) h.set(on, 1.0f);
    h.set(kTpMix, 60.0f);
    h.set(kStPan, 30.0f);
    h.set(kStOuttrim, -3.0f);
    h.set(kStGlide, 40.0f);
    for (int32_t k = 0; k < 4; ++k) {
        h.synth->macroBase[size_t(k)] = 0.4f;
        h.set(kMcTexture + k, 70.0f);
        h.set(kAnimTexture + k, 100.0f);
    }

    for (int engine = 0; engine < OPSynth::kEngineCount; ++engine) {
        h.set(kEngine, static_cast<float>(engine));
        h.event(0, 0xB0, 64, 127);  // pedal down, then a switch away lifts it
        for (int n = 0; n < 9; ++n) h.event(n * 7, 0x90, uint8_t(48 + n * 3), 100);
        h.event(40, 0xE0, 0, 80);
        h.block();
        h.event(5, 0x80, 48, 0);
        h.event(9, 0xB0, 1, 90);
        h.block();
        h.block(1);
    }

    // Programs chosen from outside, and from the preset row and its buttons.
    for (int32_t p : {5, 30, 76}) {
        h.synth->applyProgram(p);
        h.block();
    }
    h.set(kPreset, 3.0f);
    h.block();
    h.set(kPresetNext, 1.0f);
    h.block();
    h.set(kEnginePos, 4.0f);
    h.event(0, 0x90, 60, 127);
    h.block();

    h.set(kStPanic, 1.0f);
    h.set(kStMonomode, 1.0f);
    h.event(0, 0x90, 62, 90);
    h.event(3, 0x90, 65, 90);
    h.block();
    h.set(kTpMix, 0.0f);
    for (int i = 0; i < 200; ++i) h.block();  // through the tape tail and the fades

    EXPECT_EQ(h.allocations, 0);
}

}  // namespace
