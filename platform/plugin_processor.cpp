/*
 * Maps the caller's channel buffers onto the declared channels and renders through the virtual
 * ProcessBlock. The constructor fixes the channel counts and pointer tables, and SetBlockSize
 * allocates the scratch, so attaching and rendering need no allocation. Each block attaches
 * inputs, then outputs, then calls ProcessBuffers.
 */
#include "platform/plugin_processor.h"

#include <algorithm>
#include <cstdio>

namespace iplug {

bool ParseChannelIO(const char* text, int& inputs, int& outputs) {
    inputs = outputs = 0;
    int in = 0, out = 0, used = 0;
    // %n stores the characters consumed and is not counted in the result. "2-2" sets used to 3,
    // where the text ends; "2-2 4-4" also stops at 3, finds a space and is refused.
    if (!text || std::sscanf(text, "%d-%d%n", &in, &out, &used) != 2 || text[used] != '\0' || in < 0 ||
        out < 0 || in > 64 || out > 64)
        return false;
    inputs = in;
    outputs = out;
    return true;
}

IPlugProcessor::IPlugProcessor(const Config& config) : mLatency(config.latency), mPlugType(config.plugType) {
    int in = 0, out = 0;
    ParseChannelIO(config.channelIOStr, in, out);
    mInputs.resize(static_cast<size_t>(in));
    mOutputs.resize(static_cast<size_t>(out));
    mInputPtrs.resize(mInputs.size());
    mOutputPtrs.resize(mOutputs.size());
}

IPlugProcessor::~IPlugProcessor() = default;

void IPlugProcessor::SetBlockSize(int blockSize) {
    mBlockSize = blockSize;
    const size_t n = static_cast<size_t>(std::max(blockSize, 0));
    // assign may reallocate, leaving the attached pointers stale until AttachBuffers runs again.
    for (auto* channels : {&mInputs, &mOutputs})
        for (Channel& c : *channels) c.scratch.assign(n, 0.0);
}

bool IPlugProcessor::IsChannelConnected(ERoute route, int channel) const {
    const auto& channels = route == kInput ? mInputs : mOutputs;
    return channel >= 0 && channel < static_cast<int>(channels.size()) &&
           channels[static_cast<size_t>(channel)].connected;
}

void IPlugProcessor::SetChannelConnections(ERoute route, int first, int count, bool connected) {
    auto& channels = route == kInput ? mInputs : mOutputs;
    // Clamps to existing channels: with two channels, first 1 and count 4 change channel 1 alone.
    const int end = std::min(first + count, static_cast<int>(channels.size()));
    for (int i = std::max(first, 0); i < end; ++i) channels[static_cast<size_t>(i)].connected = connected;
}

void IPlugProcessor::AttachBuffers(ERoute route, double** buffers) {
    auto& channels = route == kInput ? mInputs : mOutputs;
    auto& ptrs = route == kInput ? mInputPtrs : mOutputPtrs;
    bool onScratch = false;
    for (size_t i = 0, next = 0; i < channels.size(); ++i) {
        Channel& c = channels[i];
        if (buffers && c.connected) {
            // next advances for connected channels only: if 0 and 2 are connected, they take
            // buffers[0] and buffers[1].
            c.data = buffers[next++];
        } else {
            c.data = c.scratch.data();
            onScratch = true;
        }
        ptrs[i] = c.data;
    }
    // Inputs are attached first, then outputs, once per block.
    if (route == kInput)
        mOnScratch = onScratch;
    else
        mOnScratch = mOnScratch || onScratch;
}

void IPlugProcessor::ProcessBuffers(int nFrames) {
    // Scratch holds mBlockSize samples, so a longer block would run past its end.
    if (mOnScratch) nFrames = std::min(nFrames, mBlockSize);
    ProcessBlock(mInputPtrs.data(), mOutputPtrs.data(), nFrames);
}

void IPlugProcessor::ProcessBlock(double** inputs, double** outputs, int nFrames) {
    // A negative count would become a huge size_t below.
    if (nFrames <= 0) return;
    const size_t n = static_cast<size_t>(nFrames);
    for (int c = 0; c < NOutChannels(); ++c) {
        double* out = outputs[c];
        if (c < NInChannels())
            std::copy(inputs[c], inputs[c] + n, out);
        else
            std::fill(out, out + n, 0.0);
    }
}

}  // namespace iplug
