/*
 * Tests how the host makes MIDI clients, lists and opens ports, stores the choice in the settings
 * and queues incoming messages. The fake backend records what the host asked of it, and deliver
 * plays the part of a device whose messages end up in the plug's queues, which the fixture's
 * helpers drain. Settings have to be written before the host starts to have an effect. Tests that
 * need several hosts reset sInstance in between.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/host_fixture.h"

namespace {

using iplug::FakePortState;
using iplug::IPlugAPPHost;
using iplug::kInput;
using iplug::kOutput;

using Bytes = std::vector<unsigned char>;

class Midi : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // Two inputs make the backend's index differ visibly from the host's number: "Pads:out"
        // has index 1 here and number 3 in the host's list.
        midi.inputPorts = {"Keys:out", "Pads:out"};
        midi.outputPorts = {"Synth:in"};
    }

    // What reached the device queues, emptied.
    std::vector<iplug::IMidiMsg> shortMessages(IPlugAPPHost& host) {
        std::vector<iplug::IMidiMsg> out;
        iplug::IMidiMsg m;
        while (host.GetPlug()->mDeviceMidi.Pop(m)) out.push_back(m);
        return out;
    }
    std::vector<Bytes> sysexMessages(IPlugAPPHost& host) {
        std::vector<Bytes> out;
        // Each Pop refills this same object, so its bytes are copied out before the next one.
        iplug::SysExData s;
        while (host.GetPlug()->mDeviceSysEx.Pop(s)) out.emplace_back(s.mData, s.mData + s.mSize);
        return out;
    }
};

TEST_F(Midi, ClientsAndPortLists) {
    IPlugAPPHost& host = start();
    // Must hold before the checks below dereference the input client.
    ASSERT_TRUE(midi.input);
    // The output client listed its ports and went: the output is "off".
    EXPECT_EQ(midi.output, nullptr);
    // Both under the product's name: that is what a MIDI program lists.
    EXPECT_EQ(midi.inputClientName, "ZANDREL");
    EXPECT_EQ(midi.outputClientName, "ZANDREL");
    EXPECT_EQ(midi.inputQueueLimit, 100u);
    // SysEx and active sensing are let in while timing is filtered at the client; the routing
    // table in CallbackRoutesByLength depends on these three settings.
    EXPECT_FALSE(midi.input->ignoreSysex);
    EXPECT_TRUE(midi.input->ignoreTiming);
    EXPECT_FALSE(midi.input->ignoreSensing);
    // Two fixed entries come before the system ports, so a system port's number is its backend
    // index plus 2.
    EXPECT_EQ(host.mMidiInputPortNames, (std::vector<std::string>{"off", "virtual input", "Keys:out", "Pads:out"}));
    EXPECT_EQ(host.mMidiOutputPortNames, (std::vector<std::string>{"off", "virtual output", "Synth:in"}));
}

// Names must match exactly, including case, and only within their own route; everything else, the
// empty name too, gives -1.
TEST_F(Midi, PortNumbers) {
    IPlugAPPHost& host = start();
    struct Case {
        iplug::ERoute route;
        const char* name;
        int32_t number;
    } cases[] = {
        {kInput, "off", 0},          {kInput, "virtual input", 1}, {kInput, "Keys:out", 2},
        {kInput, "Pads:out", 3},     {kInput, "Synth:in", -1},     {kInput, "virtual output", -1},
        {kInput, "OFF", -1},         {kInput, "keys:out", -1},     {kInput, "", -1},
        {kOutput, "off", 0},         {kOutput, "virtual output", 1}, {kOutput, "Synth:in", 2},
        {kOutput, "virtual input", -1}, {kOutput, "Keys:out", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host.GetMIDIPortNumber(c.route, c.name), c.number) << c.route << " " << c.name;
}

// System ports open by backend index, so "Pads:out" opens index 1. A name that is in neither list,
// such as "Gone:in" or "no input", becomes "off" in both the state and the file.
TEST_F(Midi, StoredPortsOpenAtStart) {
    struct Case {
        const char* in;
        const char* out;
        FakePortState wantIn, wantOut;
        const char* storedIn;
        const char* storedOut;
    } cases[] = {
        {"virtual input", "virtual output", {FakePortState::Virtual, 0, "To ZANDREL"},
         {FakePortState::Virtual, 0, "From ZANDREL"}, "virtual input", "virtual output"},
        {"Pads:out", "Synth:in", {FakePortState::System, 1, "RtMidi Input"}, {FakePortState::System, 0, "RtMidi Output"},
         "Pads:out", "Synth:in"},
        {"off", "Gone:in", {}, {}, "off", "off"},
        {"no input", "no output", {}, {}, "off", "off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        writeSettings(std::string("[midi]\nindev=") + c.in + "\noutdev=" + c.out + "\n");
        IPlugAPPHost& host = start();
        // Compares all three fields, so a right kind of port with the wrong index or name still
        // fails.
        const auto same = [](const FakePortState& a, const FakePortState& b) {
            return a.kind == b.kind && a.index == b.index && a.name == b.name;
        };
        EXPECT_TRUE(same(midi.input->port, c.wantIn)) << midi.input->port.name;
        // No output client while no output port is open.
        EXPECT_TRUE(same(midi.output ? midi.output->port : FakePortState{}, c.wantOut));
        EXPECT_EQ(midi.output != nullptr, c.wantOut.kind != FakePortState::Closed);
        EXPECT_EQ(host.mState.mMidiInputDevice, c.storedIn);
        EXPECT_EQ(host.mState.mMidiOutputDevice, c.storedOut);
        // The file follows a fallback to "off" at once.
        const std::string written = readSettings();
        // Searching for the header and both lines as one string also fixes their order in the
        // file.
        EXPECT_NE(written.find(std::string("[midi]\nindev=") + c.storedIn + "\noutdev=" + c.storedOut + "\n"),
                  std::string::npos)
            << written;
        // The host must be gone before the next row, so that a fresh one reads the newly written
        // file.
        IPlugAPPHost::sInstance.reset();
    }
}

// With no settings file the virtual input opens, the output stays off, and both choices are
// written out during the start.
TEST_F(Midi, FirstStartOpensTheVirtualInput) {
    IPlugAPPHost& host = start();
    EXPECT_EQ(midi.input->port.kind, FakePortState::Virtual);
    EXPECT_EQ(midi.input->port.name, "To ZANDREL");
    EXPECT_EQ(midi.output, nullptr);
    EXPECT_EQ(host.mState.mMidiInputDevice, "virtual input");
    EXPECT_NE(readSettings().find("[midi]\nindev=virtual input\noutdev=off\n"), std::string::npos) << readSettings();
    IPlugAPPHost::sInstance.reset();
    // A choice stored since holds.
    writeSettings("[midi]\nindev=off\n");
    // The file now exists, so the stored "off" wins over the first-start default.
    start();
    EXPECT_EQ(midi.input->port.kind, FakePortState::Closed);
}

TEST_F(Midi, SelectSwitchesPorts) {
    // Starting from "off" ensures that the first selection really has to open a port.
    writeSettings("[midi]\nindev=off\n");
    IPlugAPPHost& host = start();
    EXPECT_TRUE(host.SelectMIDIDevice(kInput, "Keys:out"));
    EXPECT_EQ(midi.input->port.kind, FakePortState::System);
    // Choosing "off" counts as a success: it closes the port and returns true.
    EXPECT_TRUE(host.SelectMIDIDevice(kInput, "off"));
    EXPECT_EQ(midi.input->port.kind, FakePortState::Closed);
    EXPECT_EQ(host.mState.mMidiInputDevice, "off");
}

// On JACK every client is woken on every period, wanted or not.
TEST_F(Midi, OutputClientLivesWhileAnOutputPortIsOpen) {
    IPlugAPPHost& host = start();
    ASSERT_EQ(midi.output, nullptr);
    // Counted after the start, which has already made and dropped an output client to list the
    // ports.
    const int made = midi.clientsMade;
    EXPECT_TRUE(host.SelectMIDIDevice(kOutput, "Synth:in"));
    ASSERT_NE(midi.output, nullptr);
    EXPECT_EQ(midi.output->port.kind, FakePortState::System);
    EXPECT_EQ(midi.outputClientName, "ZANDREL");
    iplug::FakeMidiOut* first = midi.output;
    EXPECT_TRUE(host.SelectMIDIDevice(kOutput, "virtual output"));
    // Going from one open port to another keeps the client and changes only its port.
    EXPECT_EQ(midi.output, first);
    EXPECT_EQ(midi.output->port.name, "From ZANDREL");
    // The pointer alone could match if a new client landed at the old address; the count shows
    // that only one was made.
    EXPECT_EQ(midi.clientsMade, made + 1);
    EXPECT_TRUE(host.SelectMIDIDevice(kOutput, "off"));
    EXPECT_EQ(midi.output, nullptr);
    // A port that is gone leaves no client either.
    EXPECT_TRUE(host.SelectMIDIDevice(kOutput, "Gone:in"));
    EXPECT_EQ(midi.output, nullptr);
    EXPECT_EQ(host.mState.mMidiOutputDevice, "off");
    // A client the library refuses now: the output stays off.
    midi.refuseOutputClient = true;
    EXPECT_FALSE(host.SelectMIDIDevice(kOutput, "virtual output"));
    EXPECT_EQ(midi.output, nullptr);
    // With no output client open, the lookup depends on whether the library grants one now: -1
    // while it refuses, and 2 once it allows it again. Looking up a number leaves no client
    // behind.
    EXPECT_EQ(host.GetMIDIPortNumber(kOutput, "Synth:in"), -1);
    midi.refuseOutputClient = false;
    EXPECT_EQ(host.GetMIDIPortNumber(kOutput, "Synth:in"), 2);
    EXPECT_EQ(midi.output, nullptr);
}

TEST_F(Midi, PortThatFailsToOpenStaysClosedAndKeepsItsName) {
    writeSettings("[midi]\nindev=Keys:out\noutdev=virtual output\n");
    // Set before the start, so that the stored ports themselves fail to open.
    midi.refuseOpen = true;
    IPlugAPPHost& host = start();
    // A port that will not open does not make the whole start fail.
    EXPECT_TRUE(initResult);
    EXPECT_EQ(midi.input->port.kind, FakePortState::Closed);
    EXPECT_EQ(midi.output, nullptr);
    EXPECT_FALSE(host.SelectMIDIDevice(kInput, "virtual input"));
    // The failed selection leaves the earlier name in place. A port that is listed but will not
    // open keeps its stored name, unlike a missing one, which turns into "off".
    EXPECT_EQ(host.mState.mMidiInputDevice, "Keys:out");
    EXPECT_EQ(host.mState.mMidiOutputDevice, "virtual output");
    EXPECT_NE(readSettings().find("indev=Keys:out\n"), std::string::npos);
}

TEST_F(Midi, NoClients) {
    struct Case {
        const char* what;
        bool noIO, screenshot, refuseIn, refuseOut;
    } cases[] = {
        {"no-IO", true, false, false, false},
        {"screenshot", false, true, false, false},
        {"input client refused", false, false, true, false},
        {"output client refused", false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // "nothing" is no port, and with working clients it would be replaced by "off". That it
        // survives shows that names are not checked when MIDI is unavailable.
        writeSettings("[midi]\nindev=virtual input\noutdev=nothing\n");
        // Both flags are assigned in every row, so a refusal from one row does not carry over to
        // the next.
        midi.refuseInputClient = c.refuseIn;
        midi.refuseOutputClient = c.refuseOut;
        // Does not use start(), because the screenshot path has to be set between Create and Init.
        IPlugAPPHost* host = IPlugAPPHost::Create();
        host->mNoIO = c.noIO;
        if (c.screenshot) host->mScreenshotPath = dir + "/shot.png";
        EXPECT_TRUE(host->Init());
        // Holds in the last row as well: one refused output client leaves the input list empty
        // although the input client works.
        EXPECT_TRUE(host->mMidiInputPortNames.empty());
        if (c.refuseOut) {
            // The input client made before the refused output client stays in use.
            ASSERT_TRUE(midi.input);
            EXPECT_EQ(midi.input->port.kind, FakePortState::Virtual);
        } else {
            // Without an input client even "off" is turned down, in contrast to
            // SelectSwitchesPorts.
            for (const char* name : {"off", "virtual input", "Keys:out", "unknown"})
                EXPECT_FALSE(host->SelectMIDIDevice(kInput, name)) << name;
        }
        EXPECT_FALSE(host->SelectMIDIDevice(kOutput, "virtual output"));
        EXPECT_EQ(host->mState.mMidiInputDevice, "virtual input");
        EXPECT_EQ(host->mState.mMidiOutputDevice, "nothing");
        EXPECT_EQ(host->mMidiOutClient, nullptr);
        // A repeated call tells the two reasons apart: true when MIDI is left out on purpose,
        // false when the library refused a client.
        EXPECT_EQ(host->InitMidi(), c.noIO || c.screenshot);
        IPlugAPPHost::sInstance.reset();
    }
}

TEST_F(Midi, CallbackRoutesByLength) {
    IPlugAPPHost& host = start();
    // Builds a SysEx message of n bytes: start byte, filler below 0x80, end byte. n must be at
    // least 2 to hold both ends.
    const auto bytes = [](size_t n) {
        Bytes b(n, 0x11);
        b[0] = 0xF0;
        b[n - 1] = 0xF7;
        return b;
    };
    // Messages of one to three bytes become short ones with absent data bytes set to 0, so C0 05
    // arrives as C0, 5, 0. The 4-byte and 512-byte messages go to the SysEx queue; at 513 bytes
    // the message is dropped whole, not cut.
    struct Case {
        const char* what;
        Bytes message;
        std::vector<int> shortMsg;  // status, data 1, data 2; empty: none
        bool sysex;
    } cases[] = {
        {"note on", {0x94, 60, 100}, {0x94, 60, 100}, false},
        {"program change", {0xC0, 5}, {0xC0, 5, 0}, false},
        {"real-time", {0xFA}, {0xFA, 0, 0}, false},
        {"active sensing passes", {0xFE}, {0xFE, 0, 0}, false},
        {"clock never arrives", {0xF8}, {}, false},
        {"time code never arrives", {0xF1, 0x20}, {}, false},
        {"4-byte sysex", bytes(4), {}, true},
        {"512-byte sysex", bytes(512), {}, true},
        {"513 bytes dropped", bytes(513), {}, false},
        {"empty dropped", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        midi.input->deliver(c.message);
        const auto got = shortMessages(host);
        if (c.shortMsg.empty()) {
            EXPECT_TRUE(got.empty());
        } else {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].mOffset, 0);
            EXPECT_EQ((std::vector<int>{got[0].mStatus, got[0].mData1, got[0].mData2}), c.shortMsg);
        }
        // Both queues are drained in every row, so a message that went the wrong way shows up here
        // and cannot leak into the next row.
        const auto sysex = sysexMessages(host);
        EXPECT_EQ(sysex.size(), c.sysex ? 1u : 0u);
        // EXPECT does not stop the test, so the emptiness check keeps the index below valid after
        // a failure.
        if (c.sysex && !sysex.empty()) {
            EXPECT_EQ(sysex[0], c.message);
        }
    }
}

// The first data byte numbers the notes 0 to 32; 32 fit, so the last one kept is 31 and note 32 is
// lost. Of the SysEx messages numbered 0 to 4 the queue keeps four, ending with 3. The full short
// queue does not hold up the other one.
TEST_F(Midi, FullQueuesDropTheNewest) {
    IPlugAPPHost& host = start();
    for (int i = 0; i < 33; ++i) midi.input->deliver({0x90, static_cast<unsigned char>(i), 1});
    for (int i = 0; i < 5; ++i) midi.input->deliver({0xF0, static_cast<unsigned char>(i), 0, 0xF7});
    const auto got = shortMessages(host);
    ASSERT_EQ(got.size(), 32u);
    EXPECT_EQ(got.back().mData1, 31);
    const auto sysex = sysexMessages(host);
    ASSERT_EQ(sysex.size(), 4u);
    EXPECT_EQ(sysex.back()[1], 3);
}

TEST_F(Midi, ClearMidiQueuesEmptiesDeviceAndEditorQueues) {
    IPlugAPPHost& host = start();
    midi.input->deliver({0x90, 60, 100});
    midi.input->deliver({0xF0, 1, 2, 0xF7});
    // Pushed directly, since messages from the device go to the other two queues.
    host.GetPlug()->mEditorMidi.Push(iplug::IMidiMsg(0, 0x90, 61, 100));
    host.ClearMidiQueues();
    EXPECT_EQ(host.GetPlug()->mDeviceMidi.ElementsAvailable(), 0u);
    EXPECT_EQ(host.GetPlug()->mDeviceSysEx.ElementsAvailable(), 0u);
    EXPECT_EQ(host.GetPlug()->mEditorMidi.ElementsAvailable(), 0u);
    // The queues go on working.
    midi.input->deliver({0x80, 60, 0});
    EXPECT_EQ(shortMessages(host).size(), 1u);
}

TEST_F(Midi, ShutdownDropsInputAndTearsDownInOrder) {
    writeSettings("[midi]\nindev=Keys:out\noutdev=Synth:in\n");
    IPlugAPPHost& host = start();
    iplug::FakeMidiIn* input = midi.input;
    // Raised by hand while the input client is still open, as if a message came in during
    // shutdown.
    host.mShuttingDown = true;
    input->deliver({0x90, 60, 100});
    input->deliver({0xF0, 1, 2, 0xF7});
    EXPECT_TRUE(shortMessages(host).empty());
    EXPECT_TRUE(sysexMessages(host).empty());
    // The callback is still registered with the host as its user data, so the messages above were
    // dropped because of the flag and not for want of a receiver.
    ASSERT_EQ(input->callback, &IPlugAPPHost::MIDICallback);
    EXPECT_EQ(input->userData, &host);
    // Forgets what the start recorded, such as the client used for listing, so the string holds
    // only the host's own teardown.
    midi.teardown.clear();
    IPlugAPPHost::sInstance.reset();
    // Compares the whole record, so a step that is added, lost or moved fails the test.
    EXPECT_EQ(midi.teardown, "cxoi");
}

// The low half of status 0x94 is 4, which is channel 5 counted from one. It differs from the
// stored channel 1, yet the message still arrives.
TEST_F(Midi, ChannelSettingsAreNotApplied) {
    writeSettings("[midi]\nindev=Keys:out\ninchan=1\n");
    IPlugAPPHost& host = start();
    midi.input->deliver({0x94, 60, 100});
    EXPECT_EQ(shortMessages(host).size(), 1u);
}

}  // namespace
