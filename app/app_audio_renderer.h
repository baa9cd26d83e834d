#pragma once
// The standalone audio callback's work: device buffers of any length are
// rendered in blocks of kAppBlockSize frames, faded in after every stream
// start and faded out on request, then silent.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace iplug {

inline constexpr int kAppBlockSize = 64;

// Multiplies each of the nChans channels (nFrames each, one after the other)
// by i / nFrames, or by (nFrames - 1 - i) / nFrames when `down`.
void ApplyFades(double* buffer, int nChans, int nFrames, bool down);

class AppAudioRenderer {
public:
    // Main thread, while no stream is open: sizes the pointer lists and the
    // per-channel block buffers, and clears the fade state.
    void Prepare(int nInputs, int nOutputs);

    // Main thread, while the stream runs.
    void RequestFadeOut() { mFadeOutRequested.store(true, std::memory_order_release); }
    bool FadeOutRequested() const { return mFadeOutRequested.load(std::memory_order_acquire); }
    bool FadeOutDone() const { return mFadeOutDone.load(std::memory_order_acquire); }

    // Audio thread: one device buffer of n frames per channel. `render(inputs,
    // outputs, kAppBlockSize)` renders one block into the pointed-at channels;
    // inputs is null when there are no input channels.
    template <class Render>
    void Process(double* output, double* input, int n, Render&& render);

    // Read while no stream runs (or on the audio thread).
    uint32_t CallbacksSinceStart() const { return mCallbacksSinceStart; }
    uint32_t BlockFramePos() const { return mBlockFramePos; }

private:
    template <class Render>
    void RenderBlocks(double* output, double* input, int n, Render& render);
    void PointAtDevice(double* output, double* input, int n, int frame);
    void PointAtScratch();
    void FillInputScratch(const double* input, int n, int frame, int frames);
    void CopyScratchOut(double* output, int n, int frame, int from, int frames);
    void Silence(double* output, int n);

    int mInputs = 0;
    int mOutputs = 0;
    uint32_t mCallbacksSinceStart = 0;
    // Frames of the current block already delivered; 0 when the next frame starts a block.
    uint32_t mBlockFramePos = 0;
    std::atomic<bool> mFadeOutRequested{false};
    std::atomic<bool> mFadeOutDone{false};
    std::vector<double*> mInputChannelPtrs;
    std::vector<double*> mOutputChannelPtrs;
    // A block that does not fit in the rest of a device buffer is rendered
    // here and its remainder delivered at the start of the next buffer.
    std::vector<double> mInputScratch;
    std::vector<double> mOutputScratch;
};

template <class Render>
void AppAudioRenderer::Process(double* output, double* input, int n, Render&& render) {
    if (mFadeOutDone.load(std::memory_order_acquire)) {
        Silence(output, n);
    } else {
        // Read once: a request arriving mid-buffer waits for the next one.
        const bool fadeOut = mFadeOutRequested.load(std::memory_order_acquire);
        const bool fade = fadeOut || mCallbacksSinceStart == 0;
        if (fade && mInputs > 0 && input) ApplyFades(input, mInputs, n, fadeOut);
        RenderBlocks(output, input, n, render);
        if (fade && mOutputs > 0 && output) ApplyFades(output, mOutputs, n, fadeOut);
        if (fadeOut) mFadeOutDone.store(true, std::memory_order_release);
    }
    mCallbacksSinceStart = std::min<uint32_t>(mCallbacksSinceStart + 1, 1);
}

template <class Render>
void AppAudioRenderer::RenderBlocks(double* output, double* input, int n, Render& render) {
    double** inputs = mInputs > 0 ? mInputChannelPtrs.data() : nullptr;
    double** outputs = mOutputs > 0 ? mOutputChannelPtrs.data() : nullptr;
    int i = 0;
    if (mBlockFramePos > 0) {
        const int frames = std::min(kAppBlockSize - static_cast<int>(mBlockFramePos), n);
        CopyScratchOut(output, n, 0, mBlockFramePos, frames);
        mBlockFramePos = (mBlockFramePos + frames) % kAppBlockSize;
        i = frames;
    }
    for (; i + kAppBlockSize <= n; i += kAppBlockSize) {
        PointAtDevice(output, input, n, i);
        render(inputs, outputs, kAppBlockSize);
    }
    if (i < n) {
        const int frames = n - i;
        FillInputScratch(input, n, i, frames);
        PointAtScratch();
        render(inputs, outputs, kAppBlockSize);
        CopyScratchOut(output, n, i, 0, frames);
        mBlockFramePos = frames;
    }
}

}  // namespace iplug
