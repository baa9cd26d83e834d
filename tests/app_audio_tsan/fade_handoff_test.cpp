// The fade-out handoff between the main thread and a running audio thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/app_audio/renderer_fixture.h"

// An audio thread renders buffer after buffer of a constant 1.0 while the main thread asks for a
// fade-out and waits for it to finish. Only atomics cross while both run; the kept buffers are
// read after the join, so they need no lock.
TEST(AppAudioRenderer, StopRequestFromAnotherThreadFadesExactlyOneBuffer) {
    Device device;
    ConstantPlugin plugin;
    constexpr int n = 96;
    std::vector<std::vector<double>> buffers;
    buffers.reserve(20000);
    std::atomic<int> rendered{0};
    std::atomic<bool> run{true};
    std::thread audio([&] {
        while (run.load() && buffers.size() < buffers.capacity()) {
            std::vector<double> buffer(n * 2, 123.0);
            device.renderer.Process(buffer.data(), nullptr, n, plugin);
            buffers.push_back(std::move(buffer));
            ++rendered;
        }
        // Also reached when the reserved 20000 buffers are used up, so the main thread's waits end
        // even if the fade never finishes.
        run = false;
    });
    while (rendered.load() < 50) std::this_thread::yield();
    device.renderer.RequestFadeOut();
    while (!device.renderer.FadeOutDone() && run.load()) std::this_thread::yield();
    // A few more buffers after the fade-out.
    const int after = rendered.load() + 5;
    while (rendered.load() < after && run.load()) std::this_thread::yield();
    run = false;
    audio.join();
    ASSERT_TRUE(device.renderer.FadeOutDone());

    // Full buffers, one buffer ramped down, then silence.
    size_t k = 1;
    for (; k < buffers.size() && buffers[k][0] == 1.0; ++k)
        for (double s : buffers[k]) ASSERT_EQ(s, 1.0);
    ASSERT_LT(k, buffers.size());
    // With n = 96 the first channel runs from 95/96 down to exactly 0 on its last sample.
    for (int i = 0; i < n; ++i) ASSERT_DOUBLE_EQ(buffers[k][i], (n - 1.0 - i) / n);
    for (++k; k < buffers.size(); ++k)
        for (double s : buffers[k]) ASSERT_EQ(s, 0.0);
}

