// The standalone audio callback at 48 kHz with 8 held notes, at device
// buffers of whole 64-frame blocks (64, 1024) and of 96 frames, where every
// other block goes through the per-channel block buffers. Compare items
// (frames) per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/plugin_app.h"
#include "app/app_audio_renderer.h"
#include "tests/support/temp_home.h"

namespace {

void useTempHome() {
    struct Home {
        std::filesystem::path path = makeTempHome();
        ~Home() { std::filesystem::remove_all(path); }
    };
    static const Home home;
}

void BM_AudioCallbackEightNotes(benchmark::State& state) {
    useTempHome();
    const int n = static_cast<int>(state.range(0));
    std::unique_ptr<iplug::IPlugAPP> plug(iplug::MakePlug(iplug::InstanceInfo{}));
    plug->SetBlockSize(iplug::kAppBlockSize);
    plug->SetSampleRate(48000.0);
    plug->OnReset();
    iplug::AppAudioRenderer renderer;
    renderer.Prepare(plug->NInChannels(), plug->NOutChannels());
    for (int note = 0; note < 8; ++note) plug->mDeviceMidi.Push(iplug::IMidiMsg(0, 0x90, 48 + 4 * note, 100));
    std::vector<double> buffer(static_cast<size_t>(n) * plug->NOutChannels());
    auto render = [&](double** inputs, double** outputs, int frames) {
        plug->AppProcess(inputs, outputs, frames);
    };
    for (int i = 0; i < 16; ++i) renderer.Process(buffer.data(), nullptr, n, render);
    for (auto _ : state) {
        renderer.Process(buffer.data(), nullptr, n, render);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AudioCallbackEightNotes)->Arg(64)->Arg(96)->Arg(1024);

}  // namespace
