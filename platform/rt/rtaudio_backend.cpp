#include "platform/rt/rtaudio_backend.h"

#include <alsa/asoundlib.h>
#include <rtaudio/RtAudio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <future>
#include <thread>
#include <utility>

namespace zplat {
namespace {

std::atomic<AudioErrorFn> gOnError{nullptr};

void report(int type, const std::string& text) noexcept {
    if (AudioErrorFn fn = gOnError.load()) {
        try {
            fn(type, text);
        } catch (...) {
        }
    }
}

// RtAudio 5.2 throws where it fails: every call goes through here.
template <class F>
bool guarded(F&& f) noexcept {
    try {
        f();
        return true;
    } catch (const RtAudioError& e) {
        report(e.getType(), e.what());
    } catch (const std::exception& e) {
        report(RtAudioError::UNSPECIFIED, e.what());
    } catch (...) {
        report(RtAudioError::UNSPECIFIED, "unknown audio error");
    }
    return false;
}

void onRtError(RtAudioError::Type type, const std::string& text) { report(type, text); }

// What the library's callback reaches; lives as long as any thread that may
// still run the stream. Once cut, callbacks write silence and reach nobody.
struct StreamLink {
    AudioCallbackFn callback = nullptr;
    void* userData = nullptr;
    unsigned outputChannels = 0;
    std::atomic<bool> cut{false};
};

int onRtAudio(void* output, void* input, unsigned nFrames, double streamTime,
              RtAudioStreamStatus status, void* userData) {
    auto* link = static_cast<StreamLink*>(userData);
    if (!link->cut.load(std::memory_order_acquire)) {
        try {
            return link->callback(static_cast<double*>(output), static_cast<double*>(input), nFrames,
                                  streamTime, status, link->userData);
        } catch (...) {
            link->cut.store(true, std::memory_order_release);
            report(RtAudioError::UNSPECIFIED, "audio callback failed; output silenced");
        }
    }
    if (output) std::memset(output, 0, sizeof(double) * nFrames * link->outputChannels);
    return 0;
}

// ALSA's own messages ("ALSA lib ...") stay off stderr: a failure reaches
// the user as one line of ours.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// The audio thread's SCHED_RR priority on ALSA and PulseAudio; JACK's
// server schedules its clients itself.
constexpr int kRealtimePriority = 40;

// The priority the system grants this process (0: none), so that the
// library is asked only for what it will get and prints no warning.
int grantedRealtimePriority() {
    rlimit limit{};
    if (geteuid() == 0) return kRealtimePriority;
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == 0) return 0;
    return int(std::min<rlim_t>(limit.rlim_cur, kRealtimePriority));
}

constexpr int kJackInfoTries = 3;
constexpr std::chrono::milliseconds kJackInfoPause{50};

RtAudio::Api toApi(AudioDriver driver) {
    switch (driver) {
        case AudioDriver::Jack: return RtAudio::UNIX_JACK;
        case AudioDriver::Pulse: return RtAudio::LINUX_PULSE;
        case AudioDriver::Alsa: return RtAudio::LINUX_ALSA;
    }
    return RtAudio::UNSPECIFIED;
}

class RtAudioBackend final : public AudioBackend {
public:
    RtAudioBackend(std::shared_ptr<RtAudio> audio, AudioDriver driver, std::string clientName)
        : mAudio(std::move(audio)), mDriver(driver), mClientName(std::move(clientName)) {}

    ~RtAudioBackend() override { AbortAndClose(std::chrono::milliseconds(2000)); }

    unsigned GetDeviceCount() override {
        unsigned count = 0;
        if (mAudio) guarded([&] { count = mAudio->getDeviceCount(); });
        return count;
    }

    bool GetDeviceInfo(unsigned id, AudioDeviceInfo& info) override {
        if (!mAudio) return false;
        // Value-initialised: the library leaves `probed` without a default.
        RtAudio::DeviceInfo d{};
        // JACK answers each query through a new client, which a busy server
        // can refuse once; a missed answer would open the stream at a wrong rate.
        const int tries = mDriver == AudioDriver::Jack ? kJackInfoTries : 1;
        for (int t = 0; t < tries && !d.probed; ++t) {
            if (t > 0) std::this_thread::sleep_for(kJackInfoPause);
            guarded([&] { d = mAudio->getDeviceInfo(id); });
        }
        if (!d.probed) return false;
        info.name = d.name;
        info.inputChannels = d.inputChannels;
        info.outputChannels = d.outputChannels;
        info.isDefaultInput = d.isDefaultInput;
        info.isDefaultOutput = d.isDefaultOutput;
        info.sampleRates = d.sampleRates;
        info.preferredSampleRate = d.preferredSampleRate;
        return true;
    }

    bool OpenStream(const AudioStreamParams* output, const AudioStreamParams* input,
                    unsigned sampleRate, unsigned* bufferFrames, AudioCallbackFn callback,
                    void* userData) override {
        if (!mAudio) return false;
        auto link = std::make_shared<StreamLink>();
        link->callback = callback;
        link->userData = userData;
        link->outputChannels = output ? output->nChannels : 0;
        RtAudio::StreamParameters out, in;
        if (output) out = {output->deviceId, output->nChannels, output->firstChannel};
        if (input) in = {input->deviceId, input->nChannels, input->firstChannel};
        RtAudio::StreamOptions options;
        options.flags = RTAUDIO_NONINTERLEAVED;
        options.streamName = mClientName;
        if (mDriver != AudioDriver::Jack) {
            if (const int priority = grantedRealtimePriority(); priority > 0) {
                options.flags |= RTAUDIO_SCHEDULE_REALTIME;
                options.priority = priority;
            }
        }
        mLink = link;
        return guarded([&] {
            mAudio->openStream(output ? &out : nullptr, input ? &in : nullptr, RTAUDIO_FLOAT64,
                               sampleRate, bufferFrames, &onRtAudio, link.get(), &options, &onRtError);
        }) && mAudio->isStreamOpen();
    }

    bool StartStream() override {
        // With a stream open, a failed start reaches the error callback
        // instead of throwing: the state tells.
        return mAudio && guarded([&] { mAudio->startStream(); }) && mAudio->isStreamRunning();
    }

    bool IsStreamOpen() const override { return mAudio && mAudio->isStreamOpen(); }
    bool IsStreamRunning() const override { return mAudio && mAudio->isStreamRunning(); }

    bool AbortAndClose(std::chrono::milliseconds limit) override {
        if (!IsStreamOpen()) return true;
        // A server that stopped answering (a stalled JACK server) blocks the
        // library's abort for ever: run it aside and give up on it after `limit`.
        if (mLink) mLink->cut.store(true, std::memory_order_release);
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        auto stop = [audio = mAudio, link = mLink, done] {
            guarded([&] {
                if (audio->isStreamRunning()) audio->abortStream();
            });
            guarded([&] { audio->closeStream(); });
            done->set_value();
        };
        try {
            std::thread(stop).detach();
        } catch (...) {
            stop();
        }
        if (finished.wait_for(limit) == std::future_status::ready) return true;
        report(RtAudioError::WARNING, "the audio device did not stop in time; left behind");
        mAudio.reset();
        mLink.reset();
        return false;
    }

private:
    std::shared_ptr<RtAudio> mAudio;  // shared with a stop that may still run
    std::shared_ptr<StreamLink> mLink;
    AudioDriver mDriver;
    std::string mClientName;
};

}  // namespace

std::vector<AudioDriver> CompiledAudioDrivers() {
    std::vector<RtAudio::Api> apis;
    guarded([&] { RtAudio::getCompiledApi(apis); });
    std::vector<AudioDriver> drivers;
    for (unsigned i = 0; i < kAudioDriverCount; ++i) {
        const auto driver = static_cast<AudioDriver>(i);
        for (RtAudio::Api api : apis)
            if (api == toApi(driver)) drivers.push_back(driver);
    }
    return drivers;
}

std::unique_ptr<AudioBackend> MakeRtAudioBackend(AudioDriver driver, AudioErrorFn onError,
                                                 const std::string& clientName) {
    if (onError) gOnError.store(onError);
    bool compiled = false;
    for (AudioDriver d : CompiledAudioDrivers()) compiled = compiled || d == driver;
    if (!compiled) return nullptr;
    snd_lib_error_set_handler(quietAlsa);
    std::shared_ptr<RtAudio> audio;
    if (!guarded([&] {
            audio = std::make_shared<RtAudio>(toApi(driver));
            // Warnings while no stream is open would go to stderr; a device
            // list that stays empty says enough.
            audio->showWarnings(false);
        }))
        return nullptr;
    return std::make_unique<RtAudioBackend>(std::move(audio), driver, clientName);
}

}  // namespace zplat
