// The host on a real JACK server with the dummy backend: what a listener
// connected to our output hears.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/host_fixture.h"
#include "tests/support/jack_listener.h"
#include "tests/support/jack_server.h"
#include "tests/support/wait_for.h"

using namespace std::chrono_literals;
using iplug::IPlugAPPHost;

class HostJackTest : public HostTest {};

TEST_F(HostJackTest, PlaysANoteAtTheServersRate) {
    JackServer server(48000, 256);
    ASSERT_TRUE(server.ready());
    IPlugAPPHost& host = start();
    ASSERT_TRUE(initResult);
    EXPECT_EQ(host.mState.mDriverType, 0u);
    // The defaults name no device here and ask for 44100 Hz: the stream opens
    // on the server's device at its rate, and the settings say so.
    ASSERT_TRUE(host.TryToChangeAudio());
    EXPECT_EQ(host.mStreamSampleRate, 48000.0);
    EXPECT_EQ(host.mStreamBufferSize, 256u);
    EXPECT_EQ(host.mState.mAudioOutputDevice, "system");
    const std::string settings = readSettings();
    EXPECT_NE(settings.find("sr=48000"), std::string::npos);
    EXPECT_NE(settings.find("outdev=system"), std::string::npos);

    JackListener listener;
    ASSERT_TRUE(listener.ok());
    ASSERT_EQ(listener.listenTo("ZANDREL"), 2);
    std::this_thread::sleep_for(200ms);
    EXPECT_LT(listener.peak(), 1e-6f);  // nothing plays before a note

    ASSERT_TRUE(host.mPlugin->mDeviceMidi.Push(iplug::IMidiMsg(0, 0x90, 60, 110)));
    EXPECT_TRUE(waitFor([&] { return listener.peak() > 0.01f; })) << "peak " << listener.peak();
    IPlugAPPHost::sInstance.reset();  // before the server goes
}

TEST_F(HostJackTest, ClosingOnAStalledServerReturnsWithinTheBound) {
    JackServer server;
    ASSERT_TRUE(server.ready());
    IPlugAPPHost& host = start();
    ASSERT_TRUE(host.TryToChangeAudio());
    std::this_thread::sleep_for(100ms);
    server.stop();
    const auto start = std::chrono::steady_clock::now();
    IPlugAPPHost::sInstance.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // Resumed, the server lets the stream that was left behind finish closing.
    server.resume();
    JackListener listener;
    EXPECT_TRUE(waitFor([&] { return listener.outputPorts("ZANDREL") == 0; }));
}

TEST_F(HostJackTest, WithoutAServerJackFallsBackCleanly) {
    setenv("JACK_DEFAULT_SERVER", "zandrel-audio-none", 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("PULSE_SERVER", "unix:/nonexistent/zandrel-pulse", 1);
    IPlugAPPHost& host = start();
    ASSERT_TRUE(initResult);
    std::vector<std::string> messages;
    host.mShowMessage = [&](const std::string& text, const std::string&) { messages.push_back(text); };
    if (host.mState.mDriverType == 0) {
        // Nothing answers (no sound card here): JACK stays, and says so when opened.
        EXPECT_NE(host.mAudio, nullptr);
        EXPECT_TRUE(host.mAudioOutputDeviceIds.empty());
        EXPECT_FALSE(host.TryToChangeAudio());
        EXPECT_EQ(messages, std::vector<std::string>{"Please check the audio settings\n\nno JACK server answers\n"
                                                     "PulseAudio did not answer\nALSA lists no output device"});
    } else {
        // A machine with a sound card: another driver took over.
        EXPECT_FALSE(host.mAudioOutputDeviceIds.empty());
    }
}
