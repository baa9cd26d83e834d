#pragma once
// The audio device service: a device list and one non-interleaved 64-bit
// float stream. The real implementation sits over RtAudio (platform/rt);
// tests use a fake. Every operation reports failure by its result, never by
// an exception.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace zplat {

struct AudioDeviceInfo {
    std::string name;  // the library's name: maker, colon, blank, model
    unsigned inputChannels = 0;
    unsigned outputChannels = 0;
    bool isDefaultInput = false;
    bool isDefaultOutput = false;
    std::vector<unsigned> sampleRates;
    unsigned preferredSampleRate = 0;
};

struct AudioStreamParams {
    unsigned deviceId = 0;  // position in the current device list
    unsigned nChannels = 0;
    unsigned firstChannel = 0;
};

// Runs on the audio thread with nFrames samples per channel, channel after
// channel. Returns 0 to go on.
using AudioCallbackFn = int (*)(double* output, double* input, unsigned nFrames, double streamTime,
                                unsigned status, void* userData);

// Receives every error and warning of the audio library, from any thread.
using AudioErrorFn = void (*)(int type, const std::string& text);

// Driver types by index, as stored in the settings.
enum class AudioDriver : unsigned { Jack = 0, Pulse = 1, Alsa = 2 };
inline constexpr unsigned kAudioDriverCount = 3;
inline constexpr const char* kAudioDriverNames[kAudioDriverCount] = {"JACK", "PulseAudio", "ALSA"};
// What a driver that lists no device means.
inline constexpr const char* kNoDeviceReasons[kAudioDriverCount] = {
    "no JACK server answers", "PulseAudio did not answer", "ALSA lists no output device"};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    virtual unsigned GetDeviceCount() = 0;
    // False (and `info` untouched) when `id` is not a device now.
    virtual bool GetDeviceInfo(unsigned id, AudioDeviceInfo& info) = 0;

    // `input` may be null. `bufferFrames` receives the size the device grants.
    virtual bool OpenStream(const AudioStreamParams* output, const AudioStreamParams* input,
                            unsigned sampleRate, unsigned* bufferFrames, AudioCallbackFn callback,
                            void* userData) = 0;
    virtual bool StartStream() = 0;
    virtual bool IsStreamOpen() const = 0;
    virtual bool IsStreamRunning() const = 0;
    // Stops a running stream at once and closes it. Returns false when that
    // did not finish within `limit`; the callback is never called again either way.
    virtual bool AbortAndClose(std::chrono::milliseconds limit) = 0;
};

}  // namespace zplat
