#pragma once
// The audio side of a plugin: channels, sample rate, block size and the
// per-block entry points. Everything called on the audio thread is real-time safe.
#include <cstdint>
#include <vector>

#include "platform/config.h"
#include "platform/midi_msg.h"

namespace iplug {

enum ERoute { kInput = 0, kOutput = 1 };

class IPlugProcessor {
public:
    explicit IPlugProcessor(const Config& config);
    virtual ~IPlugProcessor();

    // Audio thread: one block. By default inputs are copied to outputs, the rest silenced.
    virtual void ProcessBlock(double** inputs, double** outputs, int nFrames);
    virtual void ProcessMidiMsg(const IMidiMsg&) {}
    virtual void ProcessSysEx(const ISysEx&) {}
    // Main thread, while no audio runs: the sample rate or block size changed.
    virtual void OnReset() {}
    virtual void OnActivate(bool) {}
    // MIDI output; false when nothing was sent.
    virtual bool SendMidiMsg(const IMidiMsg&) { return false; }
    virtual bool SendSysEx(const ISysEx&) { return false; }

    // Main thread, while no audio runs.
    void SetSampleRate(double sampleRate) { mSampleRate = sampleRate; }
    // Also sizes the buffers that stand in for unconnected channels.
    void SetBlockSize(int blockSize);
    double GetSampleRate() const { return mSampleRate; }
    int GetBlockSize() const { return mBlockSize; }
    int GetLatency() const { return mLatency; }

    int NInChannels() const { return static_cast<int>(mInputs.size()); }
    int NOutChannels() const { return static_cast<int>(mOutputs.size()); }
    bool IsInstrument() const { return mPlugType == kInstrument; }
    bool IsChannelConnected(ERoute route, int channel) const;
    void SetChannelConnections(ERoute route, int first, int count, bool connected);

    // Audio thread. Points the connected channels at buffers (one pointer per
    // channel, in order) and the others, or all when buffers is null, at scratch.
    void AttachBuffers(ERoute route, double** buffers);
    // Audio thread: ProcessBlock over the attached channels. While scratch stands
    // in for a channel, at most the block size is rendered.
    void ProcessBuffers(int nFrames);

private:
    struct Channel {
        bool connected = false;
        double* data = nullptr;
        std::vector<double> scratch;
    };

    std::vector<Channel> mInputs;
    std::vector<Channel> mOutputs;
    std::vector<double*> mInputPtrs;
    std::vector<double*> mOutputPtrs;
    bool mOnScratch = false;
    double mSampleRate = 44100.0;
    int mBlockSize = 0;
    int mLatency = 0;
    int mPlugType = kEffect;
};

// "inputs-outputs", as "0-2"; false leaves both at 0.
bool ParseChannelIO(const char* text, int& inputs, int& outputs);

}  // namespace iplug
