/*
 * Runs the preferences dialog against a fake host and a fake window layer. The fixture's run opens
 * the dialog, lets a lambda act as the user and keeps a copy of the lists; the dialog reaches the
 * host through its members and the free Prefs functions, and tests then check the state, the lists
 * and the counters of stream opens, file writes and MIDI switches. The fixture starts each test
 * with a running stream and a zero open count, so the counts belong to the dialog alone.
 */
#include "app/IPlugAPP_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/IPlugAPP_host.h"
#include "platform/fake_window_layer.h"

namespace fakehost {

using iplug::PrefsDevice;
using iplug::PrefsDriver;

// The real host's settings record and its comparisons.
using AppState = iplug::IPlugAPPHost::AppState;

struct Device {
    std::string name;
    PrefsDevice info;
};

// Devices by driver type; the stream "runs" after a successful TryToChangeAudio.
struct Host {
    AppState mState, mSavedState, mRunningState;
    // Indexes into devices() of the current driver type, so they are stale after a driver change
    // until ProbeAudioIO runs again.
    std::vector<uint32_t> mAudioInputDeviceIds, mAudioOutputDeviceIds;
    std::vector<std::string> mMidiInputPortNames{"off", "virtual input", "Keys"};
    std::vector<std::string> mMidiOutputPortNames{"off", "virtual output", "Synth"};
    std::vector<std::vector<Device>> drivers;
    bool running = false, midiClients = true, openFails = false;
    int reopens = 0, iniWrites = 0, driverChanges = 0;
    std::vector<std::string> midiSelects;  // "in:NAME" / "out:NAME"

    // A driver type beyond the table gives an empty list instead of a read out of range; the row
    // with driver 7 relies on it. The list is static because a reference to it is returned.
    const std::vector<Device>& devices() const {
        static const std::vector<Device> none;
        return mState.mDriverType < drivers.size() ? drivers[mState.mDriverType] : none;
    }
    bool TryToChangeAudioDriverType() {
        ++driverChanges;
        running = false;
        return true;
    }
    void ProbeAudioIO() {
        mAudioInputDeviceIds.clear();
        mAudioOutputDeviceIds.clear();
        // A device with both inputs and outputs goes into both lists: with the fixture's first
        // driver the inputs are 0 and 2 and the outputs 1 and 2, as system is in both.
        for (uint32_t i = 0; i < devices().size(); ++i) {
            if (devices()[i].info.inputChannels) mAudioInputDeviceIds.push_back(i);
            if (devices()[i].info.outputChannels) mAudioOutputDeviceIds.push_back(i);
        }
    }
    // Counts attempts, failed ones included. A failed open leaves no stream running and keeps the
    // old mRunningState.
    bool TryToChangeAudio() {
        ++reopens;
        running = !openFails;
        if (running) mRunningState = mState;
        return running;
    }
    void UpdateINI() { ++iniWrites; }
    static bool AudioSettingsInStateAreEqual(const AppState& a, const AppState& b) {
        return iplug::IPlugAPPHost::AudioSettingsInStateAreEqual(a, b);
    }
    static bool MIDISettingsInStateAreEqual(const AppState& a, const AppState& b) {
        return iplug::IPlugAPPHost::MIDISettingsInStateAreEqual(a, b);
    }
};

// The dialog template finds these free functions through the namespace of their Host argument,
// because they are declared after its header; they have to stay in fakehost.
std::vector<PrefsDriver> PrefsDrivers(Host&) { return {{0, "JACK"}, {1, "PulseAudio"}}; }
std::string PrefsDeviceName(Host& h, uint32_t id) { return h.devices().at(id).name; }
PrefsDevice PrefsDeviceInfo(Host& h, uint32_t id) { return h.devices().at(id).info; }
bool PrefsStreamRunning(Host& h) { return h.running; }
bool PrefsMidiClients(Host& h) { return h.midiClients; }
std::string PrefsNoDeviceText(Host&) { return "no server answers"; }
std::string PrefsNoMidiText(Host&) { return "off (--no-io)"; }
// Only records the switch and does not touch mState, so a changed name in the state is the
// dialog's work.
void PrefsSelectMidi(Host& h, bool output, const std::string& name) {
    h.midiSelects.push_back((output ? "out:" : "in:") + name);
}

}  // namespace fakehost

namespace {

using namespace iplug;
using Dialog = PreferencesDialog<fakehost::Host>;

// The dialog procedure is a plain function with no room for a host, so the fixture sets this
// pointer before a dialog opens.
fakehost::Host* gHost = nullptr;
intptr_t proc(wnd::Handle d, unsigned m, uintptr_t w, intptr_t l) { return Dialog::Proc(*gHost, d, m, w, l); }

// The members are public because the step lambdas of ReopensOnOkApplyAndCancel reach them through
// a PreferencesDialogTest reference, which a derived test may not do with protected ones.
class PreferencesDialogTest : public ::testing::Test {
public:
    void SetUp() override {
        host = fakehost::Host{};
        gHost = &host;
        // Each entry gives input channels, output channels and rates. Mic and Speakers share only
        // 48000 and 96000, which the rate list tests rely on.
        host.drivers = {
            {{" Mic", {8, 0, {44100, 48000, 96000}}},
             {" Speakers", {0, 2, {48000, 96000}}},
             {"system", {1, 6, {48000}}}},
            {{"default", {2, 2, {44100, 48000}}}},
        };
        host.mState.mAudioInputDevice = " Mic";
        host.mState.mAudioOutputDevice = " Speakers";
        host.mState.mSampleRateHz = 48000;
        host.ProbeAudioIO();
        host.TryToChangeAudio();
        host.reopens = 0;
    }

    // Opens the dialog, lets `user` act in it, returns the dialog's result.
    int run(std::function<void(wnd::Handle)> user) {
        // The layer calls this in place of a modal loop. The lists are copied before it returns,
        // while the dialog exists, so texts and sel give the final contents after run; inside user
        // the layer has to be asked directly.
        layer.runDialog = [&](wnd::Handle d) {
            dlg = d;
            user(d);
            lists.clear();
            for (int id : {IDC_PREF_DRIVER, IDC_PREF_AUDIO_IN_DEVICE, IDC_PREF_AUDIO_OUT_DEVICE, IDC_PREF_BUFFER_SIZE,
                           IDC_PREF_SAMPLE_RATE, IDC_PREF_IN_CHAN_L, IDC_PREF_IN_CHAN_R, IDC_PREF_OUT_CHAN_L,
                           IDC_PREF_OUT_CHAN_R, IDC_PREF_MIDI_IN_DEVICE, IDC_PREF_MIDI_OUT_DEVICE,
                           IDC_PREF_MIDI_IN_CHAN, IDC_PREF_MIDI_OUT_CHAN})
                lists[id] = {layer.Texts(d, id), layer.ListSel(d, id)};
        };
        return layer.DialogBox(PreferencesDialogTemplate(), nullptr, proc);
    }
    std::vector<std::string> texts(int id) { return lists[id].first; }
    int sel(int id) { return lists[id].second; }
    // Gives the number of entries, not -1, if the text is missing.
    int indexOf(wnd::Handle d, int id, const std::string& text) {
        const auto t = layer.Texts(d, id);
        return static_cast<int>(std::find(t.begin(), t.end(), text) - t.begin());
    }

    wnd::FakeLayer layer;
    fakehost::Host host;
    wnd::Handle dlg = nullptr;
    std::map<int, std::pair<std::vector<std::string>, int>> lists;
};

using Strings = std::vector<std::string>;

TEST_F(PreferencesDialogTest, OpeningFillsEveryList) {
    host.mState.mBufferFrames = 256;
    EXPECT_EQ(run([](wnd::Handle) {}), wnd::kIdCancel);
    EXPECT_EQ(texts(IDC_PREF_DRIVER), (Strings{"JACK", "PulseAudio"}));
    EXPECT_EQ(sel(IDC_PREF_DRIVER), 0);
    EXPECT_EQ(texts(IDC_PREF_AUDIO_IN_DEVICE), (Strings{" Mic", "system"}));
    EXPECT_EQ(texts(IDC_PREF_AUDIO_OUT_DEVICE), (Strings{" Speakers", "system"}));
    EXPECT_EQ(sel(IDC_PREF_AUDIO_OUT_DEVICE), 0);
    // 8 inputs: the left list stops one short.
    EXPECT_EQ(texts(IDC_PREF_IN_CHAN_L), (Strings{"1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(texts(IDC_PREF_IN_CHAN_R).size(), 8u);
    EXPECT_EQ(texts(IDC_PREF_OUT_CHAN_L), (Strings{"1"}));
    EXPECT_EQ(texts(IDC_PREF_OUT_CHAN_R), (Strings{"1", "2"}));
    // Rates both devices offer, in the input's order.
    EXPECT_EQ(texts(IDC_PREF_SAMPLE_RATE), (Strings{"48000", "96000"}));
    EXPECT_EQ(sel(IDC_PREF_SAMPLE_RATE), 0);
    EXPECT_EQ(texts(IDC_PREF_BUFFER_SIZE).size(), 11u);
    EXPECT_EQ(texts(IDC_PREF_BUFFER_SIZE)[sel(IDC_PREF_BUFFER_SIZE)], "256");
    EXPECT_EQ(texts(IDC_PREF_MIDI_IN_DEVICE), (Strings{"off", "virtual input", "Keys"}));
    // The entry all plus 16 channels, so the index is also the channel number, with 0 for all.
    EXPECT_EQ(texts(IDC_PREF_MIDI_IN_CHAN).size(), 17u);
    EXPECT_EQ(texts(IDC_PREF_MIDI_IN_CHAN)[0], "all");
    EXPECT_EQ(host.iniWrites, 0);
}

TEST_F(PreferencesDialogTest, StoredValuesTheListsLackSelectNothing) {
    struct Case {
        uint32_t driver, rate, buffer;
        const char* input;
        // -1 stands for no selection. The rate list holds what both devices offer, so 44100 is
        // missing because Speakers lacks it, and 512 is at index 6 of the buffer sizes.
        int driverSel, rateSel, bufferSel, inputSel;
    } cases[] = {
        {0, 48000, 512, " Mic", 0, 0, 6, 0},
        {0, 44100, 100, "system", 0, -1, -1, 1},  // rate only the input has; odd buffer
        {0, 48000, 512, "gone", 0, 0, 6, 0},      // unknown device: first entry
        {7, 48000, 512, " Mic", -1, -1, 6, 0},    // a driver not offered: only the entry saying so
    };
    for (const auto& c : cases) {
        host.mState.mDriverType = c.driver;
        host.mState.mSampleRateHz = c.rate;
        host.mState.mBufferFrames = c.buffer;
        host.mState.mAudioInputDevice = c.input;
        // Brings the ids in line with the new driver type. With driver 7 the lists become empty;
        // old ids would make at() throw.
        host.ProbeAudioIO();
        run([](wnd::Handle) {});
        EXPECT_EQ(sel(IDC_PREF_DRIVER), c.driverSel) << c.driver;
        EXPECT_EQ(sel(IDC_PREF_SAMPLE_RATE), c.rateSel) << c.rate;
        EXPECT_EQ(sel(IDC_PREF_BUFFER_SIZE), c.bufferSel) << c.buffer;
        EXPECT_EQ(sel(IDC_PREF_AUDIO_IN_DEVICE), c.inputSel) << c.input;
        // Opening the dialog must not replace a stored size that the list lacks, such as 100.
        EXPECT_EQ(host.mState.mBufferFrames, c.buffer);
    }
}

TEST_F(PreferencesDialogTest, RightChannelFollowsLeft) {
    run([&](wnd::Handle d) {
        layer.UserSelect(d, IDC_PREF_IN_CHAN_L, 2);  // "3"
        // Index 3 is channel 4, as the right list starts at 1, so the pair is 3 and 4. The right
        // list has no choice of its own here, and picking index 6 below is undone.
        EXPECT_EQ(layer.ListSel(d, IDC_PREF_IN_CHAN_R), 3);
        EXPECT_EQ(host.mState.mInputChannelLeft, 3u);
        EXPECT_EQ(host.mState.mInputChannelRight, 4u);
        layer.UserSelect(d, IDC_PREF_IN_CHAN_R, 6);  // snaps back
        EXPECT_EQ(layer.ListSel(d, IDC_PREF_IN_CHAN_R), 3);
        EXPECT_EQ(host.mState.mInputChannelRight, 4u);
        layer.UserSelect(d, IDC_PREF_OUT_CHAN_L, 0);
        EXPECT_EQ(host.mState.mOutputChannelRight, 2u);
    });
}

TEST_F(PreferencesDialogTest, MonoInputOffersOnlyARightChannel) {
    host.mState.mAudioInputDevice = "system";
    run([](wnd::Handle) {});
    EXPECT_TRUE(texts(IDC_PREF_IN_CHAN_L).empty());
    EXPECT_EQ(texts(IDC_PREF_IN_CHAN_R), (Strings{"1"}));
    EXPECT_EQ(texts(IDC_PREF_SAMPLE_RATE), (Strings{"48000"}));
}

TEST_F(PreferencesDialogTest, ChoicesEditTheState) {
    run([&](wnd::Handle d) {
        layer.UserSelect(d, IDC_PREF_BUFFER_SIZE, indexOf(d, IDC_PREF_BUFFER_SIZE, "96"));
        layer.UserSelect(d, IDC_PREF_SAMPLE_RATE, 1);
        layer.UserSelect(d, IDC_PREF_MIDI_IN_CHAN, 5);
        layer.UserSelect(d, IDC_PREF_MIDI_OUT_CHAN, 16);
        // The 96000 picked above stays in the state, though the new input system offers only
        // 48000.
        layer.UserSelect(d, IDC_PREF_AUDIO_IN_DEVICE, 1);
        EXPECT_EQ(layer.Texts(d, IDC_PREF_IN_CHAN_R), (Strings{"1"}));
    });
    EXPECT_EQ(host.mState.mBufferFrames, 96u);
    EXPECT_EQ(host.mState.mSampleRateHz, 96000u);
    EXPECT_EQ(host.mState.mMidiInputChannel, 5u);
    EXPECT_EQ(host.mState.mMidiOutputChannel, 16u);
    EXPECT_EQ(host.mState.mAudioInputDevice, "system");
    EXPECT_EQ(host.mState.mInputChannelLeft, 1u);
    EXPECT_EQ(host.mState.mInputChannelRight, 2u);
}

TEST_F(PreferencesDialogTest, DriverChangeClosesAudioAndPicksFirstDevices) {
    // Not the default 1, so the reset to channels 1 and 2 by the driver change shows.
    host.mState.mOutputChannelLeft = 3;
    run([&](wnd::Handle d) {
        layer.UserSelect(d, IDC_PREF_DRIVER, 1);
        // The stream closes as soon as the driver is picked, not at OK; OK then accounts for the
        // one reopen.
        EXPECT_FALSE(host.running);
        EXPECT_EQ(layer.Texts(d, IDC_PREF_AUDIO_OUT_DEVICE), (Strings{"default"}));
        EXPECT_EQ(layer.Texts(d, IDC_PREF_SAMPLE_RATE), (Strings{"44100", "48000"}));
        layer.UserClick(d, wnd::kIdOk);
    });
    EXPECT_EQ(host.mState.mDriverType, 1u);
    EXPECT_EQ(host.mState.mAudioInputDevice, "default");
    EXPECT_EQ(host.mState.mAudioOutputDevice, "default");
    EXPECT_EQ(host.mState.mOutputChannelLeft, 1u);
    EXPECT_EQ(host.mState.mOutputChannelRight, 2u);
    EXPECT_EQ(host.driverChanges, 1);
    EXPECT_EQ(host.reopens, 1);
    EXPECT_TRUE(host.running);
}

// Apply opens the stream even without a change. OK and Cancel open it only if the state they leave
// differs from what runs, or if a driver change or a failed Apply has stopped the stream; a stream
// missing from the start is left alone by Cancel.
TEST_F(PreferencesDialogTest, ReopensOnOkApplyAndCancel) {
    using Step = std::function<void(PreferencesDialogTest&, wnd::Handle)>;
    const auto pick = [](int id, int index) {
        return [=](PreferencesDialogTest& t, wnd::Handle d) { t.layer.UserSelect(d, id, index); };
    };
    const auto click = [](int id) { return [=](PreferencesDialogTest& t, wnd::Handle d) { t.layer.UserClick(d, id); }; };
    const auto failOpen = [](PreferencesDialogTest& t, wnd::Handle) { t.host.openFails = true; };
    const auto openWorks = [](PreferencesDialogTest& t, wnd::Handle) { t.host.openFails = false; };
    const auto noServer = [](PreferencesDialogTest& t, wnd::Handle) {
        t.host.openFails = true;
        t.host.running = false;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // The reopens column counts attempts: a failed Apply followed by Cancel gives 2, one
        // failure and one success that brings the old settings back.
        int result, reopens;
        bool running;
    } cases[] = {
        {"OK unchanged", {click(wnd::kIdOk)}, wnd::kIdOk, 0, true},
        {"OK after a MIDI channel", {pick(IDC_PREF_MIDI_IN_CHAN, 3), click(wnd::kIdOk)}, wnd::kIdOk, 1, true},
        {"Apply twice", {click(IDC_PREF_APPLY), click(IDC_PREF_APPLY), click(wnd::kIdOk)}, wnd::kIdOk, 2, true},
        {"Cancel unchanged", {click(wnd::kIdCancel)}, wnd::kIdCancel, 0, true},
        // No stream could open at start: Cancel does not try (and fail, with a box) again.
        {"Cancel unchanged without a stream", {noServer, click(wnd::kIdCancel)}, wnd::kIdCancel, 0, false},
        {"Cancel after a change", {pick(IDC_PREF_BUFFER_SIZE, 0), click(wnd::kIdCancel)}, wnd::kIdCancel, 1, true},
        // Apply, then the old value by hand: the stream runs with the applied one.
        {"Apply, revert, Cancel",
         {pick(IDC_PREF_BUFFER_SIZE, 0), click(IDC_PREF_APPLY), pick(IDC_PREF_BUFFER_SIZE, 6), click(wnd::kIdCancel)},
         wnd::kIdCancel, 2, true},
        {"Apply, revert, OK",
         {pick(IDC_PREF_BUFFER_SIZE, 0), click(IDC_PREF_APPLY), pick(IDC_PREF_BUFFER_SIZE, 6), click(wnd::kIdOk)},
         wnd::kIdOk, 2, true},
        // A driver change closes the stream; choosing the old driver again leaves it closed.
        {"driver there and back, Cancel", {pick(IDC_PREF_DRIVER, 1), pick(IDC_PREF_DRIVER, 0), click(wnd::kIdCancel)},
         wnd::kIdCancel, 1, true},
        {"driver there and back, OK", {pick(IDC_PREF_DRIVER, 1), pick(IDC_PREF_DRIVER, 0), click(wnd::kIdOk)},
         wnd::kIdOk, 1, true},
        {"failed Apply, Cancel", {failOpen, click(IDC_PREF_APPLY), openWorks, click(wnd::kIdCancel)}, wnd::kIdCancel,
         2, true},
        {"failed Apply, OK", {failOpen, click(IDC_PREF_APPLY), openWorks, click(wnd::kIdOk)}, wnd::kIdOk, 2, true},
    };
    for (const auto& c : cases) {
        SetUp();
        const auto before = host.mState;
        const int result = run([&](wnd::Handle d) {
            for (const auto& s : c.steps) s(*this, d);
        });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(host.reopens, c.reopens) << c.name;
        EXPECT_EQ(host.running, c.running) << c.name;
        EXPECT_EQ(host.iniWrites, 0) << c.name;  // the caller writes on OK
        if (c.result == wnd::kIdCancel) {
            EXPECT_TRUE(host.mState == before) << c.name;
        }
    }
}

TEST_F(PreferencesDialogTest, MidiPortsSwitchAtOnceAndCancelSwitchesBack) {
    host.mState.mMidiInputDevice = "KEYS";  // letter case ignored
    run([&](wnd::Handle d) {
        // KEYS is matched to Keys at index 2, but the state keeps its own spelling, and Cancel
        // switches back with that spelling.
        EXPECT_EQ(layer.ListSel(d, IDC_PREF_MIDI_IN_DEVICE), 2);
        layer.UserSelect(d, IDC_PREF_MIDI_IN_DEVICE, 1);
        EXPECT_EQ(host.midiSelects, (Strings{"in:virtual input"}));
        layer.UserSelect(d, IDC_PREF_MIDI_OUT_DEVICE, 2);
        layer.UserClick(d, wnd::kIdCancel);
    });
    // Choices act at once, one switch each; Cancel then sends the names held at opening, input
    // first.
    EXPECT_EQ(host.midiSelects, (Strings{"in:virtual input", "out:Synth", "in:KEYS", "out:off"}));
    EXPECT_EQ(host.mState.mMidiInputDevice, "KEYS");
    EXPECT_EQ(host.iniWrites, 0);
}

TEST_F(PreferencesDialogTest, MissingMidiNameBecomesOffAndIsWritten) {
    // No port has this name, so opening the dialog sets off in both state records and writes the
    // file once, without waiting for OK. The output name is in the list and stays.
    host.mState.mMidiInputDevice = "no input";
    host.mState.mMidiOutputDevice = "virtual output";
    run([](wnd::Handle) {});
    EXPECT_EQ(host.mState.mMidiInputDevice, "off");
    EXPECT_EQ(host.mSavedState.mMidiInputDevice, "off");
    EXPECT_EQ(sel(IDC_PREF_MIDI_IN_DEVICE), 0);
    EXPECT_EQ(sel(IDC_PREF_MIDI_OUT_DEVICE), 1);
    EXPECT_EQ(host.iniWrites, 1);
}

TEST_F(PreferencesDialogTest, WithoutDevicesOrClientsTheDeviceListsSayWhy) {
    // Only the id lists are emptied; the drivers keep their devices. Empty lists are what makes
    // the dialog show the host's text as a single disabled entry.
    host.mAudioInputDeviceIds.clear();
    host.mAudioOutputDeviceIds.clear();
    host.midiClients = false;
    std::map<int, bool> enabled;
    run([&](wnd::Handle d) { enabled = wnd::FakeLayer::Of(d)->enabled; });
    for (int id : {IDC_PREF_AUDIO_IN_DEVICE, IDC_PREF_AUDIO_OUT_DEVICE}) {
        EXPECT_EQ(texts(id), Strings{"no server answers"}) << id;
        EXPECT_EQ(sel(id), 0) << id;
        EXPECT_FALSE(enabled.at(id)) << id;
    }
    for (int id : {IDC_PREF_MIDI_IN_DEVICE, IDC_PREF_MIDI_OUT_DEVICE}) {
        EXPECT_EQ(texts(id), Strings{"off (--no-io)"}) << id;
        EXPECT_FALSE(enabled.at(id)) << id;
    }
    // These lists depend on a device or a port and stay empty; drivers and buffer sizes do not
    // depend on one and are filled as usual.
    for (int id : {IDC_PREF_SAMPLE_RATE, IDC_PREF_IN_CHAN_L, IDC_PREF_OUT_CHAN_R, IDC_PREF_MIDI_OUT_CHAN})
        EXPECT_TRUE(texts(id).empty()) << id;
    EXPECT_EQ(texts(IDC_PREF_DRIVER).size(), 2u);
    EXPECT_EQ(texts(IDC_PREF_BUFFER_SIZE).size(), 11u);
    EXPECT_EQ(host.iniWrites, 0);
}

TEST_F(PreferencesDialogTest, DevicesThatComeBackMakeTheListUsableAgain) {
    host.mAudioOutputDeviceIds.clear();
    run([&](wnd::Handle d) {
        EXPECT_FALSE(wnd::FakeLayer::Of(d)->enabled.at(IDC_PREF_AUDIO_OUT_DEVICE));
        // The choice makes the dialog probe again, which fills the ids emptied above, so the
        // disabled list is built anew.
        layer.UserSelect(d, IDC_PREF_DRIVER, 1);  // PulseAudio has a device
        EXPECT_TRUE(wnd::FakeLayer::Of(d)->enabled.at(IDC_PREF_AUDIO_OUT_DEVICE));
        EXPECT_EQ(layer.Texts(d, IDC_PREF_AUDIO_OUT_DEVICE), Strings{"default"});
    });
}

TEST_F(PreferencesDialogTest, ConfigButtonNeedsAnInstalledTool) {
    for (bool installed : {false, true}) {
        layer.audioSetupInstalled = installed;
        // One layer serves both rounds, so the counter starts again at 0.
        layer.audioSetupOpened = 0;
        run([&](wnd::Handle d) {
            EXPECT_EQ(wnd::FakeLayer::Of(d)->enabled[IDC_PREF_OS_AUDIO_SETUP], installed);
            layer.UserClick(d, IDC_PREF_OS_AUDIO_SETUP);
        });
        EXPECT_EQ(layer.audioSetupOpened, 1);
    }
}

}  // namespace
