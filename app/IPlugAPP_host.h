#pragma once
// The standalone application's host: owns the plugin and the device clients,
// keeps the device settings in "settings.ini" and runs the audio stream.
// Devices half here (settings, MIDI); the audio half is in IPlugAPP_host_audio.cpp.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/plugin_app.h"
#include "app/app_audio_renderer.h"
#include "platform/audio_backend.h"
#include "platform/midi_backend.h"
#include "platform/window_layer.h"

namespace iplug {

class IPlugAPPHost {
public:
    // The device settings, in the settings file between runs.
    struct AppState {
        std::string mAudioInputDevice = "Built-in Input";
        std::string mAudioOutputDevice = "Built-in Output";
        std::string mMidiInputDevice = "off";
        std::string mMidiOutputDevice = "off";
        uint32_t mDriverType = 0;
        uint32_t mSampleRateHz = 44100;
        uint32_t mBufferFrames = 512;
        uint32_t mMidiInputChannel = 0;
        uint32_t mMidiOutputChannel = 0;
        uint32_t mInputChannelLeft = 1;
        uint32_t mInputChannelRight = 2;
        uint32_t mOutputChannelLeft = 1;
        uint32_t mOutputChannelRight = 2;

        bool operator==(const AppState&) const = default;
    };

    // Shows text in a box titled title with an OK button, over the main window
    // (or none while it does not exist).
    using MessageBoxFn = std::function<void(const std::string& text, const std::string& title)>;

    // Makes a new host, keeps it in sInstance and destroys the one held before.
    static IPlugAPPHost* Create();
    static std::unique_ptr<IPlugAPPHost> sInstance;
    // Where the MIDI clients come from; null: RtMidi. Tests put a fake here.
    static MidiBackend* sMidiBackend;
    // Where audio objects come from; empty: RtAudio. Tests put a fake here.
    using AudioBackendFactory = std::function<std::unique_ptr<zplat::AudioBackend>(zplat::AudioDriver)>;
    static AudioBackendFactory sAudioBackendFactory;

    IPlugAPPHost();
    ~IPlugAPPHost();
    IPlugAPPHost(const IPlugAPPHost&) = delete;
    IPlugAPPHost& operator=(const IPlugAPPHost&) = delete;

    // Settings, audio object and device lists, MIDI clients and ports, the
    // plugin's parameters. False when the settings folder cannot be made.
    bool Init();
    IPlugAPP* GetPlug() { return mPlugin.get(); }

    // Settings file.
    static bool AudioSettingsInStateAreEqual(const AppState& a, const AppState& b);
    static bool MIDISettingsInStateAreEqual(const AppState& a, const AppState& b);
    // Finds or makes the settings folder, reads the file into mState and
    // rewrites it. False when the folder cannot be made or its path is too long.
    bool InitState();
    // Writes all the settings of mState to mSettingsPath.
    void UpdateINI();

    // Audio devices (IPlugAPP_host_audio.cpp).
    // The driver types to offer, by index into zplat::kAudioDriverNames.
    static std::vector<uint32_t> GetAudioDriverTypes();
    // The host's name for a device: the text after the library name's first
    // colon, or the whole name when it has none.
    static std::string HostDeviceName(const std::string& libraryName);
    bool TryToChangeAudioDriverType();
    void ProbeAudioIO();
    // The library's description of a device; false when there is none.
    bool GetAudioDeviceInfo(uint32_t id, zplat::AudioDeviceInfo& info) const;
    bool IsAudioStreamRunning() const;
    std::string GetAudioDeviceName(uint32_t id) const;
    std::optional<uint32_t> GetAudioDeviceID(const std::string& name) const;
    bool TryToChangeAudio();
    bool InitAudio(uint32_t inputId, uint32_t outputId, uint32_t sampleRate, uint32_t bufferFrames);
    void CloseAudio();
    static int AudioCallback(double* outputBuffer, double* inputBuffer, unsigned nFrames, double streamTime,
                             unsigned status, void* userData);
    static void ErrorCallback(int type, const std::string& text);
    // What an empty device list in Preferences says instead.
    std::string NoDeviceText() const;
    std::string NoMidiText() const;

    // MIDI devices.
    bool InitMidi();
    void ProbeMidiIO();
    // "off" 0, the virtual port 1, system port n at n + 2, any other name -1.
    int32_t GetMIDIPortNumber(ERoute route, const std::string& name);
    // Closes the direction's port and opens the named one. False when there is
    // no client for it or the port fails to open (the direction stays closed).
    // The output client exists only while an output port is open.
    bool SelectMIDIDevice(ERoute route, std::string name);
    // The MIDI input thread: one message into the plugin's device queues.
    static void MIDICallback(double deltaTime, std::vector<unsigned char>* message, void* userData);
    // Main thread, while no stream runs: drops what the device and editor MIDI
    // queues hold, so nothing stale plays when the next stream starts.
    void ClearMidiQueues();

    // The main window and the preferences dialog (app_main_window.cpp, IPlugAPP_dialog.cpp).
    static intptr_t MainDlgProc(wnd::Handle window, unsigned message, uintptr_t wParam, intptr_t lParam);
    static intptr_t PreferencesDlgProc(wnd::Handle dialog, unsigned message, uintptr_t wParam, intptr_t lParam);
    // Opens the plugin's editor inside the window; true when it made its view.
    bool OpenWindow(wnd::Handle window);
    void CloseWindow();

    std::unique_ptr<IPlugAPP> mPlugin;
    std::unique_ptr<zplat::AudioBackend> mAudio;
    std::unique_ptr<MidiInClient> mMidiInClient;
    std::unique_ptr<MidiOutClient> mMidiOutClient;  // null while the output is "off"
    // Where output clients come from; null when none could be made at start.
    MidiBackend* mMidiOutputBackend = nullptr;
    AppState mState;
    AppState mSavedState;
    AppState mRunningState;
    double mStreamSampleRate = 44100.0;
    uint32_t mStreamBufferSize = 512;
    // The stream's block slicing and fades: the block position, the callback
    // count, the fade flags and the channel pointer lists.
    AppAudioRenderer mAudioRenderer;
    std::atomic<bool> mShuttingDown{false};
    bool mNoIO = false;
    std::optional<uint32_t> mDefaultInputDevice;
    std::optional<uint32_t> mDefaultOutputDevice;
    // The library's names of the default devices: it numbers devices by position.
    std::string mDefaultInputDeviceName;
    std::string mDefaultOutputDeviceName;
    std::string mSettingsPath;
    std::string mScreenshotPath;
    std::vector<uint32_t> mAudioInputDeviceIds;
    std::vector<uint32_t> mAudioOutputDeviceIds;
    std::vector<std::string> mMidiInputPortNames;
    std::vector<std::string> mMidiOutputPortNames;
    // Set by the shell; by default the text goes to standard error as one line.
    MessageBoxFn mShowMessage;
    // Why each audio driver tried last found no device, and why the MIDI
    // clients could not be made.
    std::vector<std::string> mAudioProblems;
    std::string mMidiProblem;

private:
    MidiClient* midiClient(ERoute route);
    // An output client under the product's name, or null with the reason.
    std::unique_ptr<MidiOutClient> NewMidiOutClient(MidiBackend& backend, std::string& error) const;
    // A new output client in place of the old one, given to the plugin.
    bool MakeMidiOutput(MidiBackend& backend, std::string& error);
    void DropMidiOutput();
    std::unique_ptr<zplat::AudioBackend> MakeAudioBackend(uint32_t driverType);
    // True when the driver lists a device; else notes why not, in one line.
    bool AudioAnswers(zplat::AudioBackend* audio, uint32_t driverType);
};

}  // namespace iplug
