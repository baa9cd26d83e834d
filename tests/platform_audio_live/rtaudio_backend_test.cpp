// The RtAudio adapter on a real JACK server with the dummy backend.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/rt/rtaudio_backend.h"
#include "tests/support/jack_listener.h"
#include "tests/support/jack_server.h"
#include "tests/support/wait_for.h"

using namespace std::chrono_literals;
using zplat::AudioDriver;

namespace {

// Guards gErrors, so that collectError may be called from any thread.
std::mutex gErrorsMutex;
std::vector<std::string> gErrors;

void collectError(int, const std::string& text) {
    std::lock_guard<std::mutex> lock(gErrorsMutex);
    gErrors.push_back(text);
}

// Returns a copy made under the lock, so a test can look at the lines while more are being added.
std::vector<std::string> errors() {
    std::lock_guard<std::mutex> lock(gErrorsMutex);
    return gErrors;
}

// Atomic because the stream's callback raises it while the test thread reads it.
std::atomic<long> gCallbacks{0};

// The user pointer carries the channel count, which gives the size of the buffer: 256 frames of
// two channels are 512 samples to silence. Returning 0 tells RtAudio to keep the stream going.
int countCallback(double* output, double*, unsigned nFrames, double, unsigned, void* channels) {
    for (unsigned i = 0; i < nFrames * *static_cast<unsigned*>(channels); ++i) output[i] = 0.0;
    ++gCallbacks;
    return 0;
}

}  // namespace

TEST(RtAudioBackend, JackIsBuiltIn) {
    const auto drivers = zplat::CompiledAudioDrivers();
    ASSERT_FALSE(drivers.empty());
    EXPECT_EQ(drivers.front(), AudioDriver::Jack);
}

TEST(RtAudioBackend, ListsTheJackServerAndOpensAtItsRate) {
    JackServer server(48000, 256);
    ASSERT_TRUE(server.ready());
    auto audio = zplat::MakeRtAudioBackend(AudioDriver::Jack, &collectError, "ZANDREL");
    ASSERT_NE(audio, nullptr);
    ASSERT_EQ(audio->GetDeviceCount(), 1u);
    zplat::AudioDeviceInfo info;
    ASSERT_TRUE(audio->GetDeviceInfo(0, info));
    EXPECT_EQ(info.name, "system");
    EXPECT_EQ(info.outputChannels, 2u);
    EXPECT_TRUE(info.isDefaultOutput);
    EXPECT_EQ(info.sampleRates, std::vector<unsigned>{48000});
    // The list has a single device, so index 7 is out of range and gives false.
    EXPECT_FALSE(audio->GetDeviceInfo(7, info));

    // The callback reads this through a pointer, so it has to outlive the open stream.
    unsigned channels = 2;
    zplat::AudioStreamParams out{0, 2, 0};
    unsigned frames = 96;
    // Another rate than the server's fails with a line, not an exception.
    EXPECT_FALSE(audio->OpenStream(&out, nullptr, 44100, &frames, &countCallback, &channels));
    // Stops the test if no line was reported, since back() on an empty vector is undefined.
    ASSERT_FALSE(errors().empty());
    EXPECT_NE(errors().back().find("44100"), std::string::npos);
    EXPECT_FALSE(audio->IsStreamOpen());

    // OpenStream takes the frame count by address and may change it, so it is set again after the
    // failed attempt.
    frames = 96;
    ASSERT_TRUE(audio->OpenStream(&out, nullptr, 48000, &frames, &countCallback, &channels))
        << errors().back();
    EXPECT_EQ(frames, 256u);  // the server's period, whatever was asked
    ASSERT_TRUE(audio->StartStream());
    EXPECT_TRUE(audio->IsStreamRunning());
    EXPECT_TRUE(waitFor([] { return gCallbacks.load() > 10; }));
    JackListener listener;
    EXPECT_EQ(listener.outputPorts("ZANDREL:"), 2);  // the client's name on the server
    EXPECT_TRUE(audio->AbortAndClose(2000ms));
    EXPECT_FALSE(audio->IsStreamOpen());
    // Once AbortAndClose has returned true, no callback may run. The pause of 50 ms covers about
    // nine periods, as 256 frames at 48000 Hz last 5.3 ms.
    const long after = gCallbacks.load();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(gCallbacks.load(), after);
}

TEST(RtAudioBackend, GivesUpOnAStalledServerWithinTheLimit) {
    JackServer server;
    ASSERT_TRUE(server.ready());
    auto audio = zplat::MakeRtAudioBackend(AudioDriver::Jack, &collectError, "ZANDREL");
    ASSERT_NE(audio, nullptr);
    unsigned channels = 2;
    zplat::AudioStreamParams out{0, 2, 0};
    unsigned frames = 256;
    ASSERT_TRUE(audio->OpenStream(&out, nullptr, 48000, &frames, &countCallback, &channels));
    ASSERT_TRUE(audio->StartStream());
    ASSERT_TRUE(waitFor([] { return gCallbacks.load() > 5; }));

    // This holds the server still without ending it, so that resume() can let it go on below.
    server.stop();
    const auto start = std::chrono::steady_clock::now();
    // Usually given up on; the library may also have closed the stream itself
    // when the server stopped answering. Either way it returns in time.
    audio->AbortAndClose(300ms);
    // The bound is far wider than the 300 ms asked for, which leaves room for a slow machine but
    // still catches a call that waits on the server for good.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(audio->IsStreamOpen());
    // Resumed, a stream left behind never reaches the callback again.
    const long before = gCallbacks.load();
    server.resume();
    JackListener listener;
    // Waits for the client's ports to disappear, so that the count is compared after the resumed
    // server has dropped the old client.
    EXPECT_TRUE(waitFor([&] { return listener.outputPorts("ZANDREL") == 0; }));
    EXPECT_EQ(gCallbacks.load(), before);
    audio.reset();
}

TEST(RtAudioBackend, NoJackServerListsNothingAndThrowsNothing) {
    // Names a server that is not running and forbids the JACK library to start one. Both must be
    // set before the backend looks for a server, and they stay set after the test.
    setenv("JACK_DEFAULT_SERVER", "zandrel-audio-none", 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    auto audio = zplat::MakeRtAudioBackend(AudioDriver::Jack, &collectError, "ZANDREL");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->GetDeviceCount(), 0u);
    zplat::AudioDeviceInfo info;
    EXPECT_FALSE(audio->GetDeviceInfo(0, info));
    unsigned frames = 256;
    zplat::AudioStreamParams out{0, 2, 0};
    // The null user pointer does no harm: the stream does not open, so the callback that would
    // read it does not run.
    EXPECT_FALSE(audio->OpenStream(&out, nullptr, 48000, &frames, &countCallback, nullptr));
    EXPECT_FALSE(audio->StartStream());
    // Closing succeeds with no stream open, so a caller may close without asking first.
    EXPECT_TRUE(audio->AbortAndClose(100ms));
}
