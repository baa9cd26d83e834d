// The host's audio half: the audio object, device lists, opening the stream
// and the audio callback.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "app/IPlugAPP_host.h"
#include "platform/rt/rtaudio_backend.h"

namespace iplug {

namespace {

using namespace std::chrono_literals;
using zplat::AudioDriver;

// The fade-out normally takes one buffer; a device that stops calling back
// must not hang the application.
constexpr auto kFadeOutWaitStep = 10ms;
// These bounds clamp the wait that CloseAudio derives from the stream's buffer length, so small
// buffers still get 100 ms and very long ones no more than a second.
constexpr auto kFadeOutWaitMin = 100ms;
constexpr auto kFadeOutWaitMax = 1000ms;
constexpr int kFadeOutWaitBuffers = 4;
constexpr auto kStopLimit = 1000ms;

// Where an earlier probe's id now points, by the library's device name.
void recheckDevice(std::optional<uint32_t>& id, const std::string& name,
                   const std::vector<std::string>& names) {
    // An empty id stays empty, and an id whose position still holds the same name is kept without
    // a search.
    if (!id) return;
    if (*id < names.size() && names[*id] == name) return;
    // A position in names is also a device id. If a device before the default goes away, a default
    // at id 2 is found again by name at 1; a name no longer listed clears the id.
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end())
        id.reset();
    else
        id = static_cast<uint32_t>(it - names.begin());
}

bool offers(const zplat::AudioDeviceInfo& info, uint32_t rate) {
    return std::find(info.sampleRates.begin(), info.sampleRates.end(), rate) != info.sampleRates.end();
}

}  // namespace

// When set, this factory replaces the RtAudio backend in MakeAudioBackend, and GetAudioDriverTypes
// then lists every driver instead of the compiled ones.
IPlugAPPHost::AudioBackendFactory IPlugAPPHost::sAudioBackendFactory;

std::vector<uint32_t> IPlugAPPHost::GetAudioDriverTypes() {
    std::vector<uint32_t> types;
    if (sAudioBackendFactory) {
        for (uint32_t t = 0; t < zplat::kAudioDriverCount; ++t) types.push_back(t);
    } else {
        for (AudioDriver d : zplat::CompiledAudioDrivers()) types.push_back(static_cast<uint32_t>(d));
    }
    return types;
}

// Cuts through the first colon only: "Maker: Card: 1" becomes " Card: 1", with its leading space,
// and a name without a colon comes back whole. The state stores names in this form, so lookups
// must compare in it too.
std::string IPlugAPPHost::HostDeviceName(const std::string& libraryName) {
    const size_t colon = libraryName.find(':');
    return colon == std::string::npos ? libraryName : libraryName.substr(colon + 1);
}

std::unique_ptr<zplat::AudioBackend> IPlugAPPHost::MakeAudioBackend(uint32_t driverType) {
    const auto driver = static_cast<AudioDriver>(driverType);
    if (sAudioBackendFactory) return sAudioBackendFactory(driver);
    return zplat::MakeRtAudioBackend(driver, &ErrorCallback, mPlugin->GetProductName());
}

// An audio object that lists zero devices counts as no answer, just like a null one. driverType
// indexes the text tables, so it must be below kAudioDriverCount. Reasons add up over several
// calls until the caller clears them.
bool IPlugAPPHost::AudioAnswers(zplat::AudioBackend* audio, uint32_t driverType) {
    if (audio && audio->GetDeviceCount() > 0) return true;
    const std::string why = audio ? zplat::kNoDeviceReasons[driverType]
                                  : std::string(zplat::kAudioDriverNames[driverType]) + " is not available";
    mAudioProblems.push_back(why);
    std::fprintf(stderr, "audio: %s\n", why.c_str());
    return false;
}

std::string IPlugAPPHost::NoDeviceText() const {
    if (mNoIO || !mScreenshotPath.empty()) return "off (--no-io)";
    // The first reason belongs to the driver that was asked for; later ones come from the
    // fallbacks.
    return mAudioProblems.empty() ? "none" : mAudioProblems.front();
}

std::string IPlugAPPHost::NoMidiText() const {
    if (mNoIO || !mScreenshotPath.empty()) return "off (--no-io)";
    return mMidiProblem.empty() ? "none" : mMidiProblem;
}

// Returns true with no audio object when audio is switched off. It also returns true when an
// object exists but lists no device; that case surfaces later, in TryToChangeAudio, which shows
// the collected reasons.
bool IPlugAPPHost::TryToChangeAudioDriverType() {
    if (mAudio) {
        // The stream has to be faded and closed while the object that owns it still exists.
        CloseAudio();
        mAudio.reset();
    }
    mAudioProblems.clear();
    if (mNoIO || !mScreenshotPath.empty()) return true;
    // The type is used as a table index further on, so an out-of-range value stops here.
    if (mState.mDriverType >= zplat::kAudioDriverCount) return false;
    mAudio = MakeAudioBackend(mState.mDriverType);
    // JACK, the default, gives way to PulseAudio, then ALSA, while no JACK
    // server answers (ALSA is probed last: it is noisy when it finds nothing).
    if (!AudioAnswers(mAudio.get(), mState.mDriverType) &&
        mState.mDriverType == static_cast<uint32_t>(AudioDriver::Jack)) {
        for (AudioDriver fallback : {AudioDriver::Pulse, AudioDriver::Alsa}) {
            auto audio = MakeAudioBackend(static_cast<uint32_t>(fallback));
            if (AudioAnswers(audio.get(), static_cast<uint32_t>(fallback))) {
                // A device has answered, so the reasons gathered on the way no longer apply. If
                // neither fallback answers, the JACK object, the chosen driver type and the
                // reasons all stay as they are.
                mAudioProblems.clear();
                mAudio = std::move(audio);
                mState.mDriverType = static_cast<uint32_t>(fallback);
                UpdateINI();
                break;
            }
        }
    }
    return mAudio != nullptr;
}

// Rebuilds both id lists from scratch, while a default that this probe does not report is kept
// from the earlier one and only looked up again by name.
void IPlugAPPHost::ProbeAudioIO() {
    mAudioInputDeviceIds.clear();
    mAudioOutputDeviceIds.clear();
    if (!mAudio) return;
    std::vector<std::string> names;
    bool newDefaultInput = false, newDefaultOutput = false;
    for (uint32_t id = 0, n = mAudio->GetDeviceCount(); id < n; ++id) {
        zplat::AudioDeviceInfo info;
        const bool known = mAudio->GetDeviceInfo(id, info);
        // A device that cannot be read still takes a place, as an empty name, so that names[id]
        // stays in step with the ids.
        names.push_back(known ? info.name : std::string());
        if (!known) continue;
        if (info.inputChannels > 0) mAudioInputDeviceIds.push_back(id);
        if (info.outputChannels > 0) mAudioOutputDeviceIds.push_back(id);
        if (info.isDefaultInput) {
            mDefaultInputDevice = id;
            mDefaultInputDeviceName = info.name;
            newDefaultInput = true;
        }
        if (info.isDefaultOutput) {
            mDefaultOutputDevice = id;
            mDefaultOutputDeviceName = info.name;
            newDefaultOutput = true;
        }
    }
    // A default kept from an earlier probe may have moved: the library numbers by position.
    if (!newDefaultInput) recheckDevice(mDefaultInputDevice, mDefaultInputDeviceName, names);
    if (!newDefaultOutput) recheckDevice(mDefaultOutputDevice, mDefaultOutputDeviceName, names);
}

bool IPlugAPPHost::GetAudioDeviceInfo(uint32_t id, zplat::AudioDeviceInfo& info) const {
    return mAudio && mAudio->GetDeviceInfo(id, info);
}

bool IPlugAPPHost::IsAudioStreamRunning() const { return mAudio && mAudio->IsStreamRunning(); }

std::string IPlugAPPHost::GetAudioDeviceName(uint32_t id) const {
    zplat::AudioDeviceInfo info;
    return GetAudioDeviceInfo(id, info) ? HostDeviceName(info.name) : std::string();
}

// Compares the shortened names, and the lowest id wins when two devices share one. Without an
// audio object or a match the result is empty, which TryToChangeAudio takes as the cue to use the
// default.
std::optional<uint32_t> IPlugAPPHost::GetAudioDeviceID(const std::string& name) const {
    if (!mAudio) return std::nullopt;
    for (uint32_t id = 0, n = mAudio->GetDeviceCount(); id < n; ++id) {
        zplat::AudioDeviceInfo info;
        if (mAudio->GetDeviceInfo(id, info) && HostDeviceName(info.name) == name) return id;
    }
    return std::nullopt;
}

// Turns the device names in the state into ids, falls back to the defaults, settles the sample
// rate and then opens the stream through InitAudio. Substitutions are written back to the state,
// so the saved settings match what is opened.
bool IPlugAPPHost::TryToChangeAudio() {
    if (mNoIO || !mScreenshotPath.empty()) return true;
    std::optional<uint32_t> input = GetAudioDeviceID(mState.mAudioInputDevice);
    std::optional<uint32_t> output = GetAudioDeviceID(mState.mAudioOutputDevice);
    bool changed = false;
    if (!input && mDefaultInputDevice) {
        input = mDefaultInputDevice;
        if (!mAudioInputDeviceIds.empty()) mState.mAudioInputDevice = GetAudioDeviceName(*input);
        changed = true;
    }
    if (!output && mDefaultOutputDevice) {
        output = mDefaultOutputDevice;
        if (!mAudioOutputDeviceIds.empty()) mState.mAudioOutputDevice = GetAudioDeviceName(*output);
        changed = true;
    }
    // A machine without any input device still plays.
    if (!output || (!input && !mAudioInputDeviceIds.empty())) {
        if (changed) UpdateINI();
        // The sentence, then what was tried and why it failed.
        std::string text = "Please check the audio settings\n";
        if (mAudioProblems.empty())
            text += "\n" + std::string(zplat::kAudioDriverNames[mState.mDriverType]) + " lists no output device";
        for (const std::string& why : mAudioProblems) text += "\n" + why;
        mShowMessage(text, "Error");
        return false;
    }
    // A server runs at its own rate: take the device's own rather than stay silent.
    zplat::AudioDeviceInfo info;
    // With 44100 in the state and a device offering 48000 and 96000, the preferred rate is taken
    // if it is one of the two, otherwise the first listed, 48000. A device that lists no rates
    // leaves the state's rate alone.
    if (GetAudioDeviceInfo(*output, info) && !info.sampleRates.empty() &&
        !offers(info, mState.mSampleRateHz)) {
        mState.mSampleRateHz =
            offers(info, info.preferredSampleRate) ? info.preferredSampleRate : info.sampleRates.front();
        changed = true;
    }
    if (changed) UpdateINI();
    // Without an input device the output's id is passed for both; InitAudio uses the input id only
    // when the plugin has input channels.
    return InitAudio(input.value_or(*output), *output, mState.mSampleRateHz, mState.mBufferFrames);
}

bool IPlugAPPHost::InitAudio(uint32_t inputId, uint32_t outputId, uint32_t sampleRate,
                             uint32_t bufferFrames) {
    // Prepare below resizes buffers that the callback works in, so the old stream must be gone
    // first.
    CloseAudio();
    if (!mAudio) return false;
    const int nIn = mPlugin->NInChannels();
    const int nOut = mPlugin->NOutChannels();
    const zplat::AudioStreamParams input{inputId, static_cast<unsigned>(nIn), 0};
    const zplat::AudioStreamParams output{outputId, static_cast<unsigned>(nOut), 0};
    // OpenStream gets the address of this member and can change the size; CloseAudio later bases
    // its wait on the value left here.
    mStreamBufferSize = bufferFrames;
    mStreamSampleRate = sampleRate;
    mAudioRenderer.Prepare(nIn, nOut);
    // The plugin is told 64 frames whatever the device uses, because the renderer calls it in
    // blocks of that length. Size and rate are set before OnReset so that the reset sees the new
    // values.
    mPlugin->SetBlockSize(kAppBlockSize);
    mPlugin->SetSampleRate(mStreamSampleRate);
    mPlugin->OnReset();
    if (!mAudio->OpenStream(&output, nIn > 0 ? &input : nullptr, sampleRate, &mStreamBufferSize,
                            &AudioCallback, this))
        return false;
    // Nothing queued while no stream ran plays stale.
    ClearMidiQueues();
    if (!mAudio->StartStream()) return false;
    // Copied only once the stream has started, so after a failed attempt it still holds the
    // settings that last ran.
    mRunningState = mState;
    return true;
}

// Does nothing without an open stream, so it can be called repeatedly. The fade is done by the
// callback, so it is requested only while the stream runs.
void IPlugAPPHost::CloseAudio() {
    if (!mAudio || !mAudio->IsStreamOpen()) return;
    if (mAudio->IsStreamRunning()) {
        mAudioRenderer.RequestFadeOut();
        // Four buffers of 512 frames at 48000 Hz last about 43 ms, which the clamp raises to 100
        // ms; four of 8192 last about 683 ms and stay so. The lower bound of 1.0 on the rate
        // prevents a division by zero.
        const auto buffers = std::chrono::duration<double>(kFadeOutWaitBuffers * mStreamBufferSize /
                                                           std::max(mStreamSampleRate, 1.0));
        const auto limit = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(buffers),
                                      kFadeOutWaitMin, kFadeOutWaitMax);
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!mAudioRenderer.FadeOutDone() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(kFadeOutWaitStep);
    }
    // Reached after a timeout as well, so a device that never finished the fade is still closed.
    mAudio->AbortAndClose(kStopLimit);
}

int IPlugAPPHost::AudioCallback(double* outputBuffer, double* inputBuffer, unsigned nFrames, double, unsigned,
                                void* userData) {
    // userData is the host pointer that InitAudio passed to OpenStream, so the host and its plugin
    // must outlive the stream.
    auto* host = static_cast<IPlugAPPHost*>(userData);
    IPlugAPP* plugin = host->mPlugin.get();
    host->mAudioRenderer.Process(outputBuffer, inputBuffer, static_cast<int>(nFrames),
                                 [plugin](double** inputs, double** outputs, int frames) {
                                     plugin->AppProcess(inputs, outputs, frames);
                                 });
    return 0;
}

void IPlugAPPHost::ErrorCallback(int, const std::string& text) {
    std::fprintf(stderr, "audio: %s\n", text.c_str());
}

}  // namespace iplug
