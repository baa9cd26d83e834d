#pragma once
// An audio device service for tests: a device list the test writes, a stream
// that records how it was opened and runs its callback when the test says so
// (or from a thread of its own).
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/audio_backend.h"

class FakeAudioBackend : public zplat::AudioBackend {
public:
    // What the test sets.
    std::vector<zplat::AudioDeviceInfo> devices;
    unsigned grantedFrames = 0;    // 0: the device grants what is asked
    bool onlyListedRates = false;  // opening at a rate the output device lacks fails
    bool failOpen = false;
    bool failStart = false;
    bool threaded = false;         // a running stream calls back every millisecond
    std::atomic<bool> stalled{false};  // the threaded stream stops calling back

    // What the stream saw.
    int opens = 0;
    int closes = 0;
    bool openedWithInput = false;
    zplat::AudioStreamParams openedOutput;
    unsigned openedRate = 0;
    unsigned askedFrames = 0;
    std::atomic<long> callbacks{0};
    std::vector<double> output;  // the last buffer the callback filled

    ~FakeAudioBackend() override { StopThread(); }

    unsigned GetDeviceCount() override { return static_cast<unsigned>(devices.size()); }

    bool GetDeviceInfo(unsigned id, zplat::AudioDeviceInfo& info) override {
        if (id >= devices.size()) return false;
        info = devices[id];
        return true;
    }

    bool OpenStream(const zplat::AudioStreamParams* out, const zplat::AudioStreamParams* in,
                    unsigned sampleRate, unsigned* bufferFrames, zplat::AudioCallbackFn callback,
                    void* userData) override {
        ++opens;
        if (failOpen || !out || out->deviceId >= devices.size()) return false;
        if (onlyListedRates) {
            bool listed = false;
            for (unsigned r : devices[out->deviceId].sampleRates) listed = listed || r == sampleRate;
            if (!listed) return false;
        }
        openedWithInput = in != nullptr;
        openedOutput = *out;
        openedRate = sampleRate;
        askedFrames = *bufferFrames;
        if (grantedFrames) *bufferFrames = grantedFrames;
        mFrames = *bufferFrames;
        mChannels = out->nChannels;
        mCallback = callback;
        mUserData = userData;
        mOpen = true;
        return true;
    }

    bool StartStream() override {
        if (!mOpen || failStart) return false;
        mRunning = true;
        if (threaded) {
            mThreadRun = true;
            mThread = std::thread([this] {
                std::vector<double> buffer;
                while (mThreadRun) {
                    if (!stalled) Render(mFrames, buffer);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        }
        return true;
    }

    bool IsStreamOpen() const override { return mOpen; }
    bool IsStreamRunning() const override { return mRunning; }

    bool AbortAndClose(std::chrono::milliseconds) override {
        if (!mOpen) return true;
        StopThread();
        mRunning = false;
        mOpen = false;
        ++closes;
        return true;
    }

    // One callback of n frames on the calling thread; the result stays in `output`.
    void Callback(unsigned n) { Render(n, output); }

    unsigned channels() const { return mChannels; }

private:
    void Render(unsigned n, std::vector<double>& buffer) {
        buffer.assign(static_cast<size_t>(n) * mChannels, 1.0);  // stale data the callback must overwrite
        mCallback(buffer.data(), nullptr, n, 0.0, 0, mUserData);
        ++callbacks;
    }

    void StopThread() {
        mThreadRun = false;
        if (mThread.joinable()) mThread.join();
    }

    zplat::AudioCallbackFn mCallback = nullptr;
    void* mUserData = nullptr;
    unsigned mFrames = 0;
    unsigned mChannels = 0;
    bool mOpen = false;
    bool mRunning = false;
    std::atomic<bool> mThreadRun{false};
    std::thread mThread;
};
