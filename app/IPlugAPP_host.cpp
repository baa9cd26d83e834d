/*
 * Keeps the device settings in an ini file and connects the plugin to MIDI ports. Init reads the
 * settings, then sets up audio and MIDI from them, and activates the plugin last. One table of
 * keys drives both reading and writing, so the two cannot drift apart. Incoming MIDI arrives
 * through a callback that only puts messages into the plugin's queues. The plugin also holds a
 * bare pointer to the MIDI output client, so the pointer is changed or cleared whenever that
 * client is replaced or dropped.
 */
#include "app/IPlugAPP_host.h"

#include <cstdio>
#include <filesystem>

#include "desktop/data_folder.h"
#include "platform/file_replace.h"
#include "platform/ini_file.h"
#include "platform/rt/rtmidi_backend.h"
#include "platform/user_folders.h"

namespace iplug {

namespace {

constexpr size_t kMaxSettingsFolder = 2048;
constexpr unsigned kMidiInputQueueLimit = 100;
constexpr size_t kMaxSysExSize = SysExData::kMaxSize;

// One key of the settings file: a text field, or a number written as "%u" or "%i".
struct SettingsKey {
    const char* section;
    const char* key;
    // Each entry sets either text or number and leaves the other null; reading and writing test
    // these pointers to pick the type. A new setting needs its field in AppState and one row in
    // the table.
    std::string IPlugAPPHost::AppState::*text;
    uint32_t IPlugAPPHost::AppState::*number;
    // Affects writing only: 4294967295 is written as -1 when this is set and in full otherwise.
    bool writtenSigned;
    // Read when the key is missing or empty.
    const char* textDefault;
    uint32_t numberDefault;
};

using State = IPlugAPPHost::AppState;

// In the order they are read and written.
const SettingsKey kSettingsKeys[] = {
    {"audio", "driver", nullptr, &State::mDriverType, false, nullptr, 0},
    {"audio", "indev", &State::mAudioInputDevice, nullptr, false, "Built-in Input", 0},
    {"audio", "outdev", &State::mAudioOutputDevice, nullptr, false, "Built-in Output", 0},
    {"audio", "in1", nullptr, &State::mInputChannelLeft, false, nullptr, 1},
    {"audio", "in2", nullptr, &State::mInputChannelRight, false, nullptr, 2},
    {"audio", "out1", nullptr, &State::mOutputChannelLeft, false, nullptr, 1},
    {"audio", "out2", nullptr, &State::mOutputChannelRight, false, nullptr, 2},
    {"audio", "buffer", nullptr, &State::mBufferFrames, true, nullptr, 512},
    {"audio", "sr", nullptr, &State::mSampleRateHz, true, nullptr, 44100},
    {"midi", "indev", &State::mMidiInputDevice, nullptr, false, "no input", 0},
    {"midi", "outdev", &State::mMidiOutputDevice, nullptr, false, "no output", 0},
    {"midi", "inchan", nullptr, &State::mMidiInputChannel, false, nullptr, 0},
    {"midi", "outchan", nullptr, &State::mMidiOutputChannel, false, nullptr, 0},
};

// Prints the title before the text, although the text is the first parameter.
void messageOnStderr(const std::string& text, const std::string& title) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

}  // namespace

std::unique_ptr<IPlugAPPHost> IPlugAPPHost::sInstance;
MidiBackend* IPlugAPPHost::sMidiBackend = nullptr;

// The new host is in sInstance before the old one is destroyed, so the static never points to a
// host that is being torn down.
IPlugAPPHost* IPlugAPPHost::Create() {
    std::unique_ptr<IPlugAPPHost> host(new IPlugAPPHost());
    sInstance.swap(host);
    host.reset();
    return sInstance.get();
}

// mPlugin is the first member, so the plugin receives this pointer while the host's other members
// are not yet constructed.
IPlugAPPHost::IPlugAPPHost() : mPlugin(MakePlug(InstanceInfo{this})), mShowMessage(messageOnStderr) {}

IPlugAPPHost::~IPlugAPPHost() {
    // Set first, so that a MIDI message arriving during the teardown is dropped by the callback.
    mShuttingDown.store(true);
    CloseAudio();
    if (mMidiInClient) mMidiInClient->cancelCallback();
    if (mMidiOutClient) mMidiOutClient->closePort();
    // The members go in reverse order: the MIDI output client, the MIDI input
    // client, the audio object, and the plugin last.
    mPlugin->SetMidiOutput(nullptr);
}

// Only a failure of the settings ends the start: without working audio or MIDI devices the plugin
// still runs. The ports must be listed before any is selected, because selecting "off" for the
// output destroys the client that lists them.
bool IPlugAPPHost::Init() {
    mPlugin->SetHost("standalone", mPlugin->GetPluginVersion());
    if (!InitState()) return false;
    TryToChangeAudioDriverType();
    ProbeAudioIO();
    InitMidi();
    ProbeMidiIO();
    SelectMIDIDevice(kInput, mState.mMidiInputDevice);
    SelectMIDIDevice(kOutput, mState.mMidiOutputDevice);
    mPlugin->OnParamReset();
    mPlugin->OnActivate(true);
    return true;
}

// Settings file

bool IPlugAPPHost::AudioSettingsInStateAreEqual(const AppState& a, const AppState& b) {
    // Fields are listed by hand, so a new audio setting must be added here or Cancel in the
    // preferences will not notice its change. MIDI settings have their own comparison.
    return a.mDriverType == b.mDriverType && a.mAudioInputDevice == b.mAudioInputDevice &&
           a.mAudioOutputDevice == b.mAudioOutputDevice && a.mSampleRateHz == b.mSampleRateHz &&
           a.mBufferFrames == b.mBufferFrames && a.mInputChannelLeft == b.mInputChannelLeft &&
           a.mInputChannelRight == b.mInputChannelRight && a.mOutputChannelLeft == b.mOutputChannelLeft &&
           a.mOutputChannelRight == b.mOutputChannelRight;
}

bool IPlugAPPHost::MIDISettingsInStateAreEqual(const AppState& a, const AppState& b) {
    return a.mMidiInputDevice == b.mMidiInputDevice && a.mMidiOutputDevice == b.mMidiOutputDevice &&
           a.mMidiInputChannel == b.mMidiInputChannel && a.mMidiOutputChannel == b.mMidiOutputChannel;
}

bool IPlugAPPHost::InitState() {
    const std::string folder = settingsFolder();
    if (folder.size() > kMaxSettingsFolder) return false;
    // The file name is appended as it is, so the folder must end with a separator.
    mSettingsPath = folder + "settings.ini";
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        if (!zancore::makeFolders(folder)) return false;
    } else {
        removeLeftoverTemporaries(folder, "settings.ini");
    }
    // A dangling link counts as no file; anything the reader refuses counts as none too.
    bool stored = false;
    if (std::filesystem::exists(mSettingsPath, error)) {
        mpc::ReadStatus status = mpc::ReadStatus::Ok;
        const IniFile ini = IniFile::load(mSettingsPath, &status);
        if (status != mpc::ReadStatus::Ok) {
            std::fprintf(stderr, "zandrel: settings file %s not read (%s), using the defaults\n",
                         mSettingsPath.c_str(), mpc::readStatusText(status));
        } else {
            // A file that lacks a key gets the table's default, not the one in AppState. A missing
            // MIDI input reads as "no input", which matches no usual port name, so selecting it
            // later turns it into "off".
            for (const SettingsKey& k : kSettingsKeys) {
                if (k.text)
                    mState.*k.text = iniText(ini, k.section, k.key, k.textDefault);
                else
                    mState.*k.number = iniNumber(ini, k.section, k.key, k.numberDefault);
            }
            stored = true;
        }
    }
    // Without settings, playable from any MIDI program at once; a stored choice holds.
    if (!stored) mState.mMidiInputDevice = "virtual input";
    // Written even after a good read, so keys that were missing appear in the file with their
    // defaults.
    UpdateINI();
    return true;
}

void IPlugAPPHost::UpdateINI() {
    // Loads the present file and sets only the table's keys in it, instead of starting from an
    // empty one.
    IniFile ini = IniFile::load(mSettingsPath);
    for (const SettingsKey& k : kSettingsKeys) {
        const uint32_t n = k.number ? mState.*k.number : 0;
        const std::string value =
            k.text ? mState.*k.text : k.writtenSigned ? std::to_string(int32_t(n)) : std::to_string(n);
        ini.set(k.section, k.key, value);
    }
    ini.save(mSettingsPath);
}

// MIDI devices

MidiClient* IPlugAPPHost::midiClient(ERoute route) {
    if (route == kInput) return mMidiInClient.get();
    return mMidiOutClient.get();
}

bool IPlugAPPHost::InitMidi() {
    // Succeeds without making clients, so probing and selecting ports later return early. Both
    // members must be set before Init to have this effect.
    if (mNoIO || !mScreenshotPath.empty()) return true;
    MidiBackend& backend = sMidiBackend ? *sMidiBackend : rtMidiBackend();
    std::string error;
    mMidiInClient = backend.makeInput(mPlugin->GetProductName(), kMidiInputQueueLimit, error);
    if (!mMidiInClient) {
        mMidiProblem = error;
        std::fprintf(stderr, "MIDI: %s\n", error.c_str());
        return false;
    }
    // An output client now, for the port list; it goes again while the output is "off".
    mMidiOutputBackend = nullptr;
    if (!MakeMidiOutput(backend, error)) {
        mMidiProblem = error;
        std::fprintf(stderr, "MIDI: %s\n", error.c_str());
        return false;
    }
    mMidiOutputBackend = &backend;
    // Set only once both clients exist; from here on messages can arrive on the MIDI thread.
    mMidiInClient->setCallback(MIDICallback, this);
    // In RtMidi's argument order this lets SysEx and active sensing through and drops timing
    // messages.
    mMidiInClient->ignoreTypes(false, true, false);
    return true;
}

// Both clients go under the product's name (JACK numbers the second).
std::unique_ptr<MidiOutClient> IPlugAPPHost::NewMidiOutClient(MidiBackend& backend, std::string& error) const {
    return backend.makeOutput(mPlugin->GetProductName(), error);
}

// The old client goes even if the new one could not be made; the plugin then holds null.
bool IPlugAPPHost::MakeMidiOutput(MidiBackend& backend, std::string& error) {
    auto output = NewMidiOutClient(backend, error);
    DropMidiOutput();
    mMidiOutClient = std::move(output);
    mPlugin->SetMidiOutput(mMidiOutClient.get());
    return mMidiOutClient != nullptr;
}

void IPlugAPPHost::DropMidiOutput() {
    // The plugin must let go of the pointer before the client behind it is destroyed.
    mPlugin->SetMidiOutput(nullptr);
    mMidiOutClient.reset();
}

// List positions equal the numbers of GetMIDIPortNumber: "off" 0, virtual 1, the first system port
// 2. Names are appended without clearing the lists, so a second call would repeat them.
void IPlugAPPHost::ProbeMidiIO() {
    if (!mMidiInClient || !mMidiOutClient) return;
    mMidiInputPortNames.push_back("off");
    mMidiInputPortNames.push_back("virtual input");
    for (unsigned i = 0, n = mMidiInClient->portCount(); i < n; ++i)
        mMidiInputPortNames.push_back(mMidiInClient->portName(i));
    mMidiOutputPortNames.push_back("off");
    mMidiOutputPortNames.push_back("virtual output");
    for (unsigned i = 0, n = mMidiOutClient->portCount(); i < n; ++i)
        mMidiOutputPortNames.push_back(mMidiOutClient->portName(i));
}

int32_t IPlugAPPHost::GetMIDIPortNumber(ERoute route, const std::string& name) {
    // "off" and the virtual port are answered without a client; other names are looked up in the
    // current ports, and the first match wins.
    if (name == "off") return 0;
    if (name == (route == kInput ? "virtual input" : "virtual output")) return 1;
    MidiClient* client = midiClient(route);
    // While the output is "off" a client of the moment lists its ports.
    std::unique_ptr<MidiOutClient> lister;
    if (!client && route == kOutput && mMidiOutputBackend) {
        std::string error;
        lister = NewMidiOutClient(*mMidiOutputBackend, error);
        client = lister.get();
    }
    if (!client) return -1;
    for (unsigned i = 0, n = client->portCount(); i < n; ++i)
        if (client->portName(i) == name) return int32_t(i) + 2;
    return -1;
}

// The name is a copy, so it stays intact when a caller passes the very setting that is changed to
// "off" below.
bool IPlugAPPHost::SelectMIDIDevice(ERoute route, std::string name) {
    if (route == kOutput) {
        if (!mMidiOutputBackend) return false;
        // On JACK every client is woken on every period: none while the output is "off".
        std::string error;
        if (name != "off" && !mMidiOutClient && !MakeMidiOutput(*mMidiOutputBackend, error)) {
            std::fprintf(stderr, "MIDI: cannot open \"%s\": %s\n", name.c_str(), error.c_str());
            return false;
        }
    }
    MidiClient* client = midiClient(route);
    // Without a client an output can only have been asked for "off", which already holds; a
    // missing input client is a failure.
    if (!client) return route == kOutput;  // the output is "off" already
    int32_t port = GetMIDIPortNumber(route, name);
    // The port is gone: the setting becomes "off" and is saved, and the old port is still closed
    // below.
    if (port == -1) {
        (route == kInput ? mState.mMidiInputDevice : mState.mMidiOutputDevice) = "off";
        UpdateINI();
        port = 0;
    }
    client->closePort();
    std::string error;
    bool opened = true;
    if (port == 1)
        opened = client->openVirtualPort((route == kInput ? "To " : "From ") + mPlugin->GetProductName(), error);
    else if (port >= 2)
        opened = client->openPort(unsigned(port - 2), route == kInput ? "RtMidi Input" : "RtMidi Output", error);
    if (!opened) {
        client->closePort();
        std::fprintf(stderr, "MIDI: cannot open \"%s\": %s\n", name.c_str(), error.c_str());
    }
    // An output client without an open port is not kept; the input client stays for the next
    // choice.
    if (route == kOutput && (port == 0 || !opened)) DropMidiOutput();
    return opened;
}

// Runs on the MIDI input thread, so it only queues. Short messages are padded with zeros: the two
// bytes C0 05 become C0, 5, 0. Messages of four bytes or more go to the SysEx queue, and those
// above the size limit are dropped whole.
void IPlugAPPHost::MIDICallback(double, std::vector<unsigned char>* message, void* userData) {
    auto* host = static_cast<IPlugAPPHost*>(userData);
    if (!host || !message || message->empty() || host->mShuttingDown.load()) return;
    const size_t size = message->size();
    const unsigned char* bytes = message->data();
    IPlugAPP& plug = *host->mPlugin;
    if (size <= 3) {
        plug.mDeviceMidi.Push(IMidiMsg(0, bytes[0], size >= 2 ? bytes[1] : 0, size == 3 ? bytes[2] : 0));
    } else if (size <= kMaxSysExSize) {
        plug.mDeviceSysEx.Push(SysExData(0, int32_t(size), bytes));
    }
}

void IPlugAPPHost::ClearMidiQueues() {
    mPlugin->mDeviceMidi.Clear();
    mPlugin->mDeviceSysEx.Clear();
    mPlugin->mEditorMidi.Clear();
}

}  // namespace iplug
