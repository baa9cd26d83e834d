// The host on a real JACK server with the dummy backend: what a listener
// connected to our output hears.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

#include "tests/app/host_fixture.h"
#include "tests/support/jack_server.h"
#include "tests/support/wait_for.h"

using namespace std::chrono_literals;
using iplug::IPlugAPPHost;

namespace {

// A JACK client with two inputs that keeps the loudest sample it has heard.
class Listener {
public:
    Listener() {
        client_ = jack_client_open("zandrel-listener", JackNoStartServer, nullptr);
        if (!client_) return;
        ports_[0] = jack_port_register(client_, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        ports_[1] = jack_port_register(client_, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &Listener::process, this);
        jack_activate(client_);
    }
    ~Listener() {
        if (client_) jack_client_close(client_);
    }

    // Connects every output port of the client whose name starts with `prefix`.
    int listenTo(const std::string& prefix) {
        int connected = 0;
        const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        for (int i = 0; ports && ports[i]; ++i) {
            const std::string name = ports[i];
            if (name.rfind(prefix, 0) != 0 || connected == 2) continue;
            if (jack_connect(client_, ports[i], jack_port_name(ports_[connected])) == 0) ++connected;
        }
        jack_free(ports);
        return connected;
    }

    bool ok() const { return client_ != nullptr; }
    jack_nframes_t sampleRate() const { return jack_get_sample_rate(client_); }
    float peak() const { return peak_.load(); }
    void resetPeak() { peak_ = 0.0f; }

private:
    static int process(jack_nframes_t n, void* arg) {
        auto* self = static_cast<Listener*>(arg);
        float peak = self->peak_.load(std::memory_order_relaxed);
        for (jack_port_t* port : self->ports_) {
            const auto* samples = static_cast<const float*>(jack_port_get_buffer(port, n));
            for (jack_nframes_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(samples[i]));
        }
        self->peak_.store(peak, std::memory_order_relaxed);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* ports_[2] = {nullptr, nullptr};
    std::atomic<float> peak_{0.0f};
};

}  // namespace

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

    Listener listener;
    ASSERT_TRUE(listener.ok());
    ASSERT_EQ(listener.listenTo("RtApiJack"), 2);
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
    std::this_thread::sleep_for(300ms);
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
        EXPECT_EQ(messages, std::vector<std::string>{"Please check the audio settings"});
    } else {
        // A machine with a sound card: another driver took over.
        EXPECT_FALSE(host.mAudioOutputDeviceIds.empty());
    }
}
