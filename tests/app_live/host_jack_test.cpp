// The host's MIDI on a real JACK server (dummy backend) that this program starts.
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/rt/rtmidi_backend.h"
#include "tests/app/host_fixture.h"
#include "tests/support/jack_server.h"
#include "tests/support/wait_for.h"

namespace {

using iplug::IPlugAPPHost;
using iplug::kInput;

// Both tests share one server and start the host against it. HostTest supplies the host and the
// settings file, and the MIDI clients made here play the part of outside devices.
class HostJack : public HostTest {
protected:
    static void SetUpTestSuite() {
        setenv("ZANDREL_MIDI_API", "jack", 1);
        server = new JackServer();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    // The base SetUp runs first, so the null backend set below is what stands when a test calls
    // start().
    void SetUp() override {
        HostTest::SetUp();
        // A loaded machine can take longer than the helper waits.
        ASSERT_TRUE(waitFor([] { return server->ready(); }, std::chrono::seconds(30)));
        IPlugAPPHost::sMidiBackend = nullptr;
    }

    // The first port of client whose name holds part, or -1.
    static int findPort(iplug::MidiClient& client, const std::string& part) {
        for (unsigned i = 0; i < client.portCount(); ++i)
            if (client.portName(i).find(part) != std::string::npos) return int(i);
        return -1;
    }

    // Sends the message again every 100 ms until the plugin's device queue
    // holds one (a new connection takes effect at a later server cycle), for
    // at most 20 s; the first one that arrived.
    static std::optional<iplug::IMidiMsg> sendUntilReceived(iplug::MidiOutClient& sender, const uint8_t (&bytes)[3],
                                                            IPlugAPPHost& host) {
        // Each poll looks in the queue before it sends, so a message that has arrived ends the
        // wait without another copy going out. Sends fall on polls 0, 20, 40 and so on. Copies
        // sent before the first arrival may still be queued afterwards.
        iplug::IMidiMsg m;
        int polls = 0;
        const bool arrived = waitFor(
            [&] {
                if (host.GetPlug()->mDeviceMidi.Pop(m)) return true;
                if (polls++ % 20 == 0) sender.SendMessage(bytes, 3);
                return false;
            },
            std::chrono::seconds(20));
        if (!arrived) return std::nullopt;
        return m;
    }

    static void expectNote(const std::optional<iplug::IMidiMsg>& m, int status, int note, int velocity) {
        // A fatal assertion leaves only this helper, which is enough to keep the lines below from
        // reading an empty optional.
        ASSERT_TRUE(m.has_value()) << "no message arrived";
        EXPECT_EQ(m->mStatus, status);
        EXPECT_EQ(m->mData1, note);
        EXPECT_EQ(m->mData2, velocity);
    }

    static JackServer* server;
};

JackServer* HostJack::server = nullptr;

TEST_F(HostJack, NoteSentToTheVirtualInputReachesThePlugin) {
    // The settings must be on disk before start(), since the host opens its input from them.
    writeSettings("[midi]\nindev=virtual input\n");
    IPlugAPPHost& host = start();
    ASSERT_TRUE(host.mMidiInClient);

    std::string error;
    auto sender = iplug::rtMidiBackend().makeOutput("Sender", error);
    ASSERT_TRUE(sender) << error;
    const int port = findPort(*sender, "To ZANDREL");
    ASSERT_GE(port, 0);
    ASSERT_TRUE(sender->openPort(unsigned(port), "out", error)) << error;
    // Status 0x92 is a note-on for the third MIDI channel. The whole byte is compared, so a
    // changed channel would fail as well as a changed note.
    const uint8_t note[] = {0x92, 64, 90};
    expectNote(sendUntilReceived(*sender, note, host), 0x92, 64, 90);
}

TEST_F(HostJack, SystemPortOpenedByNameUntilItGoes) {
    std::string error;
    auto keys = iplug::rtMidiBackend().makeOutput("Keys", error);
    ASSERT_TRUE(keys) << error;
    ASSERT_TRUE(keys->openVirtualPort("keys out", error)) << error;

    // Kept outside the block because the name outlives the first host, whose port list it is
    // copied from.
    std::string name;
    {
        IPlugAPPHost& host = start();
        const auto& names = host.mMidiInputPortNames;
        // Starts at 2, so neither of the first two entries can be taken for the system port; the
        // number looked up below must agree.
        for (size_t i = 2; i < names.size(); ++i)
            if (names[i].find("keys out") != std::string::npos) name = names[i];
        ASSERT_FALSE(name.empty());
        const int32_t number = host.GetMIDIPortNumber(kInput, name);
        EXPECT_GE(number, 2);
        EXPECT_EQ(names[size_t(number)], name);
        // Ends the first host, so the next start() reads the new settings. The references host and
        // names must not be used after this.
        IPlugAPPHost::sInstance.reset();
    }

    writeSettings("[midi]\nindev=" + name + "\n");
    IPlugAPPHost& host = start();
    EXPECT_EQ(host.mState.mMidiInputDevice, name);
    const uint8_t note[] = {0x90, 60, 100};
    expectNote(sendUntilReceived(*keys, note, host), 0x90, 60, 100);
    IPlugAPPHost::sInstance.reset();

    // Closing the sender takes its virtual port away, so the saved name matches nothing at the
    // next start. The host then falls back to "off" and writes that to the settings too.
    keys.reset();
    IPlugAPPHost& again = start();
    EXPECT_EQ(again.mState.mMidiInputDevice, "off");
    EXPECT_NE(readSettings().find("[midi]\nindev=off\n"), std::string::npos) << readSettings();
}

// Runs in a process of its own (as ctest runs each test), where no server is started.
class HostNoJack : public HostTest {};

TEST_F(HostNoJack, NoServerMeansNoPortAndNoThrow) {
    // These variables stay set for the rest of the process. The process id in the server name
    // keeps it from matching a server that happens to be running.
    setenv("ZANDREL_MIDI_API", "jack", 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_DEFAULT_SERVER", ("zandrel-absent-" + std::to_string(getpid())).c_str(), 1);
    IPlugAPPHost::sMidiBackend = nullptr;
    IPlugAPPHost& host = start();
    EXPECT_TRUE(initResult);
    EXPECT_FALSE(host.SelectMIDIDevice(kInput, "virtual input"));
    EXPECT_FALSE(host.SelectMIDIDevice(iplug::kOutput, "virtual output"));
}

}  // namespace
